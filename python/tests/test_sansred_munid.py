"""MuNid runs converted from Python the way a scientist does it: records
written with numpy, a run folder and its analysis environment, and matrices
that must hold exactly the counts numpy finds in the same records."""
import numpy as np
import pytest

import KoltaCore as K
import KoltaSansred as S
import KoltaVelkaris as V
from sansredsynth import (channel_of_count, munid_module, munid_neutrons, munid_t0, tof_count, tof_of_count)

HEAD = '<?xml version="1.0" encoding="utf-8"?>'
RUN = 1234
# (daq, module, detId, X start, X size, Y start, Y size, head pixel)
DETS = [(0, 0, 0, 0, 4, 0, 3, 0), (0, 1, 1, 10, 3, 20, 2, 12)]
NPIX = 18


def wiring():
    mods = ""
    for daq, mod, det, xs, xn, ys, yn, head in DETS:
        mods += ('<module moduleNo="%d" detType="MUNID" n="1"><detector i="0" detId="%d" numAxis="2" '
                 'numPixel="%d" headPixelId="%d"><axis i="0" size="%d" label="x" start="%d"/>'
                 '<axis i="1" size="%d" label="y" start="%d"/></detector></module>'
                 % (mod, det, xn * yn, head, xn, xs, yn, ys))
    return HEAD + ('<wiringInfo inst="XUR" version="1.5" update="20250101000000"><pixelInfo>'
                   '<daq daqId="0">%s</daq></pixelInfo>'
                   '<tofBinInfo><tofBin patternId="0" offsetBin="0">0-17</tofBin></tofBinInfo>'
                   '<tofBinPatternList><tofBinPattern patternId="0" type="2">0,40000,10000</tofBinPattern>'
                   '</tofBinPatternList></wiringInfo>' % mods)


DETECTOR = HEAD + (
    '<detectorInfo inst="XUR" version="1.5" update="20250101000000">'
    '<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>'
    '<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo><positionInfo n="2">'
    '<position detId="0" i="0" numAxis="2">0,0,4000,400,0,0,0,300,0,200,150,100,100</position>'
    '<position detId="1" i="1" numAxis="2">1000,0,4000,300,0,0,0,200,0,150,100,100,100</position>'
    '</positionInfo><bankInfo n="1"><bank bankId="0" i="0" name="all">0-1</bank></bankInfo></detectorInfo>')


@pytest.fixture
def tree(tmp_path, monkeypatch):
    data = tmp_path / "data"
    (tmp_path / "base" / "XUR").mkdir(parents=True)
    (tmp_path / "user" / "ana" / "xml").mkdir(parents=True)
    data.mkdir()
    monkeypatch.setenv("VELKARIS_DATA_DIR", str(data))
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(tmp_path / "base"))
    monkeypatch.setenv("VELKARIS_INST_CODE", "XUR")
    monkeypatch.setenv("VELKARIS_USR_DIR", str(tmp_path / "user"))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    monkeypatch.setenv("VELKARIS_MULTH", "2")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    yield tmp_path
    V.VelkarisClearRunDataPathDict()


