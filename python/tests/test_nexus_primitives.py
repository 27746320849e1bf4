import subprocess
import sys

import h5py
import numpy as np
import pytest

import KoltaCore as K

NX_CHAR, NX_FLOAT64, NX_INT32, NX_UINT32 = 4, 6, 24, 25
ZERO_SIZE = "ERROR : The size of data should not be zero."


def write(path, fill, mode=1, user="tester"):
    """Writes group entry/data through the writer, closing the file after."""
    w = K.WriteNeXusFile(str(path), user, mode)
    w.MakeOpenGroup("entry", "NXentry")
    w.MakeOpenGroup("data", "NXdata")
    fill(w)
    w.CloseGroup()
    w.CloseGroup()
    w.CloseNeXusFile()


def fill_values(w):
    w.WriteDataUInt4("u4", 4294967295)
    w.WriteDataInt4("i4", -7)
    w.WriteDataDouble("d", 0.25)
    w.WriteData("flag", True)
    w.WriteData("text", "hello, world")
    w.WriteUInt4Vector("u4v", [1, 2, 3])
    w.WriteInt4Vector("i4v", [-1, 0, 1])
    w.WriteDoubleVector("dv", [0.5, 1.5])
    w.WriteData("table", [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])
    w.WriteData("names", ["alpha", "beta", "gamma"])
    w.WriteDataWithAttribute("energy", "12.5", "units", "meV")


# name: (dtype, shape, values, compressible)
EXPECTED = {
    "u4": (np.uint32, (1,), [4294967295], True),
    "i4": (np.int32, (1,), [-7], True),
    "d": (np.float64, (1,), [0.25], True),
    "flag": (np.int32, (1,), [1], False),
    "u4v": (np.uint32, (3,), [1, 2, 3], True),
    "i4v": (np.int32, (3,), [-1, 0, 1], True),
    "dv": (np.float64, (2,), [0.5, 1.5], True),
    "table": (np.float64, (2, 3), [[1, 2, 3], [4, 5, 6]], True),
}


@pytest.mark.parametrize("mode, compressed", [(0, False), (1, True), (2, True)])
def test_h5py_sees_groups_types_values_and_compression(tmp_path, mode, compressed):
    path = tmp_path / "values.nxs"
    long = [0.5 * i for i in range(128)]

    def fill(w):
        fill_values(w)
        w.WriteDoubleVector("long", long)
        w.WriteUInt4Vector("long_u4", list(range(256)))
        w.WriteUInt4Vector("short_u4", list(range(255)))

    write(path, fill, mode)
    with h5py.File(path, "r") as f:
        assert f.attrs["user_name"] == b"tester"
        assert f["entry"].attrs["NX_class"] == b"NXentry"
        data = f["entry/data"]
        assert data.attrs["NX_class"] == b"NXdata"
        for name, (dtype, shape, values, compressible) in EXPECTED.items():
            ds = data[name]
            assert ds.dtype == dtype, name
            assert ds.shape == shape, name
            assert ds[()].tolist() == values, name
            # Under 1 KiB deflate gains nothing: no filter, values in the header.
            assert ds.compression is None, name
            assert ds.id.get_create_plist().get_layout() == h5py.h5d.COMPACT, name
        # From 1 KiB on, compressible data sets of a compressing writer are
        # one shuffled, deflated chunk.
        for name, values in (("long", long), ("long_u4", list(range(256))), ("short_u4", list(range(255)))):
            ds = data[name]
            assert ds[()].tolist() == values, name
            if compressed and name != "short_u4":
                assert (ds.compression, ds.compression_opts, ds.shuffle, ds.chunks) == ("gzip", 6, True, ds.shape)
            else:
                assert ds.compression is None and ds.chunks is None, name
        # Texts: one fixed-length string of their byte length, never compressed.
        for name, text in (("text", b"hello, world"), ("energy", b"12.5")):
            assert data[name].dtype == np.dtype("S%d" % len(text)), name
            assert data[name][()].tolist() == [text], name
            assert data[name].compression is None, name
        assert data["energy"].attrs["units"] == b"meV"
        names = data["names"]
        assert names.attrs["NX_class"] == b"NXdata"
        assert sorted(names) == ["0", "1", "2"]
        assert [names[k][()].tolist() for k in ("0", "1", "2")] == [[b"alpha"], [b"beta"], [b"gamma"]]
        assert all(names[k].compression is None for k in names)


