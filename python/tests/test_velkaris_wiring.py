import gc
import os
import re

import numpy as np
import pytest

import KoltaCore as K
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    monkeypatch.delenv("VELKARIS_DEBUGMODE", raising=False)
    monkeypatch.setenv("VELKARIS_INST_CODE", "SIK")
    V.VelkarisCheckLogQuiet()


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def two_detectors():
    """Board 0, module 0: detector 5 at position 0 and detector 3 at position 1."""
    ed = V.WiringInfoEditorBase()
    assert ed.SetPixelInfo(0, 0, 5, -1, 8, "PSD")
    assert ed.SetPixelInfo(0, 0, 3, -1, 8, "PSD")
    ed.MaxDetId = 5
    return ed


def test_constants_are_read_only_module_variables():
    assert V.cvar.WiringInfoTagDefineBase_WINFO == "/wiringInfo"
    assert V.cvar.WiringInfoTagDefineBase_WINFO_TOFTIMEDEPNDBACKGROUND_REGION == "region"
    assert V.WiringInfoTagDefineBase.WINFO_PIXELINFO_DAQ_MOD_AT_NUMBER_DET == "n"
    assert V.cvar.WiringInfoDefineNodrik_WINFO_PSDBININFO_BIN == "positionBin"
    assert V.cvar.VelkarisFrameBoundaryInfo_BOUNDARYTYPE_EI == "ei"
    assert V.cvar.WiringInfoEditorBase_KEY_READ_XML == "KEYREADXML"
    assert V.cvar.WiringInfoEditorBase_DUMP_ALL == -1
    assert V.cvar.WiringInfoEditorNodrik_PSD_LLD == "LLD"
    assert V.cvar.WiringInfoEditorNodrik_DUMP_PSDBININFO == 12
    for name in ("WiringInfoTagDefineBase_WINFO", "WiringInfoEditorBase_KEY_USE_DEF_MASK",
                 "WiringInfoEditorNodrik_PSD_A"):
        with pytest.raises(AttributeError):
            setattr(V.cvar, name, "x")
    # Under the same names in the module itself, as the header constants are.
    assert V.WiringInfoTagDefineBase_WINFO_PIXELINFO_DAQ_AT_ID == "daqId"
    assert V.WiringInfoDefineNodrik_WINFO_PSDPARAM == "psdParam"
    assert V.VelkarisFrameBoundaryInfo_BOUNDARYTYPE_TOF == "tof"
    assert V.WiringInfoEditorNodrik_PSD_HLD == "HLD"


def test_records_copy_deeply_and_lend_their_children():
    mod = V.VelkarisModInfo()
    mod.type = "PSD"
    mod.attributes = [("trigIndex", "5")]
    assert [tuple(a) for a in mod.attributes] == [("trigIndex", "5")]
    assert mod.DetList == []
    with pytest.raises(AttributeError):
        mod.DetList = []

    ed = two_detectors()
    det = ed.PutDetInfo(0, 0, 3)
    det.numPixel = 16
    assert ed.PutDetInfo(0, 0, 3).numPixel == 16
    ax = V.VelkarisDetAxisInfo()
    ax.label, ax.size, ax.start = "x", 8, 2
    det.multiAxes = [ax]
    assert [(a.label, a.size) for a in ed.PutDetInfo(0, 0, 3).multiAxes] == [("x", 8)]

    board = ed.PixelInfo[0]
    copy = V.VelkarisDaqInfo(board)
    copy.ModList[0].DetList[1].detId = 99
    assert board.ModList[0].DetList[1].detId == 3
    assert ed.DeleteDetector(5)
    assert board.ModList[0].DetList[0] is None

    # A lent record keeps its editor alive.
    del ed, board
    gc.collect()
    assert det.numPixel == 16

    pat = V.VelkarisTofBinPattern()
    assert pat.PatternVect == ()
    with pytest.raises(AttributeError):
        pat.PatternVect = (1.0,)


