"""A sample turned while one run was measured: each trigger case of the run
is one angle step. The whole run goes into the in-memory matrix in one call,
its cases reduced side by side, and every record must equal what a script
gets by reducing the cases one after the other with the same steps."""
import os

import numpy as np
import pytest

import KoltaCore as K
import KoltaVelkaris as V
import KoltaYXA as Y
import synthrun
import synthtrig
from controt_steps import reduce_case

HERE = os.path.dirname(os.path.abspath(__file__))
TUBES = os.path.join(HERE, "..", "..", "facility", "efficiency", "tests", "data", "DetectorInfo_tubes.xml")
BUILD = os.path.dirname(os.path.dirname(os.path.abspath(Y.__file__)))
# Energy-transfer binning straight from the events: Ei, hw from, to, step.
HW = (45.0, -10.0, 30.0, 1.0)
VIEW = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
LATTICE = [4.0, 4.0, 5.0, 90.0, 90.0, 90.0]
VECTORS = ("Energy", "Intensity", "Error", "Vx", "Vy", "Vz", "Vw", "PolarAngles", "PolarAnglesW", "AzimAngles",
           "AzimAnglesW", "L2", "EFs")


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    root = tmp_path_factory.mktemp("controt")
    run = synthrun.generate(str(root), "tiny", seed=5)
    case_info = synthtrig.add_trigger(run)
    synthtrig.energy_binning(run, *HW)
    effi = str(root / "effi.dat")
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv("KOLTA_PATH", BUILD)
        assert Y.YxaDetectorEfficiencyCorrection(TUBES, "PSD3He10atm").MakeApproximateData(
            effi, 5.0, 100.0, 190, 0.0, 90.0, 90)
    return run, case_info, effi


@pytest.fixture
def run(made, monkeypatch):
    r, case_info, effi = made
    for k, v in r.env.items():
        monkeypatch.setenv(k, v)
    monkeypatch.setenv("HOME", r.user_dir)
    monkeypatch.setenv("KOLTA_PATH", BUILD)
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    monkeypatch.setenv("VELKARIS_MULTH", "2")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    r.case_info, r.effi = case_info, effi
    yield r
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()


@pytest.fixture
def front(run):
    f = V.VelkarisGetNodrikHistogram()
    assert f.SetRunNo(run.config.run_number) and f.SetCaseInfo(run.case_info) and f.LoadEventDataFiles()
    assert list(f.PutListOfCases()) == [1, 2]
    return f


