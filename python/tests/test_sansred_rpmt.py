"""RPMT detectors from Python: raw tube-type records paired into module files
(checked against numpy doing the same pairing), readout streams repaired,
the sas/rpmt section of the detector information, and the cone mask."""
import numpy as np
import pytest

import KoltaCore as K
import KoltaSansred as S
import KoltaVelkaris as V
from sansredsynth import rpmt_decode, rpmt_encode_position, rpmt_raw

HEAD = '<?xml version="1.0" encoding="utf-8"?>'
DETECTOR = HEAD + (
    '<detectorInfo inst="XUR" version="1.5" update="20250101000000">'
    '<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>'
    '<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS>%s</instrumentInfo><positionInfo n="1">'
    '<position detId="0" i="0" numAxis="2">0,0,4000,400,0,0,0,300,0,200,150,100,100</position>'
    '</positionInfo><bankInfo n="1"><bank bankId="0" i="0" name="all">0</bank></bankInfo></detectorInfo>')


@pytest.fixture
def quiet(tmp_path, monkeypatch):
    (tmp_path / "base" / "XUR").mkdir(parents=True)
    (tmp_path / "user" / "ana" / "xml").mkdir(parents=True)
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(tmp_path / "base"))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XUR")
    monkeypatch.setenv("VELKARIS_USR_DIR", str(tmp_path / "user"))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    yield tmp_path


def pairs(rng, n, c, window=32):
    """n neutrons as (axis 1, axis 0) record pairs 4 us apart, in TOF order,
    at random channels and positions: (records, channel, position, time)."""
    t = np.sort(rng.choice(np.arange(100, 16000000, 100), n, replace=False)).astype(np.uint32)
    ch = rng.integers(0, 256, n)
    pos = rng.integers(0, 300, n)
    S_ = 1088
    phl_b = (2 * (ch + c._XchOffset) * S_ + 1023) // 1024
    phl_a = (2 * (pos + c._YchOffset) * S_ + 1023) // 1024
    b = rpmt_raw(t, 1, phl_b, S_ - phl_b)
    a = rpmt_raw(t + 4, 0, phl_a, S_ - phl_a)
    rec = np.empty((2 * n, 8), dtype=np.uint8)
    rec[0::2], rec[1::2] = b, a
    return rec, ch, pos, t + 2


