"""A scientist follows a run while it is measured: the synthetic run is
written to a live data folder piece by piece (files cut inside frames, the
T0 index ahead of or behind its events), the Nodrik monitor is updated after
every piece, and its matrix grows to exactly the run's truth."""
import gc
import os

import numpy as np
import pytest

import KoltaCore as K
import KoltaVelkaris as V
import lockcheck
import synthrun


@pytest.fixture
def quiet(monkeypatch):
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()
    yield
    monkeypatch.delenv("VELKARIS_LOG_QUIET")
    V.VelkarisCheckLogQuiet()
    V.VelkarisClearRunDataPathDict()


class LiveRun:
    """The streams of a finished synthetic run, handed out to a live folder
    as an acquisition writes them: per module its event sequence files and
    one T0 index file, each grown to a fraction of its final size."""

    def __init__(self, run, live_root):
        self.run = run
        cfg = run.config
        self.folder = os.path.join(live_root, cfg.inst_code, os.path.basename(run.run_folder))
        os.makedirs(self.folder)
        self.data_dir = live_root
        self.per_file = cfg.max_records_per_file
        self.streams, self.indexes = {}, {}
        tools = V.T0TreatToolsNodrik()
        for key in run.summary["modules"]:
            files = sorted(p for p in run.event_files if os.path.basename(p).startswith(cfg.run_name + "_" + key))
            self.streams[key] = b"".join(open(p, "rb").read() for p in files)
            t0b = os.path.join(str(live_root), "index.t0b")
            assert tools.readOrgEvent(K.StringVector(files)) == 0
            assert tools.saveT0IndexEvent(t0b) == 0
            self.indexes[key] = open(t0b, "rb").read()
            os.remove(t0b)

    def grow(self, key, events, index):
        """Writes the first fractions `events` and `index` (records, cut anywhere)."""
        name = self.run.config.run_name + "_" + key
        data = self.streams[key]
        n = int(len(data) // 8 * events)
        for seq, lo in enumerate(range(0, max(n, 1), self.per_file)):
            hi = min(n, lo + self.per_file)
            with open(os.path.join(self.folder, "%s_%03d.edb" % (name, seq)), "wb") as f:
                f.write(data[lo * 8:hi * 8])
        t0 = self.indexes[key]
        with open(os.path.join(self.folder, name + "_000.t0b"), "wb") as f:
            f.write(t0[:int(len(t0) // 8 * index) * 8])


def matrix_counts(ecm):
    """counts[pixel id, bin] of a matrix the monitor filled, and its x axes."""
    counts, xs = {}, {}
    for i in range(ecm.PutSize()):
        arr = ecm.PutPointer(i)
        for j in range(arr.PutSize()):
            ec = arr.PutPointer(j)
            pid = ec.PutHeaderPointer().PutInt4("PIXELID")
            counts[pid] = np.array(ec.PutY())
            xs[pid] = np.array(ec.PutX())
    ids = sorted(counts)
    return np.array([counts[p] for p in ids]), np.array([xs[p] for p in ids]), ids


STEPS = [(0.12, 0.25), (0.31, 0.30), (0.45, 0.71), (0.77, 0.78), (1.0, 1.0)]


@pytest.fixture
def live(tmp_path, monkeypatch, quiet):
    run = synthrun.generate(str(tmp_path / "src"), preset="tiny", seed=3, max_records_per_file=1500)
    for k, v in run.env.items():
        monkeypatch.setenv(k, v)
    monkeypatch.setenv("HOME", run.user_dir)
    return LiveRun(run, str(tmp_path / "live"))


def start_monitor(live, cls=V.VelkarisEventDataMonitorNodrik):
    m = cls()
    m.ParameterSet(live.run.wiring_path, live.run.detector_path, "", 2)
    assert m.isGoodStatus
    m.SetRunNumber(live.run.config.run_number)
    m.SetDataFolder(live.data_dir)
    for key in live.streams:
        live.grow(key, *STEPS[0])
    m.AddAllDataModules()
    return m


@pytest.mark.parametrize("cls", [V.VelkarisEventDataMonitorNodrik, V.VelkarisEventDataMonNodrik],
                         ids=["monitor", "template"])
def test_matrix_grows_to_the_truth(live, cls):
    truth = live.run.load_truth()
    m = start_monitor(live, cls)
    assert len(m.PutDataModuleList()) == len(live.streams)
    before = np.zeros_like(truth["counts"], dtype=float)
    for step, (fe, ft) in enumerate(STEPS):
        for i, key in enumerate(sorted(live.streams)):
            # Modules a little apart from each other, as in a real acquisition.
            live.grow(key, min(1.0, fe + 0.01 * i) if fe < 1 else 1.0, ft)
        assert m.Update(), step
        ecm = K.ElementContainerMatrix()
        m.Output(ecm)
        assert m.isGoodStatus
        counts, xs, ids = matrix_counts(ecm)
        assert ids == list(truth["pixel_ids"])
        # Counts only grow, and never beyond the run's truth.
        assert np.all(counts >= before) and np.all(counts <= truth["counts"]), step
        before = counts
    np.testing.assert_array_equal(before, truth["counts"])
    np.testing.assert_allclose(xs[0], truth["bin_edges"])
    h = ecm.PutHeaderPointer()
    assert h.PutInt4("KICKERCOUNT") == 0  # no trigger cases: no frames sorted
    period = list(h.PutDoubleVector("MEASPERIOD"))
    assert len(period) == 14 and period[0] == 2025.0 and period[7] == 2025.0


def test_archive_spectrum_and_clear(live, tmp_path):
    m = start_monitor(live)
    for key in live.streams:
        live.grow(key, 1.0, 1.0)
    assert m.Update()
    ecm = K.ElementContainerMatrix()
    m.Output(ecm)
    counts, xs, _ = matrix_counts(ecm)
    assert counts.sum() == live.run.summary["events_counted"]

    # The archive holds the counted matrix, not placeholders.
    path = str(tmp_path / "monitor.bin")
    m.Output(path)
    assert m.isGoodStatus
    back = K.ElementContainerMatrix()
    K.ReadSerializationFileBinary(path).Load(back)
    np.testing.assert_array_equal(matrix_counts(back)[0], counts)

    # One pixel's spectrum carries the period and the kicker count.
    ec = K.ElementContainer()
    m.OutputEC(ec, 5)
    assert m.isGoodStatus
    np.testing.assert_array_equal(ec.PutY(), counts[5])
    assert len(ec.PutHeaderPointer().PutDoubleVector("MEASPERIOD")) == 14
    m.OutputEC(K.ElementContainer(), 5, 7)
    assert not m.isGoodStatus

    # Clear: zero counts on the same bins; the next update goes on from
    # where the files were left (nothing new: no module grew).
    m.Clear()
    m.Output(path)
    back = K.ElementContainerMatrix()
    K.ReadSerializationFileBinary(path).Load(back)
    zero, zx, _ = matrix_counts(back)
    assert zero.sum() == 0 and np.array_equal(zx, xs)
    assert not m.Update()


def test_failures_are_reported_not_written(live, tmp_path, capfd, monkeypatch):
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "N")
    V.VelkarisCheckLogQuiet()
    m = V.VelkarisEventDataMonitorNodrik()
    path = str(tmp_path / "nothing.bin")
    m.Output(path)
    assert not m.isGoodStatus and not os.path.exists(path)
    m.ParameterSet("no-such-wiring.xml", "no-such-detector.xml")
    assert not m.isGoodStatus and m._EDC is None and m.PutNumOfCases() == 0
    assert not m.Update()
    out = capfd.readouterr().out
    assert "UpdateDataModules : _EDC=NULL" in out and "Update() >>> UpdateDataModules Fails" in out
    # Python's True is an int: each reaches its own form.
    m = start_monitor(live)
    m.Increment(True)          # every module: nothing new to read yet was read
    m.Increment(0)             # data-file set 0: there is none
    assert not m.isGoodStatus
    assert "Increment >> index is too large." in capfd.readouterr().out


def test_lent_converter_keeps_its_monitor(live):
    m = start_monitor(live)
    conv = m.PutEventDataConverter()
    same = m._EDC
    del m
    gc.collect()
    assert conv.PutNumOfCases() == 1 and same.PutNumOfCases() == 1
    assert conv._instCode == live.run.config.inst_code


def test_index_road_counts_each_frame_once(live):
    """The data-file sets of the base: one module's event file and its T0
    index grow; every frame is counted once, whatever the cuts."""
    key = sorted(live.streams)[0]
    data, t0 = live.streams[key], live.indexes[key]
    edb, t0b = os.path.join(live.folder, "set.edb"), os.path.join(live.folder, "set.t0b")
    m = V.VelkarisEventDataMonitorNodrik()
    m.ParameterSet(live.run.wiring_path, live.run.detector_path)
    m.AddDataFiles(t0b, edb, 0)
    assert len(m._leftT0IndexTable) == 1
    for fe, ft in STEPS:
        open(edb, "wb").write(data[:int(len(data) // 8 * fe) * 8])
        open(t0b, "wb").write(t0[:int(len(t0) // 8 * ft) * 8])
        m.Increment(0)
    ref = V.VelkarisEventDataConvNodrik()
    assert ref.SetEventParams(live.run.wiring_path, live.run.detector_path)
    ref.SetHistAllocation(2)
    tools = ref.PutCaseDecoder().PutT0TreatTools()
    positions = list(tools.putSlicedT0IndexEventPy(0, t0b))
    ref.PreIncrement(0, 0, data, positions)
    conv = m.PutEventDataConverter()
    truth = live.run.load_truth()
    total = 0.0
    for p in truth["pixel_ids"]:
        got = conv.PutHist(int(p))
        assert list(got) == list(ref.PutHist(int(p))), p
        total += sum(got)
    assert total > 0


@pytest.mark.parametrize("name,readout", [
    ("VelkarisEventDataMonitorNodrik", False), ("VelkarisEventDataMonNodrik", False),
    ("VelkarisEventDataMonitorMWPC", True), ("VelkarisEventDataMonMWPC", True),
    ("VelkarisEventDataMonitorRPMT", True), ("VelkarisEventDataMonRPMT", True)])
def test_both_name_sets_of_the_three_monitors(name, readout, quiet):
    m = getattr(V, name)()
    assert m.isReadout is readout and m.firstPulseId == 0 and m._RunNo == 0
    assert m._EDC is None and not m.isGoodStatus
    m.SetRunNumber(42)
    assert m._RunNo == 42
    m.AddDataModule(1, 2)
    assert m.PutDataModuleList() == [(1, 2)]
    assert m.PutDataModule(1, 2).Edbfiles == [] and m.PutDataModule(1, 2).CurrentPosi_t0b == 0


def test_update_lets_other_threads_run(tmp_path, monkeypatch, quiet):
    """While one thread updates, the script's other threads go on (see
    lockcheck: the run grows and updates again until a tick falls inside)."""
    run = synthrun.generate(str(tmp_path / "src"), preset="tiny", seed=4, n_events=400_000, n_pulses=200)
    for k, v in run.env.items():
        monkeypatch.setenv(k, v)
    monkeypatch.setenv("HOME", run.user_dir)
    live = LiveRun(run, str(tmp_path / "live"))
    m = start_monitor(live)
    with lockcheck.Ticker() as ticker:
        seen = []
        steps = 20
        for step in range(1, steps + 1):
            for key in live.streams:
                live.grow(key, step / steps, step / steps)
            ok, inside = ticker.inside(m.Update)
            assert ok
            seen.append(inside)
            if inside > 0:
                break
        assert seen[-1] > 0, seen