def matrix():
    d4 = V.VelkarisD4Matrix2()
    assert d4.SetD4MatSampleInfo(LATTICE, [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [1.0, 15.0])
    return d4


def records(d4):
    out = []
    for i in range(d4.PutSize()):
        rec = d4.PutD4matPointer().PutPointer(i)
        h = rec.PutHeaderPointer()
        out.append((h.PutString("D4mat2Label"), h.DumpToString(),
                    {k: np.array(getattr(rec, k), np.float32) for k in VECTORS}))
    return out


def assert_same_records(got, want):
    assert len(got) == len(want)
    for (lg, hg, vg), (lw, hw, vw) in zip(got, want):
        assert lg == lw and hg == hw
        for k in VECTORS:
            np.testing.assert_array_equal(vg[k], vw[k], err_msg=k)


CASES, ANGLES = [1, 2, 1, 2], [0.0, 0.5, 1.0, 1.5]


@pytest.mark.parametrize("steps", [15, 5, 0])
def test_every_case_equals_the_step_by_step_road(run, front, steps):
    conv = front.PutEventDataConverterNodrik()
    kickers = [0.0, 7.0, 9.0]
    d4 = matrix()
    assert d4.ImportEcmsContRot(conv, CASES, ANGLES, kickers, run.mask_path, 0.0, 2.0, run.effi, steps) is True
    got = records(d4)
    assert [g[0] for g in got] == ["0000.000", "0000.500", "0001.000", "0001.500"]

    ref = matrix()
    ref.AllocateD4MatPseudoOnLine(len(ANGLES))
    for i, (c, a) in enumerate(zip(CASES, ANGLES)):
        mat = K.ElementContainerMatrix()
        assert conv.SetElementContainerMatrix(mat, c) == 0
        mat.PutHeaderPointer().OverWrite("KICKERCOUNT", kickers[c])
        reduce_case(mat, run.mask_path, run.effi, steps, 2.0)
        assert ref.ImportEcmStepByStep(mat, a, str(i + 1), False) == 0
    assert_same_records(got, records(ref))
    # Masked pixels are left out, the others keep every bin.
    masked = sum(1 for d in range(mat.PutSize()) for k in range(mat(d).PutSize())
                 if mat(d).PutHeaderPointer().PutInt4("MASKED") or mat(d, k).PutHeaderPointer().PutInt4("MASKED"))
    rec = d4.PutD4matPointer().PutPointer(0)
    assert 0 < masked < run.config.n_pixels
    assert rec.NumOfPixels == run.config.n_pixels - masked
    assert len(rec.Intensity) == rec.NumOfPixels * len(mat(0, 0).PutY())


def test_kicker_counts_and_the_kicker_normalisation(run, front):
    """Counts per pulse times the factor: the run's own pulse counts unless
    the caller gives one for the case."""
    conv = front.PutEventDataConverterNodrik()
    _, truth_kickers = synthtrig.case_truth(run)
    raw, norm = matrix(), matrix()
    assert raw.ImportEcmsContRot(conv, [1, 2], [0.0, 1.0], [0.0, 11.0], "", 0.0, 3.0, "", 0) is True
    assert norm.ImportEcmsContRot(conv, [1, 2], [0.0, 1.0], [0.0, 11.0], "", 0.0, 3.0, "", 1) is True
    for i, kick in enumerate((11.0, float(truth_kickers[1]))):
        r, n = raw.PutD4matPointer().PutPointer(i), norm.PutD4matPointer().PutPointer(i)
        assert r.PutHeaderPointer().PutDouble("KICKERCOUNT") == kick
        y = np.array(r.Intensity, np.float64)
        assert y.sum() > 0
        np.testing.assert_allclose(np.array(n.Intensity, np.float64), np.float32(y * 3.0 / kick), rtol=1e-6)


def test_no_efficiency_file_warns_once_per_case_and_imports(run, front, capfd, monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET")
    V.VelkarisCheckLogQuiet()
    d4 = matrix()
    capfd.readouterr()
    assert d4.ImportEcmsContRot(front.PutEventDataConverterNodrik(), CASES, ANGLES, [], "", 0.0, 1.0, "", 15)
    out = capfd.readouterr()
    text = out.out + out.err
    assert text.count("ImportEcmsContRot >> Detector Efficiency correction is not done.") == len(CASES)
    assert d4.PutSize() == 4 and all(len(d4.PutD4matPointer().PutPointer(i).Intensity) > 0 for i in range(4))


def test_refusals_change_nothing(run, front):
    conv = front.PutEventDataConverterNodrik()
    d4 = matrix()
    assert d4.ImportEcmsContRot(conv, [1, 2], [0.0, 1.0], [], "", 0.0, 1.0, "", 0)
    before = records(d4)
    assert d4.ImportEcmsContRot(conv, [1, 2], [0.0], [], "", 0.0, 1.0, "", 0) is False
    assert d4.ImportEcmsContRot(conv, (1, 2), [0.0, 1.0], [], "", 0.0, 1.0, "", 0) is False
    assert d4.ImportEcmsContRot(conv, K.VecUInt4([1]), K.VecDouble([0.0, 1.0]), K.VecDouble([]), "", 0.0, 1.0, "",
                                0) == -1
    assert_same_records(records(d4), before)


@pytest.fixture
def monitor(run, front):
    """The finished run followed by a monitor (the front end's load left the
    T0 index files the monitor reads)."""
    m = V.VelkarisEventDataMonitorNodrik()
    m.ParameterSet(run.wiring_path, run.detector_path, run.case_info, 2)
    assert m.isGoodStatus
    m.SetRunNumber(run.config.run_number)
    m.SetDataFolder(run.data_dir)
    m.AddAllDataModules()
    assert m.Update()
    return m


def monitor_reference(run, m, cases, angles, steps, slots):
    ref = matrix()
    assert ref.SetD4MatProjectionAxesInfo(VIEW)
    ref.AllocateD4MatPseudoOnLine(slots)
    conv = m.PutVelkarisEventDataConverterNodrik()
    for c, a in zip(cases, angles):
        mat = K.ElementContainerMatrix()
        assert conv.SetElementContainerMatrixForPseudOnLineMon(mat, c, 999999) == 0
        m.SetMeasTimeSliced(mat.PutHeaderPointer())
        m.SetKickers(mat.PutHeaderPointer(), c)
        reduce_case(mat, run.mask_path, run.effi, steps, 1.0)
        assert ref.ImportEcmContRot(mat, c, a, 15)
    return ref


def test_monitor_import_projects_each_case_into_its_slot(run, monitor):
    d4 = matrix()
    assert d4.ImportEcmsContRotPseudoOnLine(monitor, [1, 2], [0.0, 3.0], run.mask_path, 0.0, 1.0, run.effi,
                                            True, 4) == -1          # no view axes yet
    assert d4.PutSize() == 0
    assert d4.SetD4MatProjectionAxesInfo(VIEW)
    assert d4.ImportEcmsContRotPseudoOnLine(monitor, [2, 1], [3.0, 0.0], run.mask_path, 0.0, 1.0, run.effi,
                                            True, 4) == 0
    got = records(d4)
    assert [g[0] for g in got] == ["1", "2"]
    assert len(got[0][2]["Vx"]) > 0 and not got[0][2]["Energy"].any()
    assert_same_records(got, records(monitor_reference(run, monitor, [2, 1], [3.0, 0.0], 4, 2)))
    # The bin width is divided out once, whether the caller asks for it or not.
    twice = matrix()
    assert twice.SetD4MatProjectionAxesInfo(VIEW)
    assert twice.ImportEcmsContRotPseudoOnLine(monitor, [2, 1], [3.0, 0.0], run.mask_path, 0.0, 1.0, run.effi,
                                               True, 12) == 0
    for (_, hg, vg), (_, ht, vt) in zip(got, records(twice)):
        assert hg.count("NormByBinWidth") == 1 and ht.count("NormByBinWidth") == 1
        for k in VECTORS:
            np.testing.assert_array_equal(vt[k], vg[k], err_msg=k)


def test_monitor_import_without_refresh_replaces_only_its_cases(run, monitor):
    d4 = matrix()
    assert d4.SetD4MatProjectionAxesInfo(VIEW)
    assert d4.ImportEcmsContRotPseudoOnLine(monitor, [1, 2], [0.0, 3.0], "", 0.0, 1.0, "", True, 0) == 0
    first = records(d4)
    for bad in ([0], [3], [2, 2], [1, 2, 3]):
        assert d4.ImportEcmsContRotPseudoOnLine(monitor, bad, [0.0, 3.0, 6.0], "", 0.0, 1.0, "") == -1
    assert d4.ImportEcmsContRotPseudoOnLine(monitor, [1, 2], [0.0], "", 0.0, 1.0, "") == -1
    assert_same_records(records(d4), first)
    # Case 2 again at another angle: slot 1 changes, slot 0 stays.
    assert d4.ImportEcmsContRotPseudoOnLine(monitor, [2], [0.0, 20.0], "", 0.0, 1.0, "", False, 0) == 0
    again = records(d4)
    assert_same_records(again[:1], first[:1])
    assert not np.array_equal(again[1][2]["Vx"], first[1][2]["Vx"])
