import gc
import re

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
