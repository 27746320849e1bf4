"""Container files of both NeXus layouts and the direct HDF5 files, opened
with h5py (an independent reader) and checked against the layout tables,
plus the script names of the writers and readers."""
import h5py
import numpy as np
import pytest

import KoltaCore as K

ZERO_SIZE = "ERROR : The size of data should not be zero."


def spectrum(bins=4, offset=0.0, hist=True):
    e = K.ElementContainer()
    e.Add("TOF", [offset + 0.5 * i for i in range(bins + (1 if hist else 0))], "microsecond")
    e.Add("Intensity", [offset * 10 + i for i in range(bins)], "counts")
    e.Add("Error", [0.1 * i for i in range(bins)], "counts")
    e.SetKeys("TOF", "Intensity", "Error")
    e.AddToHeader("pixel", int(offset))
    return e


def matrix(arrays=2, spectra=3):
    m = K.ElementContainerMatrix()
    for a in range(arrays):
        arr = K.ElementContainerArray()
        for s in range(spectra):
            arr.Add(spectrum(offset=a * 100 + s))
        arr.AddToHeader("detector", a)
        m.Add(arr)
    m.AddToHeader("run", 104)
    m.AddToHeader("names", K.StringVector(["n%d" % i for i in range(12)]))
    m.AddToHeader("noInts", K.VecInt4())
    return m


def text(dataset):
    """A NeXus character data set: one fixed-length string."""
    assert dataset.dtype.kind == "S"
    assert dataset.shape == (1,)
    return dataset[0].decode()


def same_spectrum(a, b):
    assert list(a.PutKeys()) == list(b.PutKeys())
    for k in a.PutKeys():
        assert list(a.Put(k)) == list(b.Put(k)), k
        assert a.PutUnit(k) == b.PutUnit(k), k
    assert (a.PutXKey(), a.PutYKey(), a.PutEKey(), a.isHist()) == (b.PutXKey(), b.PutYKey(), b.PutEKey(), b.isHist())
    assert a.PutHeader().DumpToString() == b.PutHeader().DumpToString()


@pytest.mark.parametrize("mode", [0, 1])
def test_version_two_layout_as_h5py_sees_it(tmp_path, capfd, mode):
    path = str(tmp_path / "m.nxs")
    m = matrix()
    assert K.NeXusFileIO().Write(m, path, "tester", mode)
    # The empty Int4 list of the header is the only empty value.
    assert capfd.readouterr().out.splitlines() == [ZERO_SIZE]
    with h5py.File(path, "r") as f:
        assert f.attrs["user_name"] == b"tester"
        assert f["Entry1"].attrs["NX_class"] == b"NXentry"
        assert f["Entry1/Data1"].attrs["NX_class"] == b"NXdata"
        top = f["Entry1/Data1/ElementContainerMatrixData"]
        assert top.attrs["version"] == 2 and top.attrs["version"].dtype == np.int32
        assert sorted(top.keys()) == ["Header_in_NeutronVector", "Vector_in_NeutronVector0",
                                      "Vector_in_NeutronVector1", "size"]
        assert top["size"].dtype == np.uint32 and top["size"].shape == (1,) and top["size"][0] == 2

        header = top["Header_in_NeutronVector"]
        assert header.attrs["version"] == 2
        keymap = header["_Keymap"]
        assert "version" not in keymap.attrs
        assert {k: int(keymap[k][0]) for k in keymap} == {"names": 6, "noInts": 4, "run": 1}
        assert keymap["run"].dtype == np.int32
        assert header["run"][()].tolist() == [104]
        assert header["noInts"].shape == (0,) and header["noInts"].dtype == np.int32
        names = header["names"]
        assert sorted(names.keys(), key=int) == [str(i) for i in range(12)]
        assert "version" not in names.attrs
        assert [text(names[str(i)]) for i in range(12)] == ["n%d" % i for i in range(12)]

        s = top["Vector_in_NeutronVector1/Vector_in_NeutronVector2"]
        assert s.attrs["version"] == 2
        assert sorted(s.keys()) == ["EKey", "ElementContainerData", "Header", "UnitHeader", "XKey", "YKey"]
        assert (text(s["XKey"]), text(s["YKey"]), text(s["EKey"])) == ("TOF", "Intensity", "Error")
        data = s["ElementContainerData"]
        assert "version" not in data.attrs
        assert data["TOF"].dtype == np.float64 and data["TOF"].shape == (5,)
        assert np.array_equal(data["TOF"][()], [102 + 0.5 * i for i in range(5)])
        assert np.array_equal(data["Intensity"][()], [1020 + i for i in range(4)])
        assert text(s["UnitHeader/TOF"]) == "microsecond"

        # Every numeric data set here is under 1 KiB: no filter in either mode.
        numeric = [top["size"], keymap["run"], data["TOF"], header["run"]]
        for d in numeric:
            assert d.compression is None and d.chunks is None, d.name
        for d in [s["XKey"], names["0"]]:
            assert d.compression is None, d.name

    back = K.NeXusFileIO().ReadElementContainerMatrix(path)
    for a in range(2):
        for i in range(3):
            same_spectrum(back(a, i), m(a, i))
    assert list(back.PutHeader().PutStringVector("names")) == ["n%d" % i for i in range(12)]