def test_reader_reads_what_the_writer_wrote(tmp_path):
    path = tmp_path / "values.nxs"
    write(path, fill_values)
    r = K.ReadNeXusFile(str(path))
    assert r.OpenGroup("entry", "NXentry") == 1
    assert r.OpenGroup("data", "NXdata") == 1
    assert list(r.GetGroupInfo()) == ["entry/data", "NXdata"]
    assert r.PutCurrentNumber() == 11
    assert r.ReadDataUInt4("u4") == 4294967295
    assert r.ReadDataInt4("i4") == -7
    assert r.ReadDataDouble("d") == 0.25
    assert r.ReadDataString("text") == "hello, world"
    assert r.ReadDataString("energy") == "12.5"
    assert list(r.ReadUInt4Vector("u4v")) == [1, 2, 3]
    assert list(r.ReadInt4Vector("i4v")) == [-1, 0, 1]
    assert list(r.ReadDoubleVector("dv")) == [0.5, 1.5]
    assert list(r.ReadStringVector("names")) == ["alpha", "beta", "gamma"]
    # The in-place forms fill the vector proxies they are given.
    table = K.VecVecDouble([[9.0]])
    r.ReadData("table", table)
    assert [list(row) for row in table] == [[9.0], [1, 2, 3], [4, 5, 6]]
    v = K.VecInt4([5, 5, 5, 5])
    r.ReadData("i4v", v)
    assert list(v) == [-1, 0, 1]
    assert r.OpenData("table") == 1
    assert list(r.GetInfo()) == [2, NX_FLOAT64]
    assert list(r.GetInfo2d()) == [2, 3, NX_FLOAT64]
    r.CloseData()

    entries = []
    while True:
        status, name, nxclass, nxtype = r.GetNextEntry2()
        if status != 1:
            break
        entries.append((name, nxclass, nxtype))
    assert status == -1
    assert entries[:3] == [("d", "SDS", NX_FLOAT64), ("dv", "SDS", NX_FLOAT64), ("energy", "SDS", NX_CHAR)]
    assert ("names", "NXdata", entries[6][2]) == entries[6]
    assert [e[0] for e in entries] == sorted(EXPECTED.keys() | {"text", "energy", "names"})


def test_reader_reads_a_file_made_by_h5py(tmp_path):
    path = tmp_path / "outside.nxs"
    with h5py.File(path, "w") as f:
        g = f.create_group("entry")
        g.attrs["NX_class"] = np.bytes_("NXentry")
        g.attrs["version"] = np.int32(2)
        g["counts"] = np.array([3, 1, 4], dtype=np.uint32)
        g["energy"] = np.array([1.5, -2.5])
        g["matrix"] = np.arange(6, dtype=np.float64).reshape(3, 2)
        g["title"] = np.array([b"  sample run "], dtype="S13")
    r = K.ReadNeXusFile(str(path))
    assert r.OpenGroup("entry", "NXentry") == 1
    assert list(r.ReadUInt4Vector("counts")) == [3, 1, 4]
    assert list(r.ReadDoubleVector("energy")) == [1.5, -2.5]
    assert r.ReadDataString("title") == "sample run"
    m = K.VecVecDouble()
    r.ReadData("matrix", m)
    assert [list(row) for row in m] == [[0, 1], [2, 3], [4, 5]]


@pytest.mark.parametrize("mode", [0, 1])
def test_zero_length_data_sets_stay_empty(tmp_path, capfd, mode):
    path = tmp_path / "empty.nxs"

    def fill(w):
        w.WriteDoubleVector("dv", [])
        w.WriteUInt4Vector("uv", K.VecUInt4())
        w.WriteData("rows", [[], [], []])
        w.WriteData("after", K.VecDouble([1.0]))
        w.WriteData("none", K.StringVector())
        w.WriteData("blank", "")

    write(path, fill, mode)
    out = capfd.readouterr().out
    # One report per empty numeric data set; the list of texts and the text are silent.
    assert out.splitlines() == [ZERO_SIZE] * 3
    with h5py.File(path, "r") as f:
        data = f["entry/data"]
        assert data["dv"].shape == (0,) and data["dv"].dtype == np.float64
        assert data["uv"].shape == (0,) and data["uv"].dtype == np.uint32
        assert data["rows"].shape == (3, 0)
        for name in ("dv", "uv", "rows"):
            assert data[name].compression is None, name
        assert data["after"][()].tolist() == [1.0]
        assert data["after"].compression is None
        assert isinstance(data["none"], h5py.Group) and len(data["none"]) == 0
        assert data["blank"][()].tolist() == [b""]
    r = K.ReadNeXusFile(str(path))
    r.OpenGroup("entry", "NXentry")
    r.OpenGroup("data", "NXdata")
    assert list(r.ReadDoubleVector("dv")) == []
    assert list(r.ReadStringVector("none")) == []
    assert r.ReadDataString("blank") == ""
    rows = K.VecVecDouble()
    r.ReadData("rows", rows)
    assert [list(x) for x in rows] == [[], [], []]