def test_frame_boundary_record(capfd):
    f = V.VelkarisFrameBoundaryInfo()
    assert f.SetParams(1, 20.0, "LAMBDA")
    assert (f.frameNo, f.boundaryValue, f.boundaryType) == (1, 20.0, "lambda")
    assert not f.SetParams(4, 1.0)
    assert lines(capfd) == ["ERROR : VelkarisFrameBoundaryInfo::SetParams >> invalid param (frameNo is invalid.) "]
    assert f.SetParams(0)
    assert (f.frameNo, f.boundaryType) == (0, "tof")


def test_reader_tables_of_the_two_detector_model():
    ed = two_detectors()
    assert ed.PixelConvTable is None
    assert ed.SetInfoAsReader()
    assert (ed.PutDetInfo(0, 0, 3).headPixelId, ed.PutDetInfo(0, 0, 5).headPixelId) == (0, 8)
    assert (ed.MaxPixelId, ed.NumOfInnerDet, ed.NumOfInnerPixel) == (15, 2, 16)
    assert ed.PixelInfoStore == [[[(0, 5, 8, 8), (1, 3, 0, 8)]]]
    table = ed.PixelConvTable
    assert len(table) == 17
    assert table[0] == (8, 8, 3)
    assert table[8] == (0, 0, 5)
    assert table[16] is None and table[-1] is None
    assert table[7:9] == [(15, 15, 3), (0, 0, 5)]
    with pytest.raises(IndexError):
        table[17]
    assert list(ed.PixelIdToInnerId) == list(range(8, 16)) + list(range(0, 8)) + [-1]
    assert list(ed.DetIdConvTable) == [(5, -1), (3, -1), None, (-1, 1), None, (-1, 0)]
    assert ed.TrigInfoStore is None
    assert ed.DetInfoList == [None, None, None, (0, 0, 1), None, (0, 0, 0)]

    ed.SetTofBinInfo(0)
    ed.SetTofBinInfo(4, 6, 1)
    assert ed.SetInfoAsReader()
    bins = ed.TofBinInfoList
    assert len(bins) == 16
    assert [bins[p] for p in (3, 4, 6, 7)] == [(0.0, 0.0), (1.0, 0.0), (1.0, 0.0), (0.0, 0.0)]

    # The view reads the editor it came from, which it keeps alive.
    del ed
    gc.collect()
    assert table[0] == (8, 8, 3)


def test_overloads_reach_their_own_forms(capfd):
    ed = V.WiringInfoEditorBase()
    assert ed.SetPixelInfo(1)
    assert ed.SetPixelInfo(1, 2)
    assert ed.SetPixelInfo(1, 2, 3, -1, 8, "PSD")
    assert ed.PutModuleList(1) == (2,)
    assert ed.PutDetectorList(1, 2) == (3,)

    assert ed.SetTofBinInfo(1, 2.5)
    assert ed.SetTofBinInfo(0, 99, 3)
    assert ed.SetTofBinInfo(7, 2.0, 1)
    assert ed.SetTofBinInfo([0, 12, 15, 16, 20, 0], 5)
    assert ed.SetTofBinInfo(K.VecUInt4([4, 5]), 9, 1.5, 0)
    got = [(b.patternId, b.offset, b.maskPtnId, b.conts) for b in ed.TofBinInfo if b is not None]
    assert got == [(1, 2.5, -1, "All"), (3, 0.0, -1, "0-99"), (7, 2.0, 1, "All"),
                   (5, 0.0, -1, "0-12,15-16,20"), (9, 1.5, 0, "4-5")]

    ed.IgnoredXml(True)
    assert ed.SetFrameInfo(2, 250.5)
    assert (ed.FrameBoundaryInfo.frameNo, ed.FrameBoundaryInfo.boundaryValue) == (2, 250.5)
    assert ed.SetFrameInfo("lambda:4.5")
    assert (ed.FrameBoundaryInfo.frameNo, ed.FrameBoundaryInfo.boundaryType) == (1, "lambda")
    assert ed.SetFrameInfo(3, 7.0, "tof")
    assert ed.FrameBoundaryInfo.frameNo == 3

    nod = V.WiringInfoEditorNodrik()
    for i in range(4):
        assert nod.SetPixelInfo(0, i, i, -1, 100, "PSD")
    assert nod.SetPsdParams(3, "A", 1.5)
    assert nod.SetPsdParams(2, 1, 2, 3, 4, 5)
    assert nod.PutPsdParams(3) == (1.5, 0.0, 0.0, 0.0, 0.0)
    assert nod.PutPsdParams(2) == (1.0, 2.0, 3.0, 4.0, 5.0)
    assert nod.SetPsdInfo(100, 0.01, 0.0, "All")
    assert nod.SetPsdInfo(0.02, 0.5, 3)
    assert nod.SetPsdInfo(0.03, 0.5)
    assert [(s.numPixel, s.deltaX, s.PutContsAsString()) for s in nod.PsdBinInfo] == [
        (100, 0.01, "ALL"), (100, 0.02, "3"), (100, 0.03, "ALL")]
    assert lines(capfd) == []