def test_legacy_layout_as_h5py_sees_it(tmp_path, capfd):
    path = str(tmp_path / "l.nxs")
    m = matrix(arrays=1, spectra=2)
    assert K.NeXusFileIO().WriteP(m, path, "tester", 1)
    capfd.readouterr()
    with h5py.File(path, "r") as f:
        top = f["Entry1/Data1/ElementContainerMatrixData"]
        seen = []
        top.visititems(lambda n, o: seen.append(n) if "version" in o.attrs else None)
        assert seen == [] and "version" not in top.attrs
        assert sorted(top.keys()) == ["ElementContainerArray0", "HeaderBase_in_ElementContainerMatrix", "size"]
        h = top["HeaderBase_in_ElementContainerMatrix"]
        assert h["MapList"].dtype == np.uint32 and h["MapList"][()].tolist() == [1, 0, 0, 1, 0, 1]
        assert [text(h["KeyList"][str(i)]) for i in range(3)] == ["run", "noInts", "names"]
        s = top["ElementContainerArray0/ElementContainer1"]
        assert s["size"][()].tolist() == [3]
        assert text(s["KeyList"]) == "Error,Intensity,TOF"
        assert (text(s["Xkey"]), text(s["Ykey"]), text(s["Ekey"])) == ("TOF", "Intensity", "Error")
        assert np.array_equal(s["Intensity"][()], [1 * 10 + i for i in range(4)])
        units = s["UnitHeader_in_ElementContainer"]
        assert units["MapList"][()].tolist() == [0, 0, 3, 0, 0, 0]
        assert text(units["TOF"]) == "microsecond"
        assert s["TOF"].compression is None
    back = K.NeXusFileIO().ReadElementContainerMatrixP(path)
    assert back.thisown
    same_spectrum(back(0, 1), m(0, 1))


def test_direct_hdf5_file_as_h5py_sees_it(tmp_path, capfd):
    path = str(tmp_path / "d.h5")
    arr = K.ElementContainerArray()
    for i in range(11):
        arr.Add(spectrum(offset=i))
    arr.AddToHeader("detector", 4)
    io = K.KoltaDataIO()
    assert io.Write(arr, path, "tester")
    with h5py.File(path, "r") as f:
        assert f["version"][0] == b"2016" and f["version"].shape == (1,)
        assert f.attrs["user_name"][0] == b"tester"
        assert f["Entry1"].attrs["NX_class"][0] == b"NXentry"
        top = f["Entry1/Data1/ElementContainerArrayData"]
        assert top.attrs["NX_class"][0] == b"NXdata"
        assert top["size"].dtype == np.dtype("<u4") and top["size"][()].tolist() == [11]
        s = top["ElementContainer10"]
        assert s["TOF"].dtype == np.dtype("<f8") and s["TOF"].chunks is None
        assert np.array_equal(s["TOF"][()], [10 + 0.5 * i for i in range(5)])
        assert s["KeyList"][0] == b"Error,Intensity,TOF"
        assert s["Xkey"][0] == b"TOF"
        assert s["HeaderBase_in_ElementContainer"][0].decode() == arr(10).PutHeader().DumpToString()
        assert top["HeaderBase_in_ElementContainerArray"][0].decode() == arr.PutHeader().DumpToString()
    assert io.PutDataType(path) == "ElementContainerArray"
    back = io.ReadElementContainerArray(path)
    assert back.thisown and back.PutSize() == 11
    same_spectrum(back(10), arr(10))
    target = K.ElementContainerArray()
    assert io.Read(target, path) and target.PutSize() == 11
    assert io.ReadElementContainer(path) is None
    assert capfd.readouterr().out == path + " is wrong, please check.\n"


