"""Detector information from Python: records, the editors, the file, and the
pixel geometry of tubes and area detectors."""
import gc
import os
import math
import re
import xml.etree.ElementTree as ET

import pytest

import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")

SAMPLE = """<?xml version="1.0" encoding="utf-8"?>
<detectorInfo inst="XUR" version="1.5" update="2024-01-01">
  <instrumentInfo><L1>18000</L1><samplePosition>1,2,3</samplePosition>
    <TypicalL2>4000</TypicalL2><TypicalDS>25.4</TypicalDS></instrumentInfo>
  <tfp n="1"><param pixId="2" i="1">1.5,2.5</param></tfp>
  <positionInfo n="2">
    <position detId="0" i="0" numAxis="1">4000,0,0,0,1000,0,500.5,25.4</position>
    <position detId="3" i="1" numAxis="2">0,0,4000,200,0,0,0,200,0,100,100,100,100</position>
  </positionInfo>
  <bankInfo n="2"><bank bankId="0" i="0" name="tubes">0</bank><bank bankId="1" i="1" name="area">3</bank></bankInfo>
</detectorInfo>
"""


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    monkeypatch.delenv("VELKARIS_DEBUGMODE", raising=False)
    V.VelkarisCheckLogQuiet()


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def test_file_round_trip_is_readable_by_elementtree(tmp_path):
    ed = V.DetectorInfoEditorBase(SAMPLE, True)
    assert ed._Status is True
    assert ed.PutInstL1() == 18000.0
    assert list(ed.PutInstSamplePosition()) == [1.0, 2.0, 3.0]
    assert list(ed.PutBankIdList()) == [0, 1]
    assert list(ed.PutBankName()) == ["tubes", "area"]
    assert list(ed.PutDetIdInBank(1)) == [3]
    assert list(ed.PutBankInfo(0)) == ["tubes", "0"]
    path = str(tmp_path / "det.xml")
    assert ed.Write(path) is True
    root = ET.parse(path).getroot()
    assert root.tag == "detectorInfo" and root.get("inst") == "XUR"
    assert [p.get("detId") for p in root.find("positionInfo")] == ["0", "3"]
    assert root.find("tfp/param").text == "1.500000,2.500000"
    back = V.DetectorInfoEditorNodrik(path)
    assert back._Status is True
    assert back.OutXml(True) == ed.OutXml(True)
    assert ed.OutXml() == ed.OutXml(False)
    assert "\n" not in ed.OutXml().split("?>", 1)[1].strip()


def test_write_failure_is_false_with_a_report(tmp_path, capfd):
    ed = V.DetectorInfoEditorBase(SAMPLE, False)
    bad = str(tmp_path / "no" / "such" / "det.xml")
    assert ed.Write(bad) is False
    assert lines(capfd) == ["ERROR : DetectorInfoEditorBase::Write >> failed to save file = " + bad]


def test_list_forms_take_python_lists_and_refuse_other_things(capfd):
    ed = V.DetectorInfoEditorBase()
    assert ed.SetTfpInfo([1, 2], [1.0, 2.0], [3.0, 4.0]) is True
    assert ed.SetTfpInfo([1, 2], [1.0], [3.0, 4.0]) is False
    assert list(ed.PutTfpInfo(2)) == [2.0, 4.0]
    assert ed.DeleteTfpInfo([1, 99]) is False
    assert ed.DeleteTfpInfo([2, 99], True) is True
    assert list(ed.PutTfpInfo(2)) == [0.0, 0.0]
    assert ed.SetPositionInfo(4, 1, [1.0, 2.0]) is True
    assert ed.DeletePositionInfo([4]) is True
    assert list(ed.PutPositionInfoDetIdList()) == []
    capfd.readouterr()
    # A refused list is not taken for an empty one.
    assert ed.DeleteTfpInfo("1,2") is False
    assert ed.DeletePositionInfo([1, -2]) is False
    assert ed.SetTfpInfo([1], ["a"], [1.0]) is False
    out = lines(capfd)
    assert out[0] == "ERROR : DetectorInfoEditorBase::DeleteTfpInfo >> ids must be a list of non-negative integers"
    assert len(out) == 3


