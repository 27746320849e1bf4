"""A scientist's first run through the counting engine: a synthetic run with a
known truth is found, indexed and counted from Python by the Nodrik converter
instance, and every bin of every pixel's histogram equals the truth."""
import glob
import os

import numpy as np
import pytest

import KoltaVelkaris as V
import synthrun

LAYOUTS = {
    "tiny": dict(),
    # A TOF offset, five tubes a module, short sequence files, three boards.
    "odd": dict(tof_offset_us=12.5, tubes_per_module=5, pixels_per_tube=16, n_daq=3, modules_per_daq=1,
                n_events=6000, n_pulses=7, max_records_per_file=500, tof_delta_us=25.0),
}


@pytest.fixture
def quiet(monkeypatch):
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    yield
    monkeypatch.delenv("VELKARIS_LOG_QUIET")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()


def use_run(run, monkeypatch):
    for k, v in run.env.items():
        monkeypatch.setenv(k, v)
    monkeypatch.setenv("HOME", run.user_dir)


def modules_of(run):
    return [(int(k[:2]), int(k[3:])) for k in run.summary["modules"]]


def count(run, threads, modules=None):
    """Converts the run and returns (converter, counts[pixel, bin], bins[pixel])."""
    conv = V.VelkarisEventDataConvNodrik()
    assert conv.SetEventParams(run.wiring_path, run.detector_path)
    assert conv._instCode == run.config.inst_code
    conv.SetHistAllocation(threads)
    conv.SetDataPath("", "", run.config.run_number, modules=modules)
    assert conv._Status
    for daq, module in modules_of(run):
        conv.ReadEventData(daq, module)
        assert conv._Status, (daq, module)
    truth = run.load_truth()
    hist = conv._gslHist
    counts = np.array([hist[conv.PutHistId(int(p))].PutHistogram() for p in truth["pixel_ids"]])
    bins = np.array([hist[conv.PutHistId(int(p))].PutBin() for p in truth["pixel_ids"]])
    return conv, counts, bins


@pytest.mark.parametrize("layout", sorted(LAYOUTS))
@pytest.mark.parametrize("threads", [1, 2, 3])
def test_every_bin_of_every_pixel_is_the_truth(tmp_path, monkeypatch, quiet, layout, threads):
    run = synthrun.generate(str(tmp_path), "tiny", seed=11, **LAYOUTS[layout])
    use_run(run, monkeypatch)
    truth = run.load_truth()
    conv, counts, bins = count(run, threads)

    # Teams of more than two workers each get their own decoder slot.
    assert conv._NumOfMulTh == min(threads, len(os.sched_getaffinity(0)))
    assert conv.PutEventDecoder().PutNumOfThreadSlots() >= conv._NumOfMulTh
    h = conv._gslHist[0]
    assert h.PutHistPointer(conv._NumOfMulTh - 1) is not None and h.PutHistPointer(conv._NumOfMulTh) is None

    np.testing.assert_array_equal(bins, np.broadcast_to(truth["bin_edges"], bins.shape))
    np.testing.assert_array_equal(counts, truth["counts"])
    assert counts.sum() == run.summary["events_counted"] > 0

    # The index files were made beside the event files, one per module, and
    # the measurement period read from them.
    made = sorted(os.path.basename(p) for p in glob.glob(os.path.join(run.run_folder, "*.t0b")))
    assert made == ["%s_%s_000.t0b" % (run.config.run_name, k) for k in run.summary["modules"]]
    assert conv._MeasTimeList[:6] == (2025.0, 1.0, 1.0, 0.0, 0.0, 0.0)


def test_a_second_pass_finds_the_made_indexes_and_counts_the_same(tmp_path, monkeypatch, quiet):
    run = synthrun.generate(str(tmp_path), "tiny", seed=12)
    use_run(run, monkeypatch)
    _, first, _ = count(run, 2)
    stamps = {p: os.stat(p).st_mtime_ns for p in glob.glob(os.path.join(run.run_folder, "*.t0b"))}
    assert len(stamps) == len(run.summary["modules"])
    # The wiring's modules chosen by table this time; the indexes are taken, not remade.
    _, second, _ = count(run, 1, modules=modules_of(run))
    assert {p: os.stat(p).st_mtime_ns for p in glob.glob(os.path.join(run.run_folder, "*.t0b"))} == stamps
    np.testing.assert_array_equal(second, first)
    np.testing.assert_array_equal(second, run.load_truth()["counts"])


@pytest.mark.parametrize("mode", [0o555, 0o777], ids=["read-only", "everybody-writes"])
def test_indexes_go_to_the_private_temp_folder_when_the_run_folder_will_not_do(tmp_path, monkeypatch, quiet, mode):
    run = synthrun.generate(str(tmp_path), "tiny", seed=13)
    use_run(run, monkeypatch)
    os.chmod(run.run_folder, mode)
    try:
        if mode == 0o555 and os.access(run.run_folder, os.W_OK):
            pytest.skip("the run folder stays writable for this user")
        _, counts, _ = count(run, 2)
    finally:
        os.chmod(run.run_folder, 0o755)
    np.testing.assert_array_equal(counts, run.load_truth()["counts"])
    assert glob.glob(os.path.join(run.run_folder, "*.t0b")) == []
    tmp = os.path.join(run.user_dir, "ana", "tmp")
    assert sorted(os.listdir(tmp)) == ["%s_%s_000.t0b" % (run.config.run_name, k) for k in run.summary["modules"]]
    assert all(os.stat(os.path.join(tmp, f)).st_mode & 0o777 == 0o600 for f in os.listdir(tmp))