def test_a_file_written_by_h5py_in_the_version_two_layout_is_read(tmp_path):
    path = str(tmp_path / "h.nxs")
    with h5py.File(path, "w") as f:
        g = f.create_group("Entry1")
        g.attrs["NX_class"] = np.bytes_("NXentry")
        d = g.create_group("Data1")
        d.attrs["NX_class"] = np.bytes_("NXdata")
        s = d.create_group("ElementContainerData")
        s.attrs["NX_class"] = np.bytes_("NXdata")
        s.attrs.create("version", 2, dtype=np.int32)
        for k, v in [("XKey", "x"), ("YKey", "y"), ("EKey", "e")]:
            s.create_dataset(k, data=np.array([v.encode()], dtype="S%d" % len(v)))
        data = s.create_group("ElementContainerData")
        data.attrs["NX_class"] = np.bytes_("NXdata")
        data.create_dataset("x", data=np.arange(4.0))
        data.create_dataset("y", data=np.ones(3))
        data.create_dataset("e", data=np.zeros(3), compression="gzip")
    e = K.NeXusFileIO().ReadElementContainer(path)
    assert list(e.PutKeys()) == ["e", "x", "y"]
    assert list(e.PutX()) == [0, 1, 2, 3] and e.isHist()


def test_script_names_of_the_writer_and_reader(tmp_path, capfd):
    path = str(tmp_path / "w.nxs")
    u = K.UInt4Container()
    u.Add("tof", [1, 2, 3])
    u.AddDouble("edges", [0.5, 1.5])
    ua = K.UInt4ContainerArray()
    ua.Add(u)
    a, b = spectrum(offset=1), spectrum(offset=2)
    w = K.WriteNeXusFile(path, "tester", 0)
    w.WriteElementContainer("", a)
    w.WriteElementContainer("listed", [a, b])
    w.WriteElementContainer("named", {"b": b})
    w.WriteUInt4Container("counts", u)
    w.WriteUInt4ContainerArray("countsArray", ua)
    w.WriteData1("legacy", u)
    w.WriteDataP("legacySpectrum", a)
    w.WriteElementContainer("refused", [a, 3])
    w.CloseNeXusFile()
    out = capfd.readouterr().out.splitlines()
    assert out == [
        "WriteNeXusFile::WriteData1(): Warning: the legacy layout cannot hold the Double vectors of a "
        "UInt4Container; 1 container(s) were written without them.",
        "WriteNeXusFile::WriteElementContainer(): give a container, a list of containers or a dict from str "
        "to containers.",
    ]
    with h5py.File(path, "r") as f:
        assert sorted(f.keys()) == ["KoltaLibData", "counts", "countsArray", "legacy", "legacySpectrum",
                                    "listed", "named"]
        assert sorted(f["listed"].keys()) == ["listed0", "listed1", "size"]
        assert list(f["named"].keys()) == ["b"]
        c = f["counts"]
        assert [text(c["UInt4Keys"]["0"])] == ["tof"]
        assert c["UInt4Values"]["UInt4Values0"].dtype == np.uint32
        assert np.array_equal(c["DoubleValues"]["DoubleValues0"][()], [0.5, 1.5])

    r = K.ReadNeXusFile(path)
    same_spectrum(r.ReadElementContainer("KoltaLibData"), a)
    p = r.ReadElementContainerP("legacySpectrum")
    assert p.thisown
    same_spectrum(p, a)
    back = r.ReadUInt4Container("counts")
    assert list(back.Put("tof")) == [1, 2, 3] and list(back.PutDouble("edges")) == [0.5, 1.5]
    legacy = r.ReadUInt4Container("legacy")
    assert list(legacy.Put("tof")) == [1, 2, 3] and legacy.PutSizeDouble() == 0
    arr = r.ReadUInt4ContainerArray("countsArray")
    assert arr.PutSize() == 1 and list(arr(0).Put("tof")) == [1, 2, 3]
    r.OpenGroup("listed", "NXdata")
    same_spectrum(r.ReadElementContainer("listed1"), b)
    r.CloseGroup()