def test_attributes_on_file_group_and_data_set(tmp_path):
    path = tmp_path / "attrs.nxs"
    w = K.WriteNeXusFile(str(path), "tester", 1)
    w.AppendAttribute("file_note", "top")
    w.MakeOpenGroup("g", "NXdata")
    w.AppendAttributeInt4("i4", 3)
    w.AppendAttributeUInt4("u4", 4000000000)
    w.AppendAttributeDouble("d", 2.5)
    w.AppendAttribute("s", "text")
    w.AppendAttributeInt4Vector("i4v", [1, -2, 3])
    w.AppendAttributeDoubleVector("dv", [0.5])
    w.AppendAttribute("none", K.VecDouble())
    w.AppendAttribute("x", ["first", "second"])
    w.WriteDoubleVector("y", [1.0, 2.0])
    # A data set opened through a reader on the same handle takes the attribute.
    r = K.ReadNeXusFile(w.PutHandle())
    assert r.OpenData("y") == 1
    w.AppendAttribute("units", "counts")
    w.CloseData()
    del r
    w.CloseGroup()
    del w
    with h5py.File(path, "r") as f:
        assert f.attrs["file_note"] == b"top"
        a = f["g"].attrs
        assert a["i4"] == 3 and a["i4"].dtype == np.int32
        assert a["u4"] == 4000000000 and a["u4"].dtype == np.uint32
        assert a["d"] == 2.5 and a["d"].dtype == np.float64
        assert a["s"] == b"text"
        assert a["i4v"].tolist() == [1, -2, 3] and a["i4v"].dtype == np.int32
        assert a["dv"].tolist() == [0.5]
        assert a["none"].shape == (0,)
        assert a["KoltaLib=VectorString=x=0"] == b"first"
        assert a["KoltaLib=VectorString=x=1"] == b"second"
        assert "x" not in a
        assert f["g/y"].attrs["units"] == b"counts"


def test_overloads_pick_the_type_of_the_python_value(tmp_path):
    path = tmp_path / "dispatch.nxs"

    def fill(w):
        w.WriteData("pos", 5)
        w.WriteData("neg", -5)
        w.WriteData("real", 5.0)
        w.WriteData("yes", True)
        w.WriteData("list_pos", [1, 2])
        w.WriteData("list_neg", [-1, 2])
        w.WriteData("list_real", [1.5])
        w.WriteData("vec_int4", K.VecInt4([1, 2]))
        w.WriteData("vec_double", K.VecDouble([1, 2]))
        w.WriteData("vec_strings", K.StringVector(["s"]))
        w.WriteDataP("pointed", K.VecDouble([7.0]))

    write(path, fill, 0)
    with h5py.File(path, "r") as f:
        data = f["entry/data"]
        types = {k: data[k].dtype for k in data if isinstance(data[k], h5py.Dataset)}
        assert types == {
            "pos": np.uint32, "neg": np.int32, "real": np.float64, "yes": np.int32,
            "list_pos": np.uint32, "list_neg": np.int32, "list_real": np.float64,
            "vec_int4": np.int32, "vec_double": np.float64, "pointed": np.float64,
        }
        assert data["vec_double"][()].tolist() == [1.0, 2.0]
        assert isinstance(data["vec_strings"], h5py.Group)


def test_links_and_missing_items(tmp_path, capfd):
    path = tmp_path / "links.nxs"
    w = K.WriteNeXusFile(str(path), "tester", 0)
    w.MakeOpenGroup("a", "NXdata")
    w.WriteDoubleVector("x", [1.0, 2.0])
    link = w.PutLink()
    assert link.targetPath == "/a/x"
    w.CloseGroup()
    w.MakeOpenGroup("b", "NXdata")
    w.MakeLink(link)
    w.CloseGroup()
    w.CloseNeXusFile()
    with h5py.File(path, "r") as f:
        assert f["b/x"][()].tolist() == [1.0, 2.0]

    r = K.ReadNeXusFile(str(path))
    assert r.OpenGroup("nope", "NXdata") == 0
    assert r.OpenGroup("b", "NXdata") == 1
    assert list(r.ReadDoubleVector("x")) == [1.0, 2.0]
    assert list(r.ReadDoubleVector("y")) == []
    assert list(r.ReadStringVector("z")) == []
    assert capfd.readouterr().out.splitlines() == [
        "OpenGroup fails. name=nope NXstatus = 0",
        "OpenData fails. name=y NXstatus = 0",
        "OpenGroup fails. name=z NXstatus = 0",
    ]


def test_scripts_do_not_reach_file_opening_or_attribute_readers():
    for name in ("OpenNeXusFile", "CloseNeXusFile", "GetAttribute2", "GetAttribute3"):
        assert not hasattr(K.ReadNeXusFile, name), name
    assert not hasattr(K.WriteNeXusFile, "CreateNeXusFile")


def test_a_file_another_process_reads_stays_readable(tmp_path):
    path = tmp_path / "shared.nxs"
    write(path, lambda w: w.WriteDataInt4("x", 42))
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import h5py, sys; f = h5py.File(sys.argv[1], 'r'); print('open', flush=True); sys.stdin.read()",
         str(path)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "open"
        r = K.ReadNeXusFile(str(path))
        assert r.OpenGroup("entry", "NXentry") == 1
        assert r.OpenGroup("data", "NXdata") == 1
        assert r.ReadDataInt4("x") == 42
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)