def test_execute_pairs_records_into_module_files(quiet, tmp_path):
    c = S.RPMTDataConverter()
    assert (c._numOfLines, c._binWidth, c._XchOffset, c._YchOffset, c._LLD_X, c._HLD_Y) == (1024, 2, 104, 104, 128, 1024)
    rng = np.random.default_rng(3)
    rec, ch, pos, t = pairs(rng, 2000, c)
    t0 = np.array([[0x5B, 0, 0, 1, 2, 3, 4, 5]], dtype=np.uint8)
    raw = np.concatenate([t0, rec])
    half = len(raw) // 2
    (tmp_path / "a.edb").write_bytes(raw[:half].tobytes())
    (tmp_path / "b.edb").write_bytes(raw[half:].tobytes())
    out = tmp_path / "out"
    out.mkdir()
    assert c.Execute([str(tmp_path / "a.edb"), str(tmp_path / "b.edb")], str(out), 77) is True
    for m in range(1, 65):
        data = np.frombuffer((out / ("SAS000077_15_%03d_000.edb" % m)).read_bytes(), dtype=np.uint8).reshape(-1, 8)
        assert data[0, 0] == 0x5B and data[0, 2] == m
        sel = (ch // 8 + 2) == m
        n = data[1:]
        assert len(n) == sel.sum(), m
        if not len(n):
            continue
        tt, code, phl, phr = rpmt_decode(n)
        np.testing.assert_array_equal(tt, t[sel])
        np.testing.assert_array_equal(code & 7, ch[sel] & 7)
        e, f = rpmt_encode_position(pos[sel])
        np.testing.assert_array_equal(phl, e)
        np.testing.assert_array_equal(phr, f)


def test_record_forms_and_refusals(quiet, tmp_path):
    c = S.RPMTDataConverter()
    assert c.DecodeOneEvent(bytes.fromhex("5A00010000400040"), 128, 1024, 128, 1024) == [256, 0, 1024, 64, 481]
    assert c.DecodeOneEvent(bytes.fromhex("5A00010000400040"), 300, 1024, 128, 1024) == []
    rec = c.EncodeNeutronEvent(bytes([0x5A] + [0] * 7), 0x010203, 9, 0)
    assert isinstance(rec, bytes) and rec.hex() == "5a010203013ff001"
    assert c.ReplaceModuleNo(rec, 7)[2] == 7
    assert c._addPath("out", "f") == "out/f" and c._addPath("out/", "f") == "out/f"
    assert c.SetChannelShift(10, -10) is True and (c._XchOffset, c._YchOffset) == (94, 114)
    with pytest.raises(TypeError):
        c.DecodeOneEvent("5A", 0, 1, 0, 1)
    same = tmp_path / "SAS000005_15_003_000.edb"
    same.write_bytes(bytes(16))
    assert c.Execute([str(same)], str(tmp_path), 5) is False
    assert same.read_bytes() == bytes(16)
    assert c.Execute([], str(tmp_path), 5) is False
    first, second = K.ElementContainer(), K.ElementContainer()
    rng = np.random.default_rng(1)
    recs, _, _, _ = pairs(rng, 500, c)
    (tmp_path / "p.edb").write_bytes(recs.tobytes())
    assert c.PutPulseHeight(first, second, [str(tmp_path / "p.edb")], 4, 2048) is True
    y1 = np.array(first.PutY())
    assert y1.sum() == 500 and y1[272 // 4] == 500


def test_repair_of_a_readout_stream(quiet, tmp_path, capfd):
    n = np.zeros((6, 8), dtype=np.uint8)
    n[:, 0] = [0xB5, 0xB7, 0xB5, 0xB5, 0xB7, 0xB5]
    n[:, 1] = np.arange(6)
    words = n.reshape(-1, 4)
    broken = np.concatenate([words[:5], words[6:]])  # the third record lost its second word
    indir, out = tmp_path / "in", tmp_path / "out"
    indir.mkdir(), out.mkdir()
    (indir / "SAS000123_15_002_000.edb").write_bytes(broken.tobytes())
    fix = S.CorrectEventRPMT()
    assert fix.SetTarget(str(indir), 123, 15, 2) is True
    assert list(fix.PutTargetFiles()) == ["SAS000123_15_002_000.edb"]
    assert fix.Execute(str(out), 456) is True
    said = capfd.readouterr().out
    assert said.count("BUG FOUND") == 1 and "b7 count=2" in said
    got = np.frombuffer((out / "SAS000456_15_002_000.edb").read_bytes(), dtype=np.uint8).reshape(-1, 8)
    np.testing.assert_array_equal(got, n[[0, 1, 3, 4, 5]])
    assert fix.Execute(str(indir), 123) is False


def test_detector_information_section(quiet, tmp_path):
    e = S.SASDetectorInfoEditorRPMT(DETECTOR % (
        "<sas><rpmt><sizeXch>100</sizeXch><PHeightXRange>128, 2000</PHeightXRange>"
        "<incidentGravityParam>0.5</incidentGravityParam></rpmt></sas>"), True)
    assert e.PutSizeXch() == 100 and e.PutPHRangeX() == (128, 2000) and e.PutPHRangeY() == (128, 1024)
    rec = e._instRPMT
    del e  # the record keeps its editor alive
    assert rec.PHRangeX == (128, 2000) and rec.numOfLines == 1024
    rec.PHRangeY = (5, 6)
    assert rec.PHRangeY == (5, 6)
    e = S.SASDetectorInfoEditorRPMT(DETECTOR % "", True)
    assert e.SetIncidentGravityParam(0.5) is True
    xml = e.OutXml()
    assert "<incidentGravityParam>0.5000000000</incidentGravityParam>" in xml
    assert e.Write(str(tmp_path / "d.xml")) is True
    back = S.SASDetectorInfoEditorRPMT(str(tmp_path / "d.xml"), True)
    assert back.PutIncidentGravityParam() == 0.5
    assert S.DetectorInfoTagDefineSAS.DINFO_INSTRINFO_SASRPMT == "sas/rpmt"
    assert S.DetectorInfoTagDefineSAS.DINFO_INSTRINFO_SASRPMT_IGRAVITYPARAM == "incidentGravityParam"
    assert S.SASDetectorInfoEditorRPMT()._instRPMT is None


def test_cone_mask_keeps_its_matrix(quiet, tmp_path):
    xml = tmp_path / "user" / "ana" / "xml"
    (xml / "det.xml").write_text(DETECTOR % "")
    (xml / "wir.xml").write_text("<x/>")
    (xml / "environ_ana.xml").write_text(
        '<?xml version="1.0"?><environ><analysis><instcode>XUR</instcode><originwiringfile>wir.xml'
        '</originwiringfile><positioningfile>det.xml</positioningfile><infofilehistory>'
        '<period startrun="1" endrun="99"><wiringinfo>wir.xml</wiringinfo><detectorinfo>det.xml</detectorinfo>'
        '</period></infofilehistory></analysis></environ>')

    def matrix():
        ecm = K.ElementContainerMatrix()
        ecm.AddToHeader("RUNNUMBER", "7")
        arr = K.ElementContainerArray()
        for x, y in ((600.0, 900.0), (300.0, 400.0)):
            ec = K.ElementContainer()
            ec.AddToHeader("PixelPosition", K.VecDouble([x, y, 1000.0]))
            ec.Add("TOF", [0.0, 1.0, 2.0])
            ec.Add("Intensity", [1.0, 1.0])
            ec.Add("Error", [0.0, 2.5])
            ec.SetKeys("TOF", "Intensity", "Error")
            ec.Add("Lamb", [1.0, 2.0])
            arr.Add(ec)
        ecm.Add(arr)
        return ecm

    m = S.RPMTSetMaskBy2theta(matrix(), 45.0)
    assert m.Status() is True and m.PutRunNo() == 7
    assert m.Execute() is True
    ecm = m.Put()
    assert list(ecm(0, 0).PutE()) == [-1e-10, -2.5]
    assert list(ecm(0, 1).PutE()) == [0.0, 2.5]
    assert m.SetAngle(-1.0) is False