def test_failed_writes_return_false_with_one_message(tmp_path, capfd):
    path = str(tmp_path / "missing" / "x.nxs")
    assert not K.NeXusFileIO().Write(spectrum(), path, "tester")
    assert not K.KoltaDataIO().Write(spectrum(), path, "tester")
    captured = capfd.readouterr()
    assert captured.out.splitlines() == ["NeXusFileIO::Write(): failed to write " + path,
                                         "KoltaDataIO::Write(): failed to write " + path]
    assert captured.err == ""


@pytest.mark.parametrize("mode", [0, 1])
def test_two_dimensional_container_in_the_legacy_layout(tmp_path, capfd, mode):
    path = str(tmp_path / "t.nxs")
    dims = [2, 3]
    t = K.TwoDimElementContainer(K.VecUInt4(dims))
    t.InputPackedContainer([spectrum(offset=k, hist=k % 2 == 0) for k in range(5)])
    t.PutHeaderPointer().Add("run", 7)
    t.PutHeaderPointer().Add("names", K.StringVector(["a", "b"]))
    w = K.WriteNeXusFile(path, "tester", mode)
    w.WriteData1("", t)
    w.WriteData1("rows", t)
    w.WriteData1("shapeless", K.TwoDimElementContainer())
    w.CloseNeXusFile()
    # Only the empty dimension vector is an empty value.
    assert capfd.readouterr().out.splitlines() == [ZERO_SIZE]

    with h5py.File(path, "r") as f:
        assert sorted(f.keys()) == ["TwoDimElementContainer", "rows", "shapeless"]
        for name in ["TwoDimElementContainer", "rows"]:
            g = f[name]
            assert g.attrs["NX_class"] == b"NXdata"
            seen = []
            g.visititems(lambda n, o: seen.append(n) if "version" in o.attrs else None)
            assert seen == [] and "version" not in g.attrs
            assert sorted(g.keys()) == ["DimensionVector"] + ["ElementContainer_%d" % k for k in range(5)] + [
                "HeaderBase_in_TwoDimElementContainer"]
            dv = g["DimensionVector"]
            assert dv.dtype == np.uint32 and dv.shape == (2,) and dv[()].tolist() == dims
            assert dv.compression is None
            h = g["HeaderBase_in_TwoDimElementContainer"]
            assert h["MapList"][()].tolist() == [1, 0, 0, 0, 0, 1]
            assert [text(h["KeyList"][str(i)]) for i in range(2)] == ["run", "names"]
            assert h["run"].dtype == np.int32 and h["run"][()].tolist() == [7]
            for k in range(5):
                s = g["ElementContainer_%d" % k]
                assert s.attrs["NX_class"] == b"NXdata"
                assert s["size"].dtype == np.uint32 and s["size"][()].tolist() == [3]
                assert text(s["KeyList"]) == "Error,Intensity,TOF"
                assert s["TOF"].shape == (5 if k % 2 == 0 else 4,)
                assert np.array_equal(s["Intensity"][()], [k * 10 + i for i in range(4)])
                assert s["HeaderBase_in_ElementContainer/pixel"][()].tolist() == [k]
        empty = f["shapeless"]
        assert sorted(empty.keys()) == ["DimensionVector", "HeaderBase_in_TwoDimElementContainer"]
        assert empty["DimensionVector"].shape == (0,) and empty["DimensionVector"].compression is None

    r = K.ReadNeXusFile(path)
    for name in ["TwoDimElementContainer", "rows"]:
        back = r.ReadTwoDimElementContainer(name)
        assert list(back.PutDimension()) == dims
        assert back.PutHeader().DumpToString() == t.PutHeader().DumpToString()
        for x, n in enumerate(dims):
            for y in range(n):
                same_spectrum(back.Put(x, y), t.Put(x, y))
    assert list(r.ReadTwoDimElementContainer("shapeless").PutDimension()) == []
    missing = r.ReadTwoDimElementContainer("missing")
    assert list(missing.PutDimension()) == []
    assert capfd.readouterr().out.startswith("OpenGroup fails. name=missing")


