"""A synthetic run converted the way a scientist does it: the Nodrik
converter reads the run's description files, loads the event files of the
run and fills an ElementContainerMatrix, which must equal the run's truth
file bin by bin."""
import os
import shutil
import time

import numpy as np
import pytest

import KoltaCore as K
import KoltaVelkaris as V
import lockcheck
import synthrun


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    return synthrun.generate(str(tmp_path_factory.mktemp("convert")), "tiny", seed=11)


@pytest.fixture
def run(made, monkeypatch, tmp_path):
    """The tiny run in a folder of this test (T0 index files the converter
    makes stay in it), with the environment pointing at it."""
    root = tmp_path / "run"
    shutil.copytree(made.root, root, symlinks=True)
    for k, v in made.env.items():
        monkeypatch.setenv(k, v.replace(made.root, str(root)))
    monkeypatch.setenv("HOME", str(root / "user"))
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    made.here = str(root)
    yield made
    V.VelkarisClearRunDataPathDict()


def converter(run, threads=2):
    c = V.VelkarisEventDataConverterNodrik()
    here = lambda p: p.replace(run.root, run.here)
    assert c.LoadParamFiles(here(run.wiring_path), here(run.detector_path)) is True
    c.SetHistAllocation(threads)
    return c


def as_truth(run, mat):
    """(counts, errors, axes) of the matrix in the truth's pixel order."""
    cfg = run.config
    n = cfg.pixels_per_tube
    counts = np.zeros((cfg.n_pixels, len(run.load_truth()["bin_edges"]) - 1))
    errors, axes = np.zeros_like(counts), []
    assert mat.PutSize() == cfg.n_tubes
    for d in range(mat.PutSize()):
        arr = mat(d)
        assert arr.PutHeaderPointer().PutInt4("DETID") == d
        assert arr.PutSize() == n
        for k in range(n):
            ec = mat(d, k)
            pid = ec.PutHeaderPointer().PutInt4("PIXELID")
            assert pid == d * n + k
            counts[pid] = ec.PutY()
            errors[pid] = ec.PutE()
            axes.append(np.array(ec.PutX()))
    return counts, errors, axes


@pytest.mark.parametrize("threads", [1, 3])
def test_converted_run_equals_its_truth_in_every_bin(run, threads):
    truth = run.load_truth()
    c = converter(run, threads)
    assert c.LoadEventDataFiles(run.config.run_number) == 0
    mat = K.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(mat) == 0

    counts, errors, axes = as_truth(run, mat)
    np.testing.assert_array_equal(counts, truth["counts"])
    np.testing.assert_array_equal(errors, np.sqrt(truth["counts"]))
    for x in axes:
        np.testing.assert_array_equal(x, truth["bin_edges"])
    assert counts.sum() == run.summary["events_counted"]

    s, n = run.summary, run.config.pixels_per_tube
    h = mat.PutHeaderPointer()
    assert h.PutString("RUNNUMBER") == str(run.config.run_number)
    assert h.PutString("INSTRUMENT") == "SYN"
    assert h.PutInt4("CASEID") == 1
    assert list(h.PutStringVector("DATAPROCESSED")) == ["E2H", "EVENTS TO TOF"]
    assert list(h.PutInt4Vector("BANKIDLIST")) == [b["id"] for b in s["banks"]]
    assert list(h.PutStringVector("BANKNAMELIST")) == [b["name"] for b in s["banks"]]
    assert h.PutDouble("L1") == run.config.l1_m * 1000.0
    # The measured period starts at the synthetic clock's first pulse.
    assert list(h.PutDoubleVector("MEASPERIOD"))[:6] == [2025.0, 1.0, 1.0, 0.0, 0.0, 0.0]
    for d in range(mat.PutSize()):
        assert mat(d).PutHeaderPointer().PutInt4("MASKED") == 0
        for k in range(n):
            eh = mat(d, k).PutHeaderPointer()
            pid = d * n + k
            assert eh.PutDouble("TotalCounts") == truth["counts"][pid].sum()
            assert eh.PutString("Label") == "Run%d(%d,%d)" % (run.config.run_number, d, k)
            np.testing.assert_allclose(eh.PutDoubleVector("PixelPosition"), truth["pixel_positions"][pid],
                                       atol=1e-6)


