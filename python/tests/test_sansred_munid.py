"""MuNid runs converted from Python the way a scientist does it: records
written with numpy, a run folder and its analysis environment, and matrices
that must hold exactly the counts numpy finds in the same records."""
import math

import numpy as np
import pytest

import KoltaCore as K
import KoltaSansred as S
import KoltaVelkaris as V
import runtree
from sansredsynth import (channel_of_count, munid_module, munid_neutrons, munid_t0, tof_count, tof_of_count,
                          trigger_module)
from sansredsynth import write_trigger_run as write_trigger_run_files
import synthtrig

HEAD = '<?xml version="1.0" encoding="utf-8"?>'
RUN = 1234
# (daq, module, detId, X start, X size, Y start, Y size, head pixel)
DETS = [(0, 0, 0, 0, 4, 0, 3, 0), (0, 1, 1, 10, 3, 20, 2, 12)]
NPIX = 18


def wiring(tof=(0, 40000, 10000), trigger=False):
    """The two detectors binned by tof = (start, end, width) in us; with
    trigger, a trigger module of its own (DAQ 1, module 0)."""
    mods = ""
    for daq, mod, det, xs, xn, ys, yn, head in DETS:
        mods += ('<module moduleNo="%d" detType="MUNID" n="1"><detector i="0" detId="%d" numAxis="2" '
                 'numPixel="%d" headPixelId="%d"><axis i="0" size="%d" label="x" start="%d"/>'
                 '<axis i="1" size="%d" label="y" start="%d"/></detector></module>'
                 % (mod, det, xn * yn, head, xn, xs, yn, ys))
    trig = trigger_module(1) if trigger else ""
    return HEAD + ('<wiringInfo inst="XUR" version="1.5" update="20250101000000"><pixelInfo>'
                   '<daq daqId="0">%s</daq>%s</pixelInfo>'
                   '<tofBinInfo><tofBin patternId="0" offsetBin="0">0-17</tofBin></tofBinInfo>'
                   '<tofBinPatternList><tofBinPattern patternId="0" type="2">%d,%d,%d</tofBinPattern>'
                   '</tofBinPatternList></wiringInfo>' % (mods, trig, tof[0], tof[1], tof[2]))


DETECTOR = HEAD + (
    '<detectorInfo inst="XUR" version="1.5" update="20250101000000">'
    '<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>'
    '<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo><positionInfo n="2">'
    '<position detId="0" i="0" numAxis="2">0,0,4000,400,0,0,0,300,0,200,150,100,100</position>'
    '<position detId="1" i="1" numAxis="2">1000,0,4000,300,0,0,0,200,0,150,100,100,100</position>'
    '</positionInfo><bankInfo n="1"><bank bankId="0" i="0" name="all">0-1</bank></bankInfo></detectorInfo>')


@pytest.fixture
def tree(tmp_path, monkeypatch):
    yield from runtree.xur_tree(tmp_path, monkeypatch, ["ana/xml"])