@pytest.mark.parametrize("mode", [0, 1])
@pytest.mark.parametrize("legacy", [False, True])
def test_matrix_round_trips_through_the_facade(tmp_path, capfd, legacy, mode):
    path = str(tmp_path / "m.nxs")
    m = matrix(arrays=3, spectra=2)
    m(1).PutHeaderPointer().Add("angles", K.VecDouble([0.5, -90.0]))
    m(2, 1).AddToHeader("sample", "vanadium rod")
    io = K.NeXusFileIO()
    assert (io.WriteP if legacy else io.Write)(m, path, "tester", mode)
    assert capfd.readouterr().out.splitlines() == [ZERO_SIZE]
    with h5py.File(path, "r") as f:
        top = f["Entry1/Data1/ElementContainerMatrixData"]
        assert ("version" in top.attrs) != legacy
    for back in [io.ReadElementContainerMatrix(path), io.ReadElementContainerMatrixP(path)]:
        assert back.PutSize() == 3
        assert back.PutHeader().DumpToString() == m.PutHeader().DumpToString()
        assert list(back.PutHeader().PutStringVector("names")) == ["n%d" % i for i in range(12)]
        for a in range(3):
            assert back(a).PutSize() == 2
            assert back(a).PutHeader().DumpToString() == m(a).PutHeader().DumpToString()
            for i in range(2):
                same_spectrum(back(a, i), m(a, i))
                assert [back(a, i).PutUnit(k) for k in ["TOF", "Intensity"]] == ["microsecond", "counts"]
    assert list(back(1).PutHeader().PutDoubleVector("angles")) == [0.5, -90.0]
    assert back(2, 1).PutHeader().PutString("sample") == "vanadium rod"


def test_legacy_layout_warns_about_dropped_double_vectors(tmp_path, capfd):
    path = str(tmp_path / "u.nxs")
    plain = K.UInt4Container()
    plain.Add("tof", [1, 2])
    mixed = K.UInt4Container()
    mixed.Add("tof", [3, 4])
    mixed.AddDouble("edges", [0.5, 1.5])
    arr = K.UInt4ContainerArray()
    arr.Add(plain)
    arr.Add(mixed)
    arr.Add(mixed)
    mat = K.UInt4ContainerMatrix()
    mat.Add(arr)
    w = K.WriteNeXusFile(path, "tester", 1)
    w.WriteData1("plain", plain)
    w.WriteData1("mixed", mixed)
    w.WriteData1("array", arr)
    w.WriteData1("matrix", mat)
    w.CloseNeXusFile()
    warning = ("WriteNeXusFile::WriteData1(): Warning: the legacy layout cannot hold the Double vectors of a "
               "UInt4Container; %d container(s) were written without them.")
    assert capfd.readouterr().out.splitlines() == [warning % 1, warning % 2, warning % 2]
    with h5py.File(path, "r") as f:
        g = f["matrix/UInt4ContainerArray0/UInt4Container1"]
        assert sorted(g.keys()) == ["HeaderBase_in_UInt4Container", "KeyList", "size", "tof"]
        assert g["tof"].dtype == np.uint32 and g["tof"][()].tolist() == [3, 4]
    back = K.ReadNeXusFile(path).ReadUInt4ContainerMatrix("matrix")
    assert list(back(0, 1).Put("tof")) == [3, 4] and back(0, 1).PutSizeDouble() == 0
