"""The run-number front ends from a script: a synthetic run with a trigger
network split into two cases, converted by run number and checked against
the run's events counted again with numpy."""
import gc

import numpy as np
import pytest

import KoltaCore as K
import KoltaVelkaris as V

import lockcheck
import synthrun
import synthtrig


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    r = synthrun.generate(str(tmp_path_factory.mktemp("frontend")), "tiny", seed=3, n_events=300_000,
                          n_pulses=60)
    case_info = synthtrig.add_trigger(r)
    counts, kickers = synthtrig.case_truth(r)
    return r, case_info, counts, kickers


@pytest.fixture
def env(run, monkeypatch):
    for k, v in run[0].env.items():
        monkeypatch.setenv(k, v)
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    yield run
    monkeypatch.undo()
    V.VelkarisCheckLogQuiet()


def loaded(case_info=None, threads=None):
    f = V.VelkarisGetNodrikHistogram()
    assert f.GetStatus()
    assert f.SetRunNo(1234)
    if case_info:
        assert f.SetCaseInfo(case_info)
    assert f.LoadEventDataFiles()
    return f


def pixel_counts(mat):
    return np.array([list(mat(d, k).PutY()) for d in range(mat.PutSize()) for k in range(mat(d).PutSize())])


@pytest.mark.parametrize("threads", ["1", "2"])
def test_two_trigger_cases_by_run_number(env, monkeypatch, threads):
    r, case_info, counts, kickers = env
    monkeypatch.setenv("VELKARIS_MULTH", threads)
    f = loaded(case_info)
    assert list(f.PutListOfCases()) == [1, 2]
    # The first pulse: no case until its trigger record at tick 1 starts case 1.
    conv = f.PutEventDataConverterNodrik()
    assert conv.DumpCaseTable(0, 0, False, True) == (2,)
    assert conv.DumpCaseTable(0, 1, False, False) == (1, 1)
    assert conv.DumpCaseTable(0, 0, True, False)[0] > r.config.n_pulses
    masked = set(r.summary["masked_pixel_ids"])
    total = 0
    for case in (1, 2):
        mat = K.ElementContainerMatrix()
        assert f.SetElementContainerMatrix(mat, case)
        got = pixel_counts(mat)
        assert np.array_equal(got, counts[case - 1]), "case %d" % case
        h = mat.PutHeaderPointer()
        assert h.PutInt4("CASEID") == case
        assert h.PutInt4("KICKERCOUNT") == kickers[case - 1]
        flags = [mat(d, k).PutHeaderPointer().PutInt4("MASKED")
                 for d in range(mat.PutSize()) for k in range(mat(d).PutSize())]
        assert {p for p, m in enumerate(flags) if m} == masked
        assert mat(0, 0).PutHeaderPointer().CheckKey("PixelPolarAngle") == 1
        total = total + got
    # Both cases hold every counted neutron of the run once.
    assert np.array_equal(total, r.load_truth()["counts"])


def test_the_script_name_and_the_overloads(env):
    r = env[0]
    assert V.VelkarisGetNodrikHist is V.VelkarisGetNodrikHistogram
    f = V.VelkarisGetNodrikHist()
    # SetRunNo by type and count.
    assert f.SetRunNo(1234) and f._RunNo == 1234
    assert f.SetRunNo("1234,1236") and list(f._RunNoList) == [1234, 1236]
    assert f.SetRunNo(1234, 0) and f._RunNoList == (1234,)
    assert f.SetRunNo(77, r.wiring_path, "-", "0") and f._RunNo == 77
    assert f.SetRunNo("78", "-", r.detector_path, "0") and f._RunNo == 78
    assert not f.SetRunNo(1000000)
    # SetTofShiftInfo in one text or by pattern id and texts.
    assert f.SetTofShiftInfo("1,1,2,3,4,5") and list(f._TofShiftParams) == [1, 2, 3, 4, 5]
    assert f.SetTofShiftInfo(0, "1,2", "0.5,0.7") and f._TofShiftPtnId == 0
    assert not f.SetTofShiftInfo(2)
    assert f._TofShiftPtnId == 0xFFFFFFFF
    assert f.SetTimeRange("600,1200") and (f._StartTime, f._EndTime) == (600.0, 1200.0)
    assert f.SetTimeRange() and f._StartTime == -1.0
    assert f.SetL1(17000.0) and f.SetSamplePosition(1.0, 2.0, 3.0)
    assert list(f._SamplePosition) == [1.0, 2.0, 3.0]
    assert f.PutL1() == pytest.approx(r.config.l1_m * 1000.0)


