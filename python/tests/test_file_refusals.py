"""What the container file writers refuse and the readers reject, seen from a
script: names the NeXus API cannot take, keys and texts a format cannot give
back, and files whose structure contradicts itself (damaged here with h5py).
Calls that used to end the interpreter run in a child."""
import h5py
import numpy as np
import pytest

import KoltaCore as K
from childrun import assert_child_ok
from test_container_files import matrix, spectrum


def test_names_of_any_length_give_the_calls_refusal(tmp_path):
    # Each of these ended the interpreter with "buffer overflow detected".
    out = assert_child_ok(r'''
        import KoltaCore as K, KoltaVelkaris as V
        folder = %r
        long_file = folder + "/" + "f" * 1100 + ".nxs"
        good = folder + "/good.nxs"
        e = K.ElementContainer(); e.Add("x", [0.0, 1.0]); e.Add("y", [1.0]); e.Add("z", [1.0]); e.SetKeys("x", "y", "z")
        print("Write", K.NeXusFileIO().Write(e, long_file, "u"))
        print("WriteP", K.NeXusFileIO().WriteP(e, long_file, "u"))
        print("KoltaDataIO", K.KoltaDataIO().Write(e, long_file, "u"))
        w = K.WriteNeXusFile(long_file)
        print("WriteNeXusFile", w.PutWriteStatus())
        V.NxspeFileIO().Test(long_file)
        print("Test done")
        w = K.WriteNeXusFile(good)
        w.MakeOpenGroup("Entry1", "NXentry")
        w.MakeOpenGroup("g" * 1100, "NXdata")
        w.WriteDataInt4("d" * 1100, 1)
        w.WriteDataInt4("x", 2)
        print("MakeOpenGroup", w.PutWriteStatus())
        w.CloseGroup(); del w
        r = K.ReadNeXusFile(good)
        r.OpenGroup("Entry1", "NXentry")
        for n in (250, 1100):
            print("OpenGroup", n, r.OpenGroup("g" * n, "NXdata"))
            print("OpenData", n, r.OpenData("d" * n))
            print("ReadDataString", n, repr(r.ReadDataString("d" * n)))
            print("ReadElementContainerMatrix", n, r.ReadElementContainerMatrix("g" * n).PutSize())
        print("still in Entry1", r.ReadDataInt4("x"))
        print("facade read", K.NeXusFileIO().ReadElementContainerMatrix(long_file).PutSize())
        print("KoltaDataIO read", K.KoltaDataIO().ReadElementContainer(long_file))
    ''' % str(tmp_path))
    lines = out.splitlines()
    for call in ("Write False", "WriteP False", "KoltaDataIO False", "WriteNeXusFile False", "Test done",
                 "MakeOpenGroup False", "OpenGroup 250 0", "OpenData 1100 0", "ReadDataString 1100 ''",
                 "ReadElementContainerMatrix 1100 0", "still in Entry1 2", "facade read 0", "KoltaDataIO read None"):
        assert call in lines, call
    assert "WriteNeXusFile::MakeOpenGroup(): the name " + "g" * 1100 in out
    assert "a NeXus file holds names of at most 200." in out


@pytest.mark.parametrize("legacy", [False, True])
def test_a_long_key_is_refused_at_write_so_every_written_file_reads(tmp_path, legacy):
    # Written with True, the file then ended the interpreter on reading.
    out = assert_child_ok(r'''
        import KoltaCore as K
        path = %r
        for n in (200, 300):
            m = K.ElementContainerMatrix(); a = K.ElementContainerArray()
            e = K.ElementContainer(); e.Add("TOF", [0.0, 1.0, 2.0]); e.Add("I", [1.0, 2.0]); e.Add("E", [1.0, 1.0])
            e.SetKeys("TOF", "I", "E"); e.Add("k" * n, [5.0]); e.AddToHeader("h" * n, 3)
            a.Add(e); m.Add(a)
            io = K.NeXusFileIO()
            ok = io.WriteP(m, path, "u") if %r else io.Write(m, path, "u")
            back = io.ReadElementContainerMatrix(path)
            print(n, ok, back.PutSize() and list(back.PutPointer(0).PutPointer(0).PutList("k" * n)))
    ''' % (str(tmp_path / "m.nxs"), legacy))
    assert "200 True [5.0]" in out.splitlines()
    assert "300 False" in out
    assert "holds names of at most 200." in out