def test_runs_as_a_list_in_one_call_and_members_of_the_template(run):
    """SetElementContainerMatrix takes a list of runs; the template's members
    are reached on the converter itself."""
    truth = run.load_truth()
    c = converter(run)
    mat = K.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(mat, [run.config.run_number], "", "", 1) == 0
    counts, _, _ = as_truth(run, mat)
    np.testing.assert_array_equal(counts, truth["counts"])
    # Template members on the instance: histogram read-out, run list, decoder.
    pixel = int(np.argmax(truth["counts"].sum(axis=1)))
    assert list(c.PutHist(pixel, 1)) == truth["counts"][pixel].tolist()
    assert list(c._RunNumbers) == [run.config.run_number]
    assert c._NumOfMulTh == 2
    assert c.PutEventDecoder().PutNumOfInnerPixels() == run.config.n_pixels
    assert isinstance(c, V.VelkarisEventDataConvNodrik)
    # Loading the run again counts its events a second time.
    assert c.LoadEventDataFiles([run.config.run_number]) == 0
    assert list(c.PutHist(pixel, 1)) == (2 * truth["counts"][pixel]).tolist()


def test_a_module_without_event_files_is_masked_and_the_rest_converted(run):
    cfg, truth = run.config, run.load_truth()
    # Module 01_000 loses its event files.
    folder = run.run_folder.replace(run.root, run.here)
    for name in os.listdir(folder):
        if name.startswith(cfg.run_name + "_01_000_"):
            os.remove(os.path.join(folder, name))
    c = converter(run)
    mat = K.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(mat, cfg.run_number, "") == 0
    counts, _, _ = as_truth(run, mat)
    tubes = cfg.tubes_per_module
    lost = range(2 * tubes, 3 * tubes)          # DAQ 1, module 0
    for d in range(cfg.n_tubes):
        masked = mat(d).PutHeaderPointer().PutInt4("MASKED")
        pixels = slice(d * cfg.pixels_per_tube, (d + 1) * cfg.pixels_per_tube)
        if d in lost:
            assert masked == 1 and counts[pixels].sum() == 0
        else:
            assert masked == 0
            np.testing.assert_array_equal(counts[pixels], truth["counts"][pixels])


def test_no_run_gives_placeholder_counts_and_bad_run_lists_raise(run):
    c = converter(run)
    mat = K.ElementContainerMatrix()
    assert c.SetElementContainerMatrix(mat, 0, "") == 0
    nb = run.summary["num_bins"]
    assert list(mat(3, 2).PutY()) == [1.0] * nb
    assert mat(3, 2).PutHeaderPointer().PutDouble("TotalCounts") == nb
    with pytest.raises(ValueError):
        c.SetElementContainerMatrix(mat, [1234, -1], "")
    with pytest.raises(ValueError):
        c.LoadEventDataFiles(["1234"])
    assert c.LoadEventDataFiles([]) == 0
    # A case the converter has no histograms of.
    assert c.SetElementContainerMatrix(K.ElementContainerMatrix(), 2) == -4


def test_long_calls_let_other_python_threads_run(monkeypatch, tmp_path):
    """While loading and filling, the interpreter lock is free: a Python
    thread runs during the C++ calls (see lockcheck)."""
    big = synthrun.generate(str(tmp_path / "big"), "tiny", seed=5, n_events=400_000, n_pulses=400,
                             pixels_per_tube=200)
    for k, v in big.env.items():
        monkeypatch.setenv(k, v)
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    big.here = big.root
    c = converter(big, 1)
    try:
        with lockcheck.Ticker() as ticker:
            for name, call in (("LoadEventDataFiles", lambda: c.LoadEventDataFiles(big.config.run_number)),
                               ("SetElementContainerMatrix",
                                lambda: c.SetElementContainerMatrix(K.ElementContainerMatrix()))):
                seen = []
                for attempt in range(20):
                    result, inside = ticker.inside(call)
                    assert result == 0, name
                    seen.append(inside)
                    if inside > 0:
                        break
                assert seen[-1] > 0, (name, seen)
    finally:
        V.VelkarisClearRunDataPathDict()


def test_sample_converter_is_offered_under_both_names(capfd):
    s = V.VelkarisEventDataConverterSample()
    assert isinstance(s, V.VelkarisEventDataConvSample)
    assert s.SetEventParams("", "") is True
    assert s._EventSize == 8 and s._instCode == "XXX"
    s.AllocateGslHist(4, 2)
    assert len(s._gslHist) == 8
    capfd.readouterr()