def test_lent_converters_keep_their_front_end(env):
    r = env[0]
    f = loaded()
    assert f.PutEventDataConverterNodrikWithPH() is None
    conv = f.PutEventDataConverterNodrik()
    editor = f._WiringInfoEditor
    del f
    gc.collect()
    # The front end lives on in what it lent.
    assert conv.PutNumOfCases() == 1
    assert editor._runNo == 1234
    mat = K.ElementContainerMatrix()
    assert conv.SetElementContainerMatrix(mat) == 0
    assert np.array_equal(pixel_counts(mat), r.load_truth()["counts"])


def test_one_call_road_takes_a_list_or_one_run(env):
    r = env[0]
    f = V.VelkarisGetNodrikHistogram()
    assert f.SetRunNo(1234)
    for runs in (1234, [1234]):
        mat = K.ElementContainerMatrix()
        assert f.SetElementContainerMatrix(mat, runs, r.wiring_path, r.detector_path, False, "")
        assert np.array_equal(pixel_counts(mat), r.load_truth()["counts"])
    with pytest.raises(ValueError):
        f.SetElementContainerMatrix(K.ElementContainerMatrix(), ["x"], r.wiring_path, r.detector_path)


def test_pulse_height_spectra_belong_to_the_script(env):
    r = env[0]
    f = V.VelkarisGetNodrikHistogram()
    assert f.SetRunNo(1234)
    assert f.SetDetParam("psd-ph")
    assert f.LoadEventDataFiles()
    mat = K.ElementContainerMatrix()
    assert f.SetElementContainerMatrix(mat, 1)
    conv = f.PutEventDataConverterNodrikWithPH()
    spectra = conv.PutPulseHeightAll(mat, 100)
    one = conv.PutPulseHeightOfDet(mat(3), 100)
    del conv, f
    gc.collect()
    assert spectra.PutSize() == mat.PutSize()
    # Every counted neutron of a tube is in its spectrum.
    truth = r.load_truth()["counts"]
    n = r.config.pixels_per_tube
    for d in (0, 3):
        assert sum(spectra(d).PutY()) == truth[d * n:(d + 1) * n].sum()
    assert list(one.PutY()) == list(spectra(3).PutY())
    assert one.PutHeaderPointer().PutString("Label") == "DetId=3"


def test_loading_lets_other_threads_run(env):
    f = V.VelkarisGetNodrikHistogram()
    assert f.SetRunNo(1234)
    loaded, seconds, inside = lockcheck.ticks_during(f.LoadEventDataFiles)
    assert loaded
    assert seconds > 0.01, "the call was too short to tell"
    assert inside > 100


def test_pulse_height_converters_from_a_script(env):
    r = env[0]
    truth = r.load_truth()["counts"]
    n = r.config.pixels_per_tube
    ph = V.VelkarisEventDataConverterNodrikWithPH()
    assert ph.LoadParamFiles(r.wiring_path, r.detector_path)
    ph.SetMaxOfChannels()
    # Without an argument: the allocation that makes the spectra.
    ph.SetHistAllocation()
    assert ph.LoadEventDataFiles([1234]) == 0
    spectra = [ph.PutPulseHeight(d) for d in range(r.config.n_tubes)]
    assert all(len(s) == 4096 for s in spectra)
    assert [sum(s) for s in spectra] == [int(truth[d * n:(d + 1) * n].sum()) for d in range(r.config.n_tubes)]

    dep = V.VelkarisEventDataConverterNodrikWithPHDep()
    assert dep.LoadParamFiles(r.wiring_path, r.detector_path)
    assert dep.SetPulseHeightRange(0, 4096, 1024)
    dep.SetHistAllocation()
    assert len(dep._gslHist) == 4 * r.config.n_pixels
    assert dep.LoadEventDataFiles(1234) == 0
    mat = K.ElementContainerMatrix()
    assert dep.SetElementContainerMatrix(mat) == 0
    assert mat.PutSize() == r.config.n_pixels
    # The ranges of a pixel hold its counts between them.
    for p in (0, 37, r.config.n_pixels - 1):
        got = np.sum([mat(p, k).PutY() for k in range(4)], axis=0)
        assert np.array_equal(got, truth[p]), p


def test_rpmt_front_end_is_bound_under_both_names(env, capfd):
    r = env[0]
    assert V.VelkarisGetRPMTHist is V.VelkarisGetRPMTHistogram
    f = V.VelkarisGetRPMTHist()
    assert isinstance(f, V.VelkarisGetHistogramTemplateBase)
    mat = K.ElementContainerMatrix()
    assert not f.SetElementContainerMatrix(mat)            # no run set: no description files
    # Runs as one number or a list; the tube instrument's files are no RPMT's.
    assert f.SetRunNo(1234) and list(f._RunNoList) == [1234]
    assert not f.SetElementContainerMatrix(mat, [1234], "absent_w.xml", "absent_d.xml", "")
    with pytest.raises(ValueError):
        f.SetElementContainerMatrix(mat, 1.5, r.wiring_path, r.detector_path)
    capfd.readouterr()