@pytest.mark.parametrize("key", ["a b", "a,b", "a\nb", "a\tb"])
def test_direct_hdf5_files_refuse_a_key_their_key_list_loses(tmp_path, capfd, key):
    e = spectrum()
    e.Add(key, [1.0, 2.0])
    path = str(tmp_path / "s.h5")
    assert K.KoltaDataIO().Write(e, path, "u") is False
    assert capfd.readouterr().out.startswith('KoltaDataIO::Write(): the vector key "%s" would not be read back' % key)
    assert not (tmp_path / "s.h5").exists()
    # The version-2 NeXus layout keeps such keys.
    assert K.NeXusFileIO().Write(e, str(tmp_path / "s.nxs"), "u") is True
    assert list(K.NeXusFileIO().ReadElementContainer(str(tmp_path / "s.nxs")).PutList(key)) == [1.0, 2.0]


def test_nexus_layouts_refuse_what_they_cannot_give_back(tmp_path, capfd):
    io = K.NeXusFileIO()
    comma = spectrum()
    comma.Add("a,b", [1.0])
    assert io.WriteP(comma, str(tmp_path / "c.nxs"), "u") is False
    assert 'the vector key "a,b" would not be read back' in capfd.readouterr().out
    for write in (io.Write, io.WriteP):
        nul = spectrum()
        nul.AddToHeader("note", "ab\0cd")
        assert write(nul, str(tmp_path / "n.nxs"), "u") is False
        assert "note holds a NUL character" in capfd.readouterr().out
    # The direct HDF5 file keeps the text whole.
    assert K.KoltaDataIO().Write(nul, str(tmp_path / "n.h5"), "u") is True
    assert K.KoltaDataIO().ReadElementContainer(str(tmp_path / "n.h5")).PutHeader().PutString("note") == "ab\0cd"


# Where each format keeps array 1, spectrum 2 and array 0, spectrum 1 of a
# matrix, and their "Intensity".
LAYOUTS = {
    "version 2": ("Vector_in_NeutronVector1/Vector_in_NeutronVector2",
                  "Vector_in_NeutronVector0/Vector_in_NeutronVector1/ElementContainerData/Intensity"),
    "legacy": ("ElementContainerArray1/ElementContainer2", "ElementContainerArray0/ElementContainer1/Intensity"),
    "direct": ("ElementContainerArray1/ElementContainer2", "ElementContainerArray0/ElementContainer1/Intensity"),
}


def delete_group(f, paths):
    del f[paths[0]]


def delete_intensity(f, paths):
    del f[paths[1]]


def shorten_intensity(f, paths):
    del f[paths[1]]
    f[paths[1]] = np.array([1.0, 2.0])


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
@pytest.mark.parametrize("damage", [delete_group, delete_intensity, shorten_intensity])
def test_a_damaged_file_is_refused(tmp_path, capfd, layout, damage):
    path = str(tmp_path / "m.nxs")
    m = matrix()
    if layout == "direct":
        assert K.KoltaDataIO().Write(m, path, "u")
    elif layout == "legacy":
        assert K.NeXusFileIO().WriteP(m, path, "u")
    else:
        assert K.NeXusFileIO().Write(m, path, "u")
    with h5py.File(path, "r+") as f:
        damage(f["Entry1/Data1/ElementContainerMatrixData"], LAYOUTS[layout])
    capfd.readouterr()
    if layout == "direct":
        assert K.KoltaDataIO().ReadElementContainerMatrix(path) is None
        head = "KoltaDataIO::ReadElementContainerMatrix(): "
    else:
        assert K.NeXusFileIO().ReadElementContainerMatrix(path).PutSize() == 0
        head = "NeXusFileIO::ReadElementContainerMatrix(): "
    last = capfd.readouterr().out.splitlines()[-1]
    assert last.startswith(head + path + " cannot be read: "), last
