"""The NeXus writer's files hold the tree its earlier versions wrote (names,
types, shapes, values, attributes as h5py lists them, see nexus_tree.py),
take a few times the bytes of their data, and files of the earlier versions
are still read."""
import gzip
import os
import shutil

import h5py
import pytest

import KoltaCore as K
import nexus_fixture
import nexus_tree

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "nexus_tree")


def stored(name):
    with open(os.path.join(DATA, name + ".txt")) as f:
        return f.read().splitlines()


def test_every_kind_of_file_has_the_tree_of_the_earlier_writer(tmp_path, capfd):
    files = nexus_fixture.write_all(str(tmp_path))
    capfd.readouterr()
    assert sorted(files) == ["matrix_c0", "matrix_c1", "matrix_legacy_c0", "matrix_legacy_c1", "primitives_c0",
                             "primitives_c1"]
    for name, path in files.items():
        got = nexus_tree.lines(path)
        want = stored(name[:-3])
        # The first line that differs names the item.
        diff = [(w, g) for w, g in zip(want, got) if w != g][:1]
        assert (len(got), diff) == (len(want), []), name


def data_bytes(path):
    total = [0]

    def visit(_, obj):
        if isinstance(obj, h5py.Dataset):
            total[0] += obj.size * obj.dtype.itemsize
    with h5py.File(path, "r") as f:
        f.visititems(visit)
    return total[0]


@pytest.mark.parametrize("mode", [0, 1])
def test_a_matrix_of_small_spectra_takes_at_most_four_times_its_data(tmp_path, capfd, mode):
    # 4 x 50 spectra of 80 bins with eight header items each: every data set
    # is under 1 KiB, where object headers and indexes used to be most of
    # the file (8 and 29 times the data).
    m = K.ElementContainerMatrix()
    for a in range(4):
        arr = K.ElementContainerArray()
        for s in range(50):
            e = nexus_fixture.spectrum(80, a * 100 + s)
            arr.Add(e)
        m.Add(arr)
    path = str(tmp_path / "m.nxs")
    assert K.NeXusFileIO().Write(m, path, "tester", mode)
    capfd.readouterr()
    ratio = os.path.getsize(path) / data_bytes(path)
    assert ratio <= 4.0, ratio
    back = K.NeXusFileIO().ReadElementContainerMatrix(path)
    assert list(back(3, 49).PutY()) == list(m(3, 49).PutY())


def same_matrix(a, b):
    assert a.PutSize() == b.PutSize()
    assert a.PutHeader().DumpToString() == b.PutHeader().DumpToString()
    for i in range(a.PutSize()):
        assert a(i).PutSize() == b(i).PutSize()
        assert a(i).PutHeader().DumpToString() == b(i).PutHeader().DumpToString()
        for j in range(a(i).PutSize()):
            x, y = a(i, j), b(i, j)
            assert list(x.PutKeys()) == list(y.PutKeys())
            for k in x.PutKeys():
                assert list(x.Put(k)) == list(y.Put(k)), k
                assert x.PutUnit(k) == y.PutUnit(k), k
            assert (x.PutXKey(), x.PutYKey(), x.PutEKey()) == (y.PutXKey(), y.PutYKey(), y.PutEKey())
            assert x.PutHeader().DumpToString() == y.PutHeader().DumpToString()


@pytest.mark.parametrize("name", ["old_matrix", "old_matrix_legacy"])
def test_files_of_the_earlier_writer_are_read(tmp_path, name):
    # Written with CompMode 1 by the earlier writer: every numeric data set a
    # deflated chunk, groups in the oldest HDF5 form.
    path = str(tmp_path / (name + ".nxs"))
    with gzip.open(os.path.join(DATA, name + ".nxs.gz")) as src, open(path, "wb") as dst:
        shutil.copyfileobj(src, dst)
    m = K.ElementContainerMatrix()
    arr = K.ElementContainerArray()
    arr.Add(nexus_fixture.spectrum(6, 1))
    arr.Add(nexus_fixture.spectrum(300, 2, hist=False))
    arr.AddToHeader("DetId", 3)
    m.Add(arr)
    m.AddToHeader("RunNumber", 104)
    m.AddToHeader("names", K.StringVector(["n0", "n1"]))
    with h5py.File(path, "r") as f:
        assert f["Entry1/Data1/ElementContainerMatrixData/size"].compression == "gzip"
    io = K.NeXusFileIO()
    old = io.ReadElementContainerMatrix(path)
    # The version-2 layout hands header keys back in name order: the old file
    # reads as a new file of the same layout does.
    fresh = str(tmp_path / "fresh.nxs")
    assert (io.WriteP if name.endswith("legacy") else io.Write)(m, fresh, "tester", 1)
    same_matrix(old, io.ReadElementContainerMatrix(fresh))
    assert old(0).PutSize() == 2
    assert list(old(0, 1).PutY()) == list(m(0, 1).PutY()) and len(old(0, 1).PutY()) == 300
    assert old(0, 1).PutHeader().PutString("Label") == "pixel 2"