def test_list_forms_refuse_bad_lists(capfd):
    ed = V.WiringInfoEditorBase()
    assert ed.SetTofBinPattern(0, 2, [1000, 20000.0, 10])
    assert ed.TofBinPtnInfo[0].PatternVect == (1000.0, 20000.0, 10.0)
    assert ed.SetTofBinPattern(1, 2, (0, 100, 10))
    assert not ed.SetTofBinPattern(2, 2, [1, "x", 3])
    assert not ed.SetTofBinInfo([1, -2], 0)
    assert not ed.SetTofMaskPattern(0, [100, None])
    assert lines(capfd) == [
        "ERROR : WiringInfoEditorBase::SetTofBinPattern >> the values must be a list of numbers",
        "ERROR : WiringInfoEditorBase::SetTofBinInfo >> the values must be a list of non-negative integers",
        "ERROR : WiringInfoEditorBase::SetTofMaskPattern >> the values must be a list of numbers"]
    assert len(ed.TofBinPtnInfo) == 2
    assert ed.TofBinInfo == []

    assert ed.SetTofMaskPattern(3, [100, 200, 300, 400])
    assert [list(map(tuple, p.PatternVect)) for p in ed.TofMaskPtnInfo if p is not None] == [[(100.0, 200.0), (300.0, 400.0)]]
    assert ed.TofMaskPtnInfo[:3] == [None, None, None]

    for i in range(4):
        ed.SetPixelInfo(0, i, i, -1, 10, "PSD")
    assert ed.SetDetectorRange([0, 20], [(0, 1), [3, -1]], "PSD")
    assert [ed.PutDetInfo(0, i, i).isAlive for i in range(4)] == [True, True, False, True]
    assert ed.PutDetInfo(0, 3, 3).numPixel == 20
    assert not ed.SetDetectorRange([0], [(0, 1, 2)], "PSD")