def test_records_are_plain_data_set_from_python():
    inst = V.VelkarisDetectorInfoInstInfo()
    assert tuple(inst.SamplePosition) == (0.0, 0.0, 0.0)
    inst.L1 = 18.5
    inst.SamplePosition = [1.0, 2.0, 3.0]
    copy = V.VelkarisDetectorInfoInstInfo(inst)
    inst.SamplePosition = [7.0, 7.0, 7.0]
    assert copy.L1 == 18.5 and tuple(copy.SamplePosition) == (1.0, 2.0, 3.0)
    tfp = V.VelkarisDetectorInfoTfp()
    tfp.AddTfp(2, 1.0, 2.0)
    assert [tuple(p) for p in tfp.TfpList] == [(0.0, 0.0), (0.0, 0.0), (1.0, 2.0)]
    tfp.TfpList = [(5.0, 6.0)]
    assert [tuple(p) for p in tfp.TfpList] == [(5.0, 6.0)]
    posi = V.VelkarisDetectorInfoPosiInfo()
    posi.AddPosi(2, 1, [1.0])
    assert list(posi.PutDetIdList()) == [2]
    assert posi.DelPosi(9, True) is True
    bank = V.VelkarisDetectorInfoBankInfo()
    bank.AddBank(0, "front", "1, 3-5,,7")
    assert list(bank.PutBank(0)) == ["front", "1", "3-5", "7"]
    assert bank.DelBank(3) is False


def test_lent_records_and_tables_keep_the_editor_alive():
    ed = V.DetectorInfoEditorNodrik(SAMPLE)
    posi, inst, table, tag = ed.PosiInfo, ed.InstInfo, ed.PutTfp(), ed.TAG
    tubes = ed.detPositionInfoVect
    del ed
    gc.collect()
    assert list(posi.PutDetIdList()) == [0, 3]
    assert inst.L1 == 18000.0
    assert [tuple(r) for r in table] == [(0.0, 0.0), (0.0, 0.0), (1.5, 2.5)]
    assert tag.DINFO == "/detectorInfo"
    assert len(tubes) == 4
    fresh = V.DetectorInfoEditorBase()
    assert fresh.InstInfo is None and fresh.PutTfp() is None
    with pytest.raises(AttributeError):
        fresh.InstInfo = inst


def test_tube_geometry_from_python(capfd):
    ed = V.DetectorInfoEditorNodrik(SAMPLE)
    assert tuple(ed.CalcPsdPixelPosition(0, 500, 1000)) == (4000.0, 0.0, 0.0, 25.4, 25.4, 25.4)
    assert ed.CalcPsdPixelSolidAngle(0, 500, 1000) == pytest.approx(25.4 / 4000.0 ** 2, rel=1e-12)
    assert tuple(ed.CalcPsdPixelPosition(3, 0, 4)) == ()
    assert lines(capfd) == ["ERROR : DetectorInfoEditorNodrik::Invalid detId (3)"]
    assert ed.SetInfoAsReader() is True
    ed.ClearReader(4)
    assert ed.CalcPsdPixelSolidAngle(0, 0, 4) == 0.0
    assert lines(capfd) == ["ERROR : DetectorInfoEditorNodrik::CalcPsdSolidAngle >> not SetInfoAsReader "]


def test_area_detector_positions_come_back_as_tuples(capfd):
    ed = V.DetectorInfoEditorReadout2d(SAMPLE)
    assert ed._Status is True
    pos = ed.CalcReadout2dPixelPosition(3, 2, 2)
    assert pos == [(-50.0, -50.0, 4000.0), (50.0, -50.0, 4000.0), (-50.0, 50.0, 4000.0), (50.0, 50.0, 4000.0)]
    omega = ed.CalcReadout2dPixelSolidAngle(3, 2, 2, pos + [(50.0, 50.0, -4000.0)])
    r = math.sqrt(50.0 ** 2 * 2 + 4000.0 ** 2)
    assert omega == pytest.approx([10000.0 * 4000.0 / r ** 3] * 5, rel=1e-12)
    assert ed.CalcReadout2dPixelPosition(3, 0, 2) == []
    assert ed.CalcReadout2dPixelPosition(0, 2, 2) == []
    assert ed.CalcReadout2dPixelSolidAngle(3, 1, 1, [(1.0, 2.0)]) == []
    assert lines(capfd) == [
        "ERROR : DetectorInfoEditorReadout2d::Invalid detId (0)",
        "ERROR : DetectorInfoEditorReadout2d::CalcReadout2dSolidAngle >> positions must be a list of (x, y, z)",
    ]


ENVIRON = """<?xml version="1.0"?>
<environ><analysis><instcode>XUR</instcode><originwiringfile>w_org.xml</originwiringfile>
<positioningfile>d_org.xml</positioningfile><infofilehistory>
<period startrun="1" endrun="99"><wiringinfo>w_a.xml</wiringinfo><detectorinfo>d_a.xml</detectorinfo></period>
<period startrun="100" endrun="199"><params mode="0"><wiringinfo>w_b0.xml</wiringinfo><detectorinfo>d_b0.xml</detectorinfo>
<maskinfo>m_b0.txt</maskinfo></params><params mode="1"><wiringinfo>w_b1.xml</wiringinfo>
<detectorinfo>d_b1.xml</detectorinfo></params></period>
</infofilehistory></analysis></environ>
"""