def run_folder(root):
    folder = root / "data" / "XUR" / ("XUR%06d_20250101" % RUN)
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def write_module_files(folder, daq, mod, recs):
    """A module's records cut into two files."""
    raw = recs.tobytes()
    cut = (len(recs) // 2) * 16
    for seq, part in enumerate((raw[:cut], raw[cut:])):
        (folder / ("XUR%06d_%02d_%03d_%03d.edb" % (RUN, daq, mod, seq))).write_bytes(part)


def write_run(root, seed=1, tof=(0, 40000, 10000), per_frame=20):
    """Both modules of run 1234, each in two files; the truth by pixel and bin."""
    rng = np.random.default_rng(seed)
    folder = run_folder(root)
    nb = (tof[1] - tof[0]) // tof[2]
    counts = np.zeros((NPIX, nb))
    for daq, mod, det, xs, xn, ys, yn, head in DETS:
        recs, x, y, c = munid_module(rng, 30, per_frame, xn, yn, xs, ys, spill=2)
        t = tof_of_count(c)
        inside = (t >= tof[0]) & (t < tof[1])
        np.add.at(counts, (head + x[inside] * yn + y[inside], ((t[inside] - tof[0]) // tof[2]).astype(int)), 1)
        write_module_files(folder, daq, mod, recs)
    write_parameters(root, wiring(tof))
    xml = root / "user" / "ana" / "xml"
    return str(xml / "wiring.xml"), str(xml / "detector.xml"), counts


def write_parameters(root, wiring_text):
    xml = root / "user" / "ana" / "xml"
    (xml / "wiring.xml").write_text(wiring_text)
    (xml / "detector.xml").write_text(DETECTOR)
    (xml / "environ_ana.xml").write_text(
        '<?xml version="1.0"?><environ><analysis><instcode>XUR</instcode><originwiringfile>wiring.xml'
        '</originwiringfile><positioningfile>detector.xml</positioningfile><infofilehistory>'
        '<period startrun="1" endrun="9999"><wiringinfo>wiring.xml</wiringinfo>'
        '<detectorinfo>detector.xml</detectorinfo></period></infofilehistory></analysis></environ>')


def matrix_counts(mat, nb=4):
    counts = np.zeros((NPIX, nb))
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


C_LAMBDA = 0.003956034009741267  # Ang m / us
L1 = 18000.0  # mm, as the detector information says


def expected_iq(mat, counts, edges_tof, q_edges):
    """I(Q) of the converted run done with numpy: the truth's counts per
    pixel and bin, the pixels where the converter put them, the same
    wavelengths, Q and bins as the chain."""
    q_all, v_all, e_all = [], [], []
    width = np.diff(edges_tof)
    for i in range(mat.PutSize()):
        for j in range(mat(i).PutSize()):
            h = mat(i, j).PutHeaderPointer()
            p = np.array(h.PutDoubleVector("PixelPosition"))
            c = counts[h.PutInt4("PIXELID")]
            r = math.sqrt((p ** 2).sum())
            lam = C_LAMBDA * edges_tof / ((L1 + r) / 1000.0)
            q = (2 * math.pi / lam)[:, None] * (np.array([0.0, 0.0, 1.0]) - p / r)[None, :]
            qm = (q[1:] + q[:-1]) / 2
            q_all.append(np.sqrt((qm ** 2).sum(axis=1)))
            v_all.append(c / width)
            e_all.append(np.sqrt(c) / width)
    q, v, e = (np.concatenate(a) for a in (q_all, v_all, e_all))
    idx = np.searchsorted(q_edges, q, side="right") - 1
    ok = (idx >= 0) & (idx < q_edges.size - 1)
    nb = q_edges.size - 1
    n = np.bincount(idx[ok], minlength=nb)
    s = np.bincount(idx[ok], weights=v[ok], minlength=nb)
    s2 = np.bincount(idx[ok], weights=e[ok] ** 2, minlength=nb)
    return n, s, s2


def test_munid_run_reduces_to_iq_through_the_chain(tree, capfd):
    tof = (1000, 41000, 5000)
    _, _, truth = write_run(tree, seed=5, tof=tof, per_frame=80)
    f = S.GetMuNidHistogram()
    assert f.SetRunNo(RUN)
    assert f.LoadEventDataFiles("") is True
    ecm = K.ElementContainerMatrix()
    assert f.SetElementContainerMatrix(ecm, 1) is True
    np.testing.assert_array_equal(matrix_counts(ecm, 8), truth)
    # The bank lists the averages read: bank "all" holds both detectors.
    h = ecm.PutHeaderPointer()
    assert list(h.PutInt4Vector("BANKIDLIST")) == [0]
    assert list(h.PutStringVector("BANKNAMELIST")) == ["all"]
    assert list(h.PutInt4Vector("BANKSIZELIST")) == [2]
    assert [ecm(i).PutHeaderPointer().PutInt4("BANKID") for i in range(ecm.PutSize())] == [0] * 7

    assert S.CreateLambVector(ecm).Execute() is True
    S.ConvertToPoint(ecm).Execute()
    assert S.ConvertToQspace(ecm).Execute() is True
    sa = S.SectorAverageByAngle(ecm)
    sa.SetQRange(1, 0.01, 20.0, 0.1)
    capfd.readouterr()
    assert sa.Execute() is True
    assert "Bank_ID invalid" not in capfd.readouterr().out
    assert sa.PutNumOfIq() == 1
    iq = sa.PutIq(0)
    assert iq.PutHeaderPointer().PutString("BANKNAME") == "all"
    q_edges = np.array(iq.PutList("Qhist"))
    n, s, s2 = expected_iq(ecm, truth, np.arange(tof[0], tof[1] + 1, tof[2], dtype=float), q_edges)
    got_n = np.array(iq.PutList("CountN"))
    np.testing.assert_array_equal(got_n, n)
    # Every pixel's every bin landed in some Q bin.
    assert got_n.sum() == NPIX * 8
    full = n > 0
    I, E = np.array(iq.PutYList()), np.array(iq.PutEList())
    np.testing.assert_allclose(I[full], s[full] / n[full], rtol=1e-10)
    np.testing.assert_allclose(E[full], np.sqrt(s2[full]) / n[full], rtol=1e-10)
    np.testing.assert_array_equal(E[~full], -1.0)
    assert truth.sum() > 4000


# ---- cases from a trigger module ----
PID0 = 5000
CASES = np.array([synthtrig.blocks_of_three(p) for p in range(30)])


def write_trigger_run(root, seed=2):
    """Run 1234 with a trigger module: pulse p is case CASES[p] (three of
    case 1, three of case 2, ...). Returns the case-information file and the
    truth counts[case - 1, pixel, bin]."""
    rng = np.random.default_rng(seed)
    counts = np.zeros((2, NPIX, 4))
    modules = {}
    for daq, mod, det, xs, xn, ys, yn, head in DETS:
        pulses = modules[(daq, mod)] = []
        for f in range(len(CASES)):
            n = 15 + f % 7
            x, y = rng.integers(0, xn, n), rng.integers(0, yn, n)
            c = tof_count(rng.uniform(200.0, 39000.0, n))
            pulses.append((c, x + xs, y + ys))
            b = (tof_of_count(c) // 10000).astype(int)
            np.add.at(counts[CASES[f] - 1], (head + x * yn + y, b), 1)
    write_trigger_run_files(run_folder(root), "XUR%06d" % RUN, CASES, modules, trigger_daq=1, pid0=PID0, pieces=2)
    write_parameters(root, wiring(trigger=True))
    case_info = root / "user" / "ana" / "xml" / "cases.xml"
    case_info.write_text(synthtrig.CASE_INFO)
    return str(case_info), counts


@pytest.mark.parametrize("threads,pulse_check", [("1", True), ("2", True), ("2", False)])
def test_trigger_cases_through_the_front_end(tree, monkeypatch, threads, pulse_check):
    monkeypatch.setenv("VELKARIS_MULTH", threads)
    case_info, truth = write_trigger_run(tree)
    f = S.GetMuNidHistogram()
    assert f.SetRunNo(RUN)
    assert f.SetCaseInfo(case_info)
    f.SetFlagOfPulseIdCheck(pulse_check)
    assert f.LoadEventDataFiles("") is True
    assert list(f.PutListOfCases()) == [1, 2]
    for case in (1, 2):
        ecm = K.ElementContainerMatrix()
        assert f.SetElementContainerMatrix(ecm, case) is True
        np.testing.assert_array_equal(matrix_counts(ecm), truth[case - 1], err_msg="case %d" % case)
        assert ecm.PutHeaderPointer().PutInt4("CASEID") == case
    assert truth.sum() > 1000 and truth[0].sum() > 0 and truth[1].sum() > 0


def test_unreadable_case_file_is_still_refused(tree):
    write_trigger_run(tree)
    bad = tree / "user" / "ana" / "xml" / "broken.xml"
    bad.write_text("<caseInfo><filters n=")
    f = S.GetMuNidHistogram()
    assert f.SetRunNo(RUN)
    assert f.SetCaseInfo(str(bad))
    assert f.LoadEventDataFiles("") is False
    assert f.PutEventDataConverterMuNid() is None