def write_run(root, seed=1):
    """Both modules of run 1234, each in two files; the truth by pixel and bin."""
    rng = np.random.default_rng(seed)
    folder = root / "data" / "XUR" / ("XUR%06d_20250101" % RUN)
    folder.mkdir(parents=True)
    counts = np.zeros((NPIX, 4))
    for daq, mod, det, xs, xn, ys, yn, head in DETS:
        recs, x, y, c = munid_module(rng, 30, 20, xn, yn, xs, ys, spill=2)
        tof = tof_of_count(c)
        inside = tof < 40000.0
        np.add.at(counts, (head + x[inside] * yn + y[inside], (tof[inside] // 10000).astype(int)), 1)
        raw = recs.tobytes()
        cut = (len(recs) // 2) * 16
        for seq, part in enumerate((raw[:cut], raw[cut:])):
            (folder / ("XUR%06d_%02d_%03d_%03d.edb" % (RUN, daq, mod, seq))).write_bytes(part)
    xml = root / "user" / "ana" / "xml"
    (xml / "wiring.xml").write_text(wiring())
    (xml / "detector.xml").write_text(DETECTOR)
    (xml / "environ_ana.xml").write_text(
        '<?xml version="1.0"?><environ><analysis><instcode>XUR</instcode><originwiringfile>wiring.xml'
        '</originwiringfile><positioningfile>detector.xml</positioningfile><infofilehistory>'
        '<period startrun="1" endrun="9999"><wiringinfo>wiring.xml</wiringinfo>'
        '<detectorinfo>detector.xml</detectorinfo></period></infofilehistory></analysis></environ>')
    return str(xml / "wiring.xml"), str(xml / "detector.xml"), counts


def matrix_counts(mat):
    counts = np.zeros((NPIX, 4))
    assert mat.PutSize() == 4 + 3
    for i in range(mat.PutSize()):
        for j in range(mat(i).PutSize()):
            ec = mat(i, j)
            counts[ec.PutHeaderPointer().PutInt4("PIXELID")] = ec.PutY()
    return counts


def test_records_decode_to_their_pixel_and_tof(tree):
    w, d, _ = write_run(tree)
    dec = S.MuNidEventDecoder()
    assert dec.SetParametersFromFiles(w, d) == 0
    c = int(tof_count(12345.0))
    rec = munid_neutrons([c], [11], [21]).tobytes()
    code, pixel, tof = dec.DecodeEventData(0, 1, rec, [0.0] * 3, 1)
    assert (code, pixel) == (1, 12 + 1 * 2 + 1)
    assert tof == pytest.approx(float(tof_of_count(c)), abs=0)
    # Outside every window: the TOF is written, the pixel is not.
    assert dec.DecodeEventData(0, 1, munid_neutrons([c], [9], [21]).tobytes(), [0.0] * 3, 1) == (0, 0, tof)
    assert dec.DecodeEventData(0, 1, bytes(16), [0.0] * 3, 1) == (0, 0, 0.0)
    assert dec.DecodeEventData(0, 0, munid_t0(5, 1, 0).tobytes(), [0.0] * 3, 1)[0] == 2
    with pytest.raises(TypeError):
        dec.DecodeEventData(0, 0, "not bytes", [0.0] * 3, 1)
    with pytest.raises(Exception):
        dec.DecodeEventData(9, 0, rec, [0.0] * 3, 1)
    # Lent members keep the decoder alive.
    wi = dec._wirInfo
    del dec
    assert wi.MaxPixelId == NPIX - 1
    assert channel_of_count(np.array([1999, 2000]))[1] == 1


def test_converter_counts_every_pixel_and_bin(tree):
    w, d, truth = write_run(tree)
    conv = S.EventDataConverterMuNid()
    assert conv.LoadParamFiles(w, d) != 0
    conv.SetHistAllocation(2)
    ecm = K.ElementContainerMatrix()
    assert conv.SetElementContainerMatrix(ecm, [RUN], "") == 0
    got = matrix_counts(ecm)
    np.testing.assert_array_equal(got, truth)
    assert truth.sum() > 300
    a = ecm(4)
    assert a.PutHeaderPointer().PutInt4("DETID") == 1 * 3 + 0
    ec = ecm(4, 1)
    h = ec.PutHeaderPointer()
    assert (h.PutInt4("XPOS"), h.PutInt4("YPOS"), h.PutString("Label")) == (0, 1, "Run1234(1,0,1)")
    assert list(h.PutDoubleVector("PixelPosition"))[2] == pytest.approx(4000.0)
    assert h.PutDouble("TotalCounts") == truth[13].sum()
    assert isinstance(conv.PutEventDecoder()._isSetFrameBoundary, bool)


def test_front_end_from_the_run_number(tree, capfd):
    _, _, truth = write_run(tree)
    f = S.GetMuNidHistogram()
    assert f.SetRunNo(RUN)
    assert f._WiringInfoEditor.SetDetParam() is True
    assert f._WiringInfoEditor._DetType == "MUNID"
    assert f.SetDetParam("MUNID") is True and f._DetType == "MUNID"
    assert f.LoadEventDataFiles("") is True
    conv = f.PutEventDataConverterMuNid()
    # Without case information the filter defines no case; case 1 is the whole run.
    assert conv is not None and len(f.PutListOfCases()) == 0
    ecm = K.ElementContainerMatrix()
    assert f.SetElementContainerMatrix(ecm, 1) is True
    np.testing.assert_array_equal(matrix_counts(ecm), truth)
    assert ecm(0, 0).PutHeaderPointer().CheckKey("PixelPolarAngle") == 1
    # The run form with the files given; a list or one int.
    f2 = S.GetMuNidHistogram()
    ecm2 = K.ElementContainerMatrix()
    w = str(tree / "user" / "ana" / "xml" / "wiring.xml")
    d = str(tree / "user" / "ana" / "xml" / "detector.xml")
    assert f2.SetElementContainerMatrix(ecm2, RUN, w, d, False, "") is True
    np.testing.assert_array_equal(matrix_counts(ecm2), truth)
    with pytest.raises(ValueError):
        f2.SetElementContainerMatrix(ecm2, "1234", w, d)


def test_refusals_before_a_load(tree, capfd):
    f = S.GetMuNidHistogram()
    ecm = K.ElementContainerMatrix()
    assert f.SetElementContainerMatrix(ecm, 1) is False
    assert len(f.PutListOfCases()) == 0
    assert f.PutEventDataConverterMuNid() is None
    w = S.SASWiringInfoEditorMuNid()
    assert w.SetDetParam() is False
    assert w._DetType == "PSD"
    assert isinstance(w, S.SASWiringInfoEditorMuNidTemp)
    assert issubclass(S.EventDataConverterMuNid, S.VelkarisEventDataConvMuNid)
    assert issubclass(S.GetMuNidHistogram, S.GetMuNidHistogramTemp)
    assert issubclass(S.SASDetectorInfoEditorMuNid, S.SASDetectorInfoEditorMuNidTemp)


def test_t0_tools_read_the_clock(tree):
    t = S.T0TreatToolsMuNid()
    rec = munid_t0(7, 100, 16384).tobytes()
    assert t.checkHeaderT0(rec) is True and t.checkHeaderClock(rec) is True
    assert t.decodePulseIdEvent(rec) == 7
    assert t.decodeInstClockEvent(rec) == pytest.approx(100.5)