@pytest.fixture
def install(tmp_path, monkeypatch):
    base, user, data = tmp_path / "base", tmp_path / "user", tmp_path / "data"
    (base / "XUR" / "ana" / "xml").mkdir(parents=True)
    (user / "ana" / "xml").mkdir(parents=True)
    (data / "XUR").mkdir(parents=True)
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(base))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XUR")
    monkeypatch.setenv("VELKARIS_USR_DIR", str(user))
    monkeypatch.setenv("VELKARIS_DATA_DIR", str(data))
    return base / "XUR" / "ana" / "xml"


def test_analysis_environment_reader_from_python(install, capfd):
    (install / "environ_ana.xml").write_text(ENVIRON)
    reader = V.VelkarisAnaEnvironReader("")
    assert reader._Status is True
    assert reader._InstCode == "XUR"
    assert list(reader.PutParamFiles(50)) == ["w_a.xml", "d_a.xml"]
    assert list(reader.PutParamFiles(150, 0)) == ["w_b0.xml", "d_b0.xml", "m_b0.txt"]
    assert list(reader.PutParamFiles(150, 1)) == ["w_b1.xml", "d_b1.xml"]
    assert list(reader.PutParamFiles(0, 5)) == ["w_b0.xml", "d_b0.xml", "m_b0.txt"]
    (install / "d_b1.xml").write_text("x")
    assert list(reader.PutParamFiles(150, 1, True)) == ["w_b1.xml", str(install / "d_b1.xml")]
    history = reader._FileHistory
    assert [tuple(p.Period) for p in history] == [(1, 99), (100, 199)]
    assert list(history[1].MaskInfoList) == ["m_b0.txt", ""]
    capfd.readouterr()
    # The run-number form falls back to the installed file, quietly when asked.
    by_run = V.VelkarisAnaEnvironReader(150, True)
    assert by_run._Status is True
    assert lines(capfd) == []
    assert by_run.Parse("<?xml version=\"1.0\"?><environ/>") is False
    assert lines(capfd) == ["ERROR : VelkarisAnaEnvironReader::Read >> analysis not found."]


def test_run_number_facades(install, tmp_path, monkeypatch, capfd):
    (install / "environ_ana.xml").write_text(ENVIRON)
    (install / "d_a.xml").write_text(SAMPLE)
    (install / "d_b0.xml").write_text(SAMPLE.replace("<L1>18000</L1>", "<L1>20000</L1>"))
    assert issubclass(V.VelkarisDetectorInfoEditorNodrik, V.VelkarisDetectInfoEditNodrik)
    assert issubclass(V.VelkarisDetectorInfoEditorBase, V.VelkarisDetectInfoEditBase)
    facade = V.VelkarisDetectorInfoEditorNodrik()
    capfd.readouterr()
    assert facade.PutInstL1() == 0.0
    assert lines(capfd) == ["ERROR : VelkarisDetectorInfoEditorTemplate::PutInstL1 >> Not ready "]
    assert facade.SetRunNo(50) is True
    assert facade.PutInstL1() == 18000.0
    assert list(facade.PutBankIdList()) == [0, 1]
    assert list(facade.PutBankInfo(1)) == ["area", "3"]
    assert facade.SetRunNo("150", "0") is True
    assert facade.PutInstL1() == 20000.0
    assert facade.SetRunNo(150, "d_a.xml") is True          # a file given directly
    assert facade.PutInstL1() == 18000.0
    assert facade.SetRunNoWithDetectorInfo("150", "-") is True
    assert facade.PutInstL1() == 20000.0
    assert facade.SetRunNoWithDetectorInfo("", "d_a.xml") is False
    assert facade.SetInstInfoL1(123.0) is True
    assert facade.SetInstInfoSamplePosition(1.0, 2.0, 3.0) is True
    editor = facade.PutDE()
    member = facade._DE
    del facade
    gc.collect()
    assert editor.PutInstL1() == 123.0 and member.PutInstL1() == 123.0
    assert list(editor.PutInstSamplePosition()) == [1.0, 2.0, 3.0]
    assert editor.PutInstTypicalL2() == 4000.0

    base = V.VelkarisDetectorInfoEditorBase(SAMPLE, True)
    assert base._CheckDEStatus("PutInstL1") is True
    text = base.MakeTempDetectorInfo()
    assert text == base.PutDE().OutXml(False)
    monkeypatch.setenv("VELKARIS_DEBUGMODE", "Y")
    path = base.MakeTempDetectorInfo()
    user_tmp = tmp_path / "user" / "ana" / "tmp"
    assert path.startswith(str(user_tmp) + "/detectorinfo_tmp_%d_" % os.getpid())
    assert oct(os.stat(path).st_mode & 0o777) == "0o600"
    assert ET.parse(path).getroot().get("inst") == "XUR"
