"""The in-memory four-dimensional matrix driven as a scientist would: a
synthetic rotation scan imported step by step, its records checked against
numpy, and its binary file read back by an independent reader (struct, zlib)."""
import gc
import math
import re
import struct
import zlib

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
EDGES = np.array([-2.0, 0.0, 1.0, 4.0, 8.0])
DATARED = [0.0, 0.0, 45.0, 0.5, -2.0, 8.0, 0.0, 90.0, 1.0]


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.setenv("VELKARIS_INST_CODE", "ABC")
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    yield


def log(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def scan_matrix(run, npix=6, rng=None, masked=()):
    """One angle of the scan: pixels on a ring with random counts."""
    rng = rng or np.random.default_rng(run)
    m = C.ElementContainerMatrix()
    arr = C.ElementContainerArray()
    truth = []
    for i in range(npix):
        y = rng.uniform(1, 50, len(EDGES) - 1)
        e = np.sqrt(y)
        pos = [2.0 * math.cos(0.3 * i), 0.1 * i, 2.0 * math.sin(0.3 * i)]
        polar, azim = 5.0 + 12.0 * i, -30.0 + 4.0 * i
        ec = C.ElementContainer()
        ec.Add("Energy", C.VecDouble(EDGES.tolist()), "meV")
        ec.Add("Intensity", C.VecDouble(y.tolist()), "counts")
        ec.Add("Error", C.VecDouble(e.tolist()), "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        ec.AddToHeader("PixelPosition", C.VecDouble(pos))
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([polar, 0.5]))
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([azim, 1.5]))
        if i in masked:
            ec.AddToHeader("MASKED", 1)
        else:
            truth.append((y, e, pos, polar, azim))
        arr.Add(ec)
    m.Add(arr)
    m.AddToHeader("RUNNUMBER", str(run))
    m.AddToHeader("Ei", 45.0)
    return m, truth