def test_read_write_read(tmp_path, capfd):
    path = str(tmp_path / "wiring.xml")
    ed = V.WiringInfoEditorNodrik()
    for i in range(3):
        assert ed.SetPixelInfo(0, i // 2, i, -1, 64, "PSD")
    assert ed.SetTofBinPattern(0, 2, [1000, 20000, 10])
    assert ed.SetTofBinInfo(0)
    assert ed.SetTofMaskPattern(1, [100, 200])
    assert ed.SetFrameInfo(1, 4.5, "lambda")
    ed.TimeDependBackGroundRegion.TofRegion = (1000.0, 2000.0)
    assert ed.SetPsdParams(1, 0.5, 1.5, 2.5, 100, 3000)
    assert ed.SetPsdInfo(64, 0.02, 0.1, "0-2")
    assert ed.Write(path)
    capfd.readouterr()

    back = V.WiringInfoEditorNodrik(path)
    assert back._Status
    assert back._wiringFilePath == path
    assert back.InstCode == "SIK"
    assert back.DetInfoList == [(0, 0, 0), (0, 0, 1), (0, 1, 0)]
    pat = back.TofBinPtnInfo[0]
    assert (pat.type, pat.PatternVect) == (2, (1000.0, 20000.0, 10.0))
    assert [(b.patternId, b.conts) for b in back.TofBinInfo] == [(0, "All")]
    assert list(map(tuple, back.TofMaskPtnInfo[1].PatternVect)) == [(100.0, 200.0)]
    fb = back.FrameBoundaryInfo
    assert (fb.frameNo, fb.boundaryValue, fb.boundaryType) == (1, 4.5, "lambda")
    assert tuple(back.TimeDependBackGroundRegion.TofRegion) == (1000.0, 2000.0)
    assert back.PutTimeDependBackGroundList() == [(0.0, 1000.0, 2000.0)]
    assert back.PutPsdParams(1) == (0.5, 1.5, 2.5, 100.0, 3000.0)
    assert back.PsdParamsList == [None, (0.5, 1.5, 2.5, 100.0, 3000.0)]
    assert back.PsdBinInfoList == [(64.0, 0.02, 0.1), (64.0, 0.02, 0.1)]
    assert len(back.TofBinInfoList) == 192 and back.TofBinInfoList[191] == (0.0, 0.0)
    assert back.OutXml() == ed.OutXml()
    assert "\n    <pixelInfo>" in back.OutXml(True)

    again = V.WiringInfoEditorBase()
    assert again.Read(back.OutXml())
    assert again._wiringFilePath == ""
    assert [m.type for m in again.PixelInfo[0].ModList] == ["PSD", "PSD"]

    capfd.readouterr()
    bad = str(tmp_path / "missing" / "w.xml")
    assert not ed.Write(bad)
    assert lines(capfd) == ["ERROR : WiringInfoEditorBase::Write >> failed to write file = " + bad]
    assert not (tmp_path / "missing").exists()
    assert ed.Write(path)


def test_text_parameters(capfd):
    ed = V.WiringInfoEditorNodrik(
        '<?xml version="1.0" encoding="utf-8"?><wiringInfo inst="SIK"><pixelInfo><daq daqId="0">'
        '<module moduleNo="0" detType="PSD" n="2"><detector i="0" detId="0" numAxis="1" numPixel="128"/>'
        '<detector i="1" detId="1" numAxis="1" numPixel="128"/></module>'
        '<module moduleNo="1" detType="MON" n="1"><detector i="0" detId="2" numAxis="1" numPixel="1"/></module>'
        '</daq></pixelInfo></wiringInfo>')
    assert ed._Status and ed._isReadXml
    assert ed.SetConversionParameter("tof,0,40000,10")
    assert ed.SetDetParam("psd-ph[100:3000]")
    assert ed._detType == "PSD" and ed._withPH
    assert ed.SetDetRange("0:64")
    assert ed.PutDetInfo(0, 0, 0).numPixel == 64
    assert ed.SetMaskInfo("NoFile,100-200", 0)
    assert ed.SetTimeDependBackGroundInfo("1000-2000")
    capfd.readouterr()
    ed.Dump(V.WiringInfoEditorBase.DUMP_ALL)
    assert lines(capfd) == [
        "======== PixelInfo ========",
        "---- DAQ ID=0----",
        "DAQ ID=0(O), ModuleNo=0(O)",
        "           (O) [PSD] detId= 0, headPixelId=0, numPixels=64",
        "           (X) [PSD] detId= 1, headPixelId=128, numPixels=128",
        "DAQ ID=0(O), ModuleNo=1(X)",
        "           (X) [MON] detId= 2, headPixelId=256, numPixels=1",
        "",
        "==== TofBinPattern ====",
        "Pattern ID=0, Type=2",
        "0,40000,10,",
        "===== TofBinInfo ====",
        "===== FrameBoundaryInfo ====",
        "FrameNo = 0, boundary=0, type = tof",
        "======== PsdParams ========",
        "======== PsdBinInfo ========"]


# Board 0: two tubes; board 1: a gate that holds a detector; board 2: a gate,
# a gate named inside a longer text, and a lower-case name that is no gate.
READOUT = (
    '<?xml version="1.0" encoding="utf-8"?><wiringInfo inst="SIK" version="1.5" update="20240101">'
    '<pixelInfo><daq daqId="0">'
    '<module moduleNo="0" detType="PSD" n="1"><detector i="0" detId="0" numAxis="1" numPixel="8"/></module>'
    '<module moduleNo="1" detType="PSD" n="1"><detector i="0" detId="1" numAxis="1" numPixel="8"/></module></daq>'
    '<daq daqId="1"><module moduleNo="0" detType="READOUTGATE" n="1">'
    '<detector i="0" detId="9" numAxis="1" numPixel="1"/></module></daq>'
    '<daq daqId="2"><module moduleNo="5" detType="READOUTGATE"/>'
    '<module moduleNo="3" detType="xxREADOUTGATEyy" n="0"/><module moduleNo="7" detType="readoutgate"/></daq>'
    '</pixelInfo><tofBinInfo><tofBin patternId="0">All</tofBin></tofBinInfo>'
    '<tofBinPatternList><tofBinPattern patternId="0" type="2">0,40000,100</tofBinPattern></tofBinPatternList>'
    '</wiringInfo>')


def gates(ed):
    return [(g.DaqId, g.ModNo) for g in ed.ReadoutGateStore]


def test_readout_editor_lists_its_gates(tmp_path, capfd):
    assert V.cvar.WiringInfoEditorReadout_TYPEOFREADOUTGATE == "READOUTGATE"
    assert V.cvar.WiringInfoEditorReadout_DUMP_READOUTGATEINFO == 13
    with pytest.raises(AttributeError):
        V.cvar.WiringInfoEditorReadout_TYPEOFREADOUTGATE = "x"
    ed = V.WiringInfoEditorReadout(READOUT)
    assert ed._Status is True
    assert gates(ed) == [(1, 0), (2, 5), (2, 3)]
    assert list(ed._ignoreModuleType) == ["READOUTGATE"] * 3
    assert [ed.PixelInfo[d].ModList[m].type for d, m in gates(ed)] == ["READOUTGATE"] * 3
    # Only the tubes reach the reader tables.
    assert (ed.NumOfInnerDet, ed.NumOfInnerPixel) == (2, 16)
    assert ed.PixelInfoStore[1][0] is None
    # The records are lent: they keep the editor alive.
    first = ed.ReadoutGateStore[0]
    with pytest.raises(AttributeError):
        ed.ReadoutGateStore = []
    capfd.readouterr()
    ed.Dump(V.cvar.WiringInfoEditorReadout_DUMP_READOUTGATEINFO)
    assert lines(capfd) == ["======== ReadoutGateInfo ========", "DaqId=1", "ModuleNo=0", "DaqId=2", "ModuleNo=5",
                            "DaqId=2", "ModuleNo=3"]
    ed.Dump(1)
    assert "======== ReadoutGateInfo ========" not in lines(capfd)

    # Written and read back, the gates come back (in board and module order).
    path = str(tmp_path / "readout.xml")
    assert ed.Write(path) is True
    assert ed.Write(str(tmp_path / "no" / "such.xml")) is False
    back = V.WiringInfoEditorReadout()
    assert back.Read(path) is True and back.Read(path) is True
    assert gates(back) == [(1, 0), (2, 3), (2, 5)] * 2
    back.Clear(9)
    assert gates(back) == [] and back.PixelInfo[2] is not None
    assert "READOUTGATE" in back.OutXml() and "\n" not in back.OutXml().split("?>", 1)[1].strip()

    del ed
    gc.collect()
    assert (first.DaqId, first.ModNo) == (1, 0)
    gate = V.VelkarisReadoutGateInfo()
    assert (gate.DaqId, gate.ModNo) == (-1, -1)
    gate.DaqId = 4
    assert V.VelkarisReadoutGateInfo(gate).DaqId == 4


def tube_wiring(n):
    return ('<?xml version="1.0" encoding="utf-8"?><wiringInfo inst="XUR" version="1.5" update="20240101">'
            '<pixelInfo><daq daqId="0"><module moduleNo="0" detType="PSD" n="1">'
            '<detector i="0" detId="0" numAxis="1" numPixel="%d"/></module></daq></pixelInfo>'
            '<tofBinInfo><tofBin patternId="0">All</tofBin></tofBinInfo><tofBinPatternList>'
            '<tofBinPattern patternId="0" type="2">0,40000,100</tofBinPattern></tofBinPatternList>'
            '<frameInfo frameNo="2" boundary="30000.000000" type="tof"/></wiringInfo>' % n)


@pytest.fixture
def installation(tmp_path, monkeypatch):
    """Runs 1-1999: w_a.xml (8 pixels); 2000-2999: w_b.xml (16) in mode 0,
    w_c.xml (32) with mask_c.xml in mode 1; nothing later."""
    xml = tmp_path / "base" / "XUR" / "ana" / "xml"
    xml.mkdir(parents=True)
    (tmp_path / "user").mkdir()
    (tmp_path / "data" / "XUR").mkdir(parents=True)
    for k, v in (("VELKARIS_BASE_DIR", tmp_path / "base"), ("VELKARIS_USR_DIR", tmp_path / "user"),
                 ("VELKARIS_DATA_DIR", tmp_path / "data")):
        monkeypatch.setenv(k, str(v))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XUR")
    for name, n in (("w_a.xml", 8), ("w_b.xml", 16), ("w_c.xml", 32)):
        (xml / name).write_text(tube_wiring(n))
    (xml / "mask_c.xml").write_text('<?xml version="1.0"?><mask/>')
    (xml / "environ_ana.xml").write_text(
        '<?xml version="1.0"?><environ><analysis><instcode>XUR</instcode><originwiringfile>w_a.xml'
        '</originwiringfile><positioningfile>d.xml</positioningfile><infofilehistory>'
        '<period startrun="1" endrun="1999"><wiringinfo>w_a.xml</wiringinfo><detectorinfo>d.xml</detectorinfo>'
        '</period><period startrun="2000" endrun="2999"><params mode="0"><wiringinfo>w_b.xml</wiringinfo>'
        '<detectorinfo>d.xml</detectorinfo></params><params mode="1"><wiringinfo>w_c.xml</wiringinfo>'
        '<detectorinfo>d.xml</detectorinfo><maskinfo>mask_c.xml</maskinfo></params></period>'
        '</infofilehistory></analysis></environ>')
    V.VelkarisClearRunDataPathDict()
    yield xml
    V.VelkarisClearRunDataPathDict()


def test_wiring_facades_choose_files_by_run(installation, capfd):
    xml = installation
    assert issubclass(V.VelkarisWiringInfoEditorBase, V.VelkarisWiringInfoEditBase)
    assert issubclass(V.VelkarisWiringInfoEditorNodrik, V.VelkarisWiringInfoEditNodrik)
    f = V.VelkarisWiringInfoEditorNodrik()
    assert (f._Status, f._withPH, f._DetType, f._runNo, tuple(f._runNos)) == (False, False, "PSD", 0, ())
    assert f._MessageTag == "VelkarisWiringInfoEditorNodrik::"
    assert f.PutWE() is None and f.PutNumOfPixelForDet() == 0 and f.PutMaskPtnId() == -1
    capfd.readouterr()
    assert f.SetDetParam() is False
    assert f.SetFrameInfo() is False
    assert V.VelkarisWiringInfoEditNodrik.SetDetParam(f) is False
    assert lines(capfd) == ["ERROR : VelkarisWiringInfoEditorNodrik::SetDetParam >> SetRunNo must be done at first.",
                            "ERROR : VelkarisWiringInfoEditorTemplate<T1>::SetFrameInfo >> SetRunNo must be done at first.",
                            "ERROR : VelkarisWiringInfoEditorTemplate<T1>::SetDetParam >> SetRunNo must be done at first."]

    # Every form of SetRunNo: (run, mode), run text with ranges, a file given
    # directly, "-" for the look-up.
    cases = [((2500, 1), 32, [2500]), (("1000-1002",), 8, [1000, 1001, 1002]), (("2500", "0"), 16, [2500]),
             ((7, "w_c.xml"), 32, [7]), ((2100, "-"), 16, [2100])]
    for args, pixels, runs in cases:
        assert f.SetRunNo(*args) is True, args
        assert (f.PutNumOfPixelForDet(), list(f._runNos), f._runNo) == (pixels, runs, runs[0]), args
    assert f._maskInfoPath == str(xml / "mask_c.xml")
    assert f.SetRunNoWithWiringInfo("1234, 1240-1242", "w_a.xml") is True
    assert (list(f._runNos), f.PutNumOfPixelForDet(), f.PutWiringInfoPath()) == \
        ([1234, 1240, 1241, 1242], 8, str(xml / "w_a.xml"))
    capfd.readouterr()
    assert f.SetRunNoWithWiringInfo("ALL", "w_b.xml") is False
    assert f.SetRunNo(5000) is False                       # a run in no period
    assert lines(capfd)[-2:] == [
        "ERROR : VelkarisWiringInfoEditorTemplate<T1>::SetRunNo >> given runNo is invalid (params=ALL)",
        "ERROR : VelkarisWiringInfoEditorTemplate<T1>::SetRunNo >> no wiring information for run 5000 in the "
        "analysis environment"]
    assert f.PutNumOfPixelForDet() == 0 and f.MakeTempWiringInfo() == ""


def test_wiring_facade_settings_and_handed_out_information(installation, tmp_path, monkeypatch, capfd):
    f = V.VelkarisWiringInfoEditorNodrik()
    assert f.SetRunNo(100) is True
    editor = f.PutWE()
    assert editor.PutNumOfPixelForDet(0) == 8
    assert f.SetConversionParameter("tof,0,40000,10", 2) is True and f.PutTofBinPtnId() == 2
    assert f.SetDetParam("psd") is True and f.SetDetRange("All:4") is True and f.PutNumOfPixelForDet(0) == 4
    assert f.SetDetParam("psd-ph[10:200],mon") is True
    assert (f._withPH, f._DetType) == (True, "PSD,MON")
    assert f.SetDetParam("rpmt") is False and (f._withPH, f._DetType) == (True, "PSD,MON")
    assert f.SetFrameInfo("lambda,3.5") is True
    fb = editor.FrameBoundaryInfo
    assert (fb.frameNo, fb.boundaryValue, fb.boundaryType) == (1, 3.5, "lambda")
    assert f.SetTimeDependBackGroundInfo("100-200") is True
    assert f.SetMaskInfo("NoFile,100-200", 3) is True and f.PutMaskPtnId() == 3
    capfd.readouterr()
    assert f.SetMaskInfo("absent.xml", 4) is False and f.PutMaskPtnId() == 3
    assert lines(capfd)[-1] == "ERROR : VelkarisWiringInfoEditorTemplate<T1>::SetMaskParam >> mask file is not " \
                               "found (absent.xml)"

    # Text outside debug mode; the bin assignment is the chosen pattern's.
    text = f.MakeTempWiringInfo()
    assert text.startswith("<?xml") and text == editor.OutXml(False)
    assert [(b.patternId, b.offset, b.maskPtnId) for b in editor.TofBinInfo] == [(2, 0.0, 3)]
    back = V.WiringInfoEditorNodrik(text)
    assert back._Status is True and back.PutNumOfPixelForDet(0) == 4

    # A file when asked (or in debug mode): private, exclusive, in ana/tmp.
    path = f.MakeTempWiringInfo("", True)
    assert path.startswith(str(tmp_path / "user" / "ana" / "tmp" / ("wiringinfo_tmp_%d_" % os.getpid())))
    assert oct(os.stat(path).st_mode & 0o777) == "0o600"
    assert oct(os.stat(os.path.dirname(path)).st_mode & 0o777) == "0o700"
    assert V.WiringInfoEditorNodrik(path).PutNumOfPixelForDet(0) == 4
    monkeypatch.setenv("VELKARIS_DEBUGMODE", "Y")
    (tmp_path / "out").mkdir()
    other = f.MakeTempWiringInfo(str(tmp_path / "out"))
    assert os.path.dirname(other) == str(tmp_path / "out") and open(other).read() == open(path).read()

    # The lent editor follows the facade's look-ups and outlives the facade.
    assert f.SetRunNo(2500, 1) is True
    assert editor.PutNumOfPixelForDet(0) == 32
    del f
    gc.collect()
    assert editor.PutNumOfPixelForDet(0) == 32 and editor._Status is True


def test_facades_prepare_a_synthetic_run(tmp_path, monkeypatch, capfd):
    """A scientist's road: wiring and detector information of run 1234 by its
    number, handed over as text that reads back to the run's truth."""
    import synthrun
    run = synthrun.generate(str(tmp_path / "run"), "tiny", seed=3)
    for k, v in run.env.items():
        monkeypatch.setenv(k, v)
    V.VelkarisClearRunDataPathDict()
    try:
        cfg, truth, n = run.config, run.load_truth(), run.config.pixels_per_tube
        wf = V.VelkarisWiringInfoEditorNodrik()
        assert wf.SetRunNo(cfg.run_number) is True
        # The run's own copies (params/Velkaris of its folder) come first.
        assert wf.PutWiringInfoPath() == os.path.join(run.run_param_dir, os.path.basename(run.wiring_path))
        assert wf._maskInfoPath == os.path.join(run.run_param_dir, os.path.basename(run.mask_path))
        assert wf.SetConversionParameter("tof,%f,%f,%f" % tuple(run.summary["tof_binning"])) is True
        assert wf.SetDetParam("psd") is True
        wiring = V.WiringInfoEditorNodrik(wf.MakeTempWiringInfo())
        assert (wiring.NumOfInnerDet, wiring.NumOfInnerPixel) == (cfg.n_tubes, cfg.n_pixels)
        pattern = wiring.TofBinPtnInfo[0]
        edges = wiring.PutConversionDictionary().PutTofBin(0, pattern.type, pattern.PatternVect)
        np.testing.assert_allclose(list(edges), truth["bin_edges"] - cfg.tof_offset_us, atol=1e-9)

        df = V.VelkarisDetectorInfoEditorNodrik()
        assert df.SetRunNo(cfg.run_number) is True
        assert df.PutInstL1() == cfg.l1_m * 1000.0
        assert list(df.PutBankIdList()) == [b["id"] for b in run.summary["banks"]]
        detector = V.DetectorInfoEditorNodrik(df.MakeTempDetectorInfo(), True)
        pos = np.array([list(detector.CalcPsdPixelPosition(d, k, n))[:3]
                        for d in range(cfg.n_tubes) for k in range(n)])
        np.testing.assert_allclose(pos, truth["pixel_positions"], atol=1e-6)
        # Vertical tubes: width x pixel length x cos / L2^2, the truth's weights.
        omega = np.array([detector.CalcPsdPixelSolidAngle(d, k, n) for d in range(cfg.n_tubes) for k in range(n)])
        area = cfg.tube_width_mm * cfg.tube_length_mm / n
        horiz = np.hypot(pos[:, 0], pos[:, 2])
        np.testing.assert_allclose(omega, area * horiz / np.linalg.norm(pos, axis=1) ** 3, rtol=1e-12)
    finally:
        V.VelkarisClearRunDataPathDict()
    assert "ERROR" not in capfd.readouterr().out