def configured(mode=1):
    d4 = V.VelkarisD4Matrix2()
    assert d4.SetD4MatSampleInfo([4.0, 4.0, 5.0, 90.0, 90.0, 90.0], [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [1.0, 15.0])
    assert d4.SetD4MatDataReductionInfo(DATARED)
    assert d4.SetD4MatMode(mode)
    assert d4.SetD4MatProjectionAxesInfo([1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0])
    assert d4.SetD4MatRunNo(9)
    d4.ClearAll()
    return d4


def expected_record(truth):
    hw = (0.5 * (EDGES[1:] + EDGES[:-1])).astype(np.float32)
    energy = np.concatenate([hw for _ in truth])
    inten = np.concatenate([t[0] for t in truth]).astype(np.float32)
    err = np.concatenate([t[1] for t in truth]).astype(np.float32)
    l2 = np.array([math.sqrt(sum(c * c for c in t[2])) for t in truth], np.float32)
    polar = np.array([t[3] * math.pi / 180 for t in truth], np.float32)
    return energy, inten, err, l2, polar


def read_file(path):
    """An independent reader of the signed binary file."""
    b = open(path, "rb").read()
    assert b[:19] == b"D4MATBINARYSOLVENI\0"
    (ver,) = struct.unpack_from("<I", b, 19)
    date = b[23:42].decode()
    at = 43
    (x,) = struct.unpack_from("<I", b, at)
    xml = b[at + 4:at + 4 + x].split(b"\0")[0].decode()
    at += 4 + x
    (h,) = struct.unpack_from("<I", b, at)
    at += 4 + h
    (n_rec,) = struct.unpack_from("<I", b, at)
    at += 4
    records = []
    for _ in range(n_rec):
        rv, L = struct.unpack_from("<II", b, at)
        head = b[at + 8:at + 8 + L].split(b"\0")[0].decode()
        at += 8 + L
        p, n = struct.unpack_from("<II", b, at)
        at += 8
        size = 4 * (3 * n + 6 * p)
        if rv == 1:
            payload = b[at:at + size]
            at += size
        else:
            (z,) = struct.unpack_from("<Q", b, at)
            payload = zlib.decompress(b[at + 8:at + 8 + z])
            at += 8 + z
        f = np.frombuffer(payload, "<f4")
        assert len(f) == 3 * n + 6 * p
        records.append(dict(version=rv, head=head, p=p, n=n, energy=f[:n], intensity=f[n:2 * n],
                            error=f[2 * n:3 * n], l2=f[3 * n + 4 * p:3 * n + 5 * p]))
    assert at == len(b)
    return ver, date, xml, records


def test_step_by_step_records_match_numpy():
    d4 = configured()
    truths = {}
    for k, ang in enumerate([10.0, 12.5, 15.0]):
        m, truth = scan_matrix(100 + k, masked=(2,) if k == 1 else ())
        assert d4.ImportEcmStepByStep(m, ang, 1.0, 1000.0) == 0
        truths[ang] = truth
    assert d4.PutSize() == 3 and d4.PutNumOfAngles() == 3 and not d4.Empty()
    assert d4.PutLabelsOfImportedEcm() == ("0010.000", "0012.500", "0015.000")
    g = d4.PutD4matPointer()
    for i, ang in enumerate([10.0, 12.5, 15.0]):
        rec = g.PutPointer(i)
        energy, inten, err, l2, polar = expected_record(truths[ang])
        assert rec.NumOfPixels == len(truths[ang])
        np.testing.assert_array_equal(np.array(rec.Energy, np.float32), energy)
        np.testing.assert_array_equal(np.array(rec.Intensity, np.float32), inten)
        np.testing.assert_array_equal(np.array(rec.Error, np.float32), err)
        np.testing.assert_array_equal(np.array(rec.L2, np.float32), l2)
        np.testing.assert_array_equal(np.array(rec.PolarAngles, np.float32), polar)
        assert rec.PutHeaderPointer().PutDouble(V.D4MatOne_D4MAT2ANGLE) == ang
    runs = d4.PutTreatD4Mat2XmlParams().RunList
    assert runs.Size() == 3
    assert runs.Put(1) == "0012.500:101:  12.500:1:3"
    assert g.PutPointer(3) is None


def test_saved_file_read_by_an_independent_reader(tmp_path):
    d4 = configured()
    expected = []
    for k, ang in enumerate([20.0, 21.0]):
        m, truth = scan_matrix(200 + k)
        assert d4.ImportEcmStepByStep(m, ang, 1.0, 1000.0) == 0
        expected.append(expected_record(truth))
    for packed in (False, True):
        path = str(tmp_path / ("z.d4m" if packed else "r.d4m"))
        assert d4.SaveData(path, packed)
        ver, date, xml, records = read_file(path)
        assert ver == 1
        assert date == d4.PutD4matPointer()._savedDate
        assert xml.startswith("<?xml") and "<d4mat2slicer>" in xml
        assert [r["version"] for r in records] == [2 if packed else 1] * 2
        for r, (energy, inten, err, l2, _) in zip(records, expected):
            np.testing.assert_array_equal(r["energy"], energy)
            np.testing.assert_array_equal(r["intensity"], inten)
            np.testing.assert_array_equal(r["l2"], l2)
            assert "D4mat2Label" in r["head"]

        back = V.VelkarisD4Matrix2()
        assert back.LoadData(path)
        assert back.PutSize() == 2
        assert back.PutD4MatLatticeConsts() == (4.0, 4.0, 5.0, 90.0, 90.0, 90.0)
        assert back.PutD4MatRunNo() == 9
        tp = back.PutTreatD4Mat2XmlParams()
        assert tp.mode == 1 and tp.ei == 45.0 and tp.RunList.Size() == 2
        np.testing.assert_array_equal(np.array(back.PutD4matPointer().PutPointer(1).Intensity), expected[1][1])


def test_broken_files_are_refused_and_keep_earlier_records(tmp_path, capfd):
    d4 = configured()
    for k in range(3):
        m, _ = scan_matrix(300 + k)
        d4.ImportEcmStepByStep(m, 30.0 + k, 1.0, 1.0)
    path = str(tmp_path / "m.d4m")
    assert d4.SaveData(path, True)
    data = open(path, "rb").read()
    capfd.readouterr()
    cut = str(tmp_path / "cut.d4m")
    open(cut, "wb").write(data[:-10])
    back = V.VelkarisD4Matrix2()
    assert not back.LoadData(cut)
    out = log(capfd)
    assert "ERROR : Failed to load data : file may be broken." in out
    assert back.PutSize() == 2
    bad = str(tmp_path / "bad.d4m")
    open(bad, "wb").write(data[:43] + struct.pack("<I", 0x7FFFFFFF) + data[47:])
    assert not V.VelkarisD4Matrix2().LoadData(bad)
    assert "ERROR : ERROR to load binary data (the data file is invalid or broken)" in log(capfd)


def test_lent_vectors_and_maps_change_their_holder():
    rec = V.D4MatOne()
    e = rec.Energy
    del rec
    gc.collect()
    e.append(1.5)  # the record is kept alive by its vector
    assert e._kolta_holder.Energy.size() == 1
    rec = V.D4MatOne()
    rec.NumOfPixels = 2
    rec.Intensity.assign(3, 0.0)
    rec.Intensity[1:3] = C.VecFloat([4.0, 5.0])
    assert tuple(rec.Intensity) == (0.0, 4.0, 5.0)
    d4 = V.VelkarisD4Matrix2()
    tp = d4.PutTreatD4Mat2XmlParams()
    del d4
    gc.collect()
    tp.AddRunNo(5, 2.5)
    tp.AddRunNo(6, 3.0)
    assert tp.runNoAngleList == ((5, 2.5), (6, 3.0))
    rl = tp.RunList
    rl["0001.000"] = "0001.000:1:   1.000:1:3"
    assert tp.RunList.Size() == 1
    dic = tp.deviceEncodeDic
    assert dic.Find("GX12-PQ") == pytest.approx(0.00366)
    tp.maskFile = "m.xml"
    tp.normFactor = 3.0
    assert tp.maskFile == "m.xml" and tp.normFactor == 3.0


def test_list_and_vector_forms(capfd):
    d4 = V.VelkarisD4Matrix2()
    vec = C.VecDouble
    assert d4.SetD4MatParameters(3, vec([0.0] * 9), vec([4.0] * 6), vec([1, 0, 0]), vec([0, 1, 0]), vec([])) == -2
    assert d4.SetD4MatParameters(3, [0.0] * 9, [4.0] * 6, [1, 0, 0], [0, 1, 0], []) is True
    assert d4.PutD4MatRunNo() == 3
    assert d4.PutD4MatUVvects() == (1.0, 0.0, 0.0, 0.0, 1.0, 0.0)
    capfd.readouterr()
    assert d4.SetD4MatSampleInfo([4.0, 4.0, 4.0, 90.0, 90.0, True], [1, 0, 0], [0, 1, 0], []) is False
    assert "Arguments LatticeConstants must be list with size of 6" in "\n".join(log(capfd))
    assert d4.SetD4MatSampleInfo((4.0,) * 6, [1, 0, 0], [0, 1, 0], []) is False
    assert "ERROR : VelkarisD4Matrix2::SetD4MatSampleInfo >> arguments must be python-list" in log(capfd)
    assert d4.SetD4MatDataReductionInfo([1.0] * 8) is False
    assert d4.SetD4MatProjectionAxesInfo([0.0] * 16, ["a", "b", "c", "d"], ["u"] * 4)
    assert d4.SetD4MatProjectionAxesInfo(vec([0.0] * 16))
    with pytest.raises(TypeError):
        d4.SetD4MatProjectionAxesInfo("not a list or vector", 1)


def test_constants_under_flat_names():
    assert V.D4MatOne_D4MAT2LABEL == "D4mat2Label"
    assert V.D4MatOne_D4MAT2NUMOFPIXELS == "D4mat2NumOfPixels"
    assert V.D4MatGroup_D4MAT2BINARYSIGNATURE == "D4MATBINARYSOLVENI"
    assert (V.D4MatGroup_D4MAT2BINARYSIGNATURESIZE, V.D4MatGroup_D4MAT2BINARYVERSION,
            V.D4MatGroup_D4MAT2BINARYDATESIZE) == (19, 1, 20)
    assert V.TreatD4Matrix2XmlParams_KEY_PARAMS == "/visualContParams/d4mat2slicer/params"
    assert V.TreatD4Matrix2XmlParams_KEY_DIO == "kwistelDio"
    assert V.TreatD4Matrix2XmlParams_KEY_RUNLIST_RUN == "run"


def test_import_refusals_store_nothing(capfd):
    d4 = configured(mode=0)
    d4.AllocateD4MatPseudoOnLine(3)
    m, _ = scan_matrix(400)
    assert d4.ImportEcmStepByStep(m, 0.5, 1.0, 1.0) == -1
    assert d4.ImportEcmStepByStep(m, 1.0, "7", False) == -1
    assert d4.ImportEcmStepByStep(m, 2.0, 1.0, 1.0) == 0
    assert d4.PutLabelsOfImportedEcm() == ("0002.000",)
    assert d4.PutD4matPointer().PutPointer(0) is None
    m.PutPointer(0).PutPointer(1).PutHeaderPointer().Erase("PixelAzimAngle")
    capfd.readouterr()
    assert d4.ImportEcmStepByStep(m, 3.0, "1", False) == -1
    assert any("VelkarisD4Matrix2::ImportEcmStepByStep >>" in l for l in log(capfd))
    assert d4.PutD4matPointer().PutPointer(0) is None
    assert d4.RemoveEcm(400) == 0 and d4.PutLabelsOfImportedEcm() == ()
    assert d4.RemoveEcm("none") == 0
