"""Latency of following a run while it is measured, against its peer.

A synthetic run of 64 Nodrik modules is written to a live folder 10 s at a
time (250 frames, about 10^6 events over all modules, with their T0 index
records); after each piece the Nodrik monitor runs Update and Output into a
matrix, one matrix kept from one update to the next as a display keeps it
(its counts are rewritten in place; the cost of a new matrix is printed
apart). The peer, in the same process on the same new bytes, is the loop a
script would write without the monitor: per module os.stat, np.fromfile
of the new records from the last offset, the Nodrik decode of
bench_preincrement.py (discriminator window, charge division, TOF bins)
and np.bincount into that module's per-pixel histograms, kept from one
update to the next. Each update's latency is printed beside the peer's, as
a ratio, and the latency of the last updates beside the first ones: it
must follow the new data, not the size of the run. The machine may be
shared: only the ratios mean anything.

    bench_velkaris_monitor.py [--updates N] [--threads 1,2]
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python", "tests"))
import synthrun  # noqa: E402
from bench_preincrement import nodrik_count  # noqa: E402

import KoltaCore as K  # noqa: E402
import KoltaVelkaris as V  # noqa: E402

GOAL_PEER = 5.0        # monitor update + output against the numpy loop
GOAL_FLAT = 1.5        # last updates against the first ones


class ModuleView:
    """One module's tubes of the instrument, as nodrik_count decodes them:
    its 3-bit tube field indexes the module's own calibration, and its
    histograms are the module's pixels only (added into the run's)."""

    class _Cfg:
        def __init__(self, cfg, n_pixels):
            self._cfg, self.n_pixels = cfg, n_pixels

        def __getattr__(self, name):
            return getattr(self._cfg, name)

    def __init__(self, inst, tube0):
        cfg = inst.cfg
        tubes = slice(tube0, tube0 + cfg.tubes_per_module)
        self.cfg = self._Cfg(cfg, cfg.tubes_per_module * cfg.pixels_per_tube)
        self.psd_a, self.psd_b, self.psd_c = inst.psd_a[tubes], inst.psd_b[tubes], inst.psd_c[tubes]
        self.offset_x, self.delta_x = inst.offset_x, inst.delta_x
        self.head_pixel = inst.head_pixel[tubes] - inst.head_pixel[tube0]
        self.first_pixel = int(inst.head_pixel[tube0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--updates", type=int, default=8)
    ap.add_argument("--threads", default="1,2", help="converter threads, one pass each")
    args = ap.parse_args()
    frames = 250
    root = tempfile.mkdtemp(prefix="velkaris-bench-monitor-")
    try:
        run = synthrun.generate(os.path.join(root, "src"), preset="tiny", seed=5, n_daq=4, modules_per_daq=16,
                                pixels_per_tube=8, n_pulses=frames * args.updates,
                                n_events=1_000_000 * args.updates, max_records_per_file=10_000_000)
        for k, v in run.env.items():
            os.environ[k] = v
        os.environ["HOME"] = run.user_dir
        os.environ["VELKARIS_LOG_QUIET"] = "Y"
        V.VelkarisCheckLogQuiet()
        cfg = run.config
        inst = synthrun.Instrument(cfg, np.random.default_rng(np.random.SeedSequence([cfg.seed, 0])))
        edges = synthrun.tof_edges(cfg)
        nb = len(edges) - 1
        views = {}
        for key in run.summary["modules"]:
            daq, module = (int(x) for x in key.split("_"))
            views[key] = ModuleView(inst, (daq * cfg.modules_per_daq + module) * cfg.tubes_per_module)
        # Per module: its stream, its T0 index, and where each 10 s piece ends.
        tools = V.T0TreatToolsNodrik()
        mods = []
        for key in run.summary["modules"]:
            files = sorted(p for p in run.event_files if os.path.basename(p).startswith(cfg.run_name + "_" + key))
            data = b"".join(open(p, "rb").read() for p in files)
            tmp = os.path.join(root, "index.t0b")
            tools.readOrgEvent(K.StringVector(files))
            tools.saveT0IndexEvent(tmp)
            index = open(tmp, "rb").read()
            starts = list(tools.putVectorT0Index())
            # T0 index records: one pulse-id and clock pair, then two per T0.
            ends = [(starts[min(frames * (u + 1), len(starts) - 1)], 2 + 2 * (frames * (u + 1) + 1))
                    for u in range(args.updates)]
            ends[-1] = (len(data) // 8, len(index) // 8)
            mods.append((key, data, index, ends))
        for threads in [int(t) for t in args.threads.split(",")]:
            live = os.path.join(root, "live%d" % threads)
            folder = os.path.join(live, cfg.inst_code, os.path.basename(run.run_folder))
            os.makedirs(folder)
            names = {key: (os.path.join(folder, "%s_%s_000.edb" % (cfg.run_name, key)),
                           os.path.join(folder, "%s_%s_000.t0b" % (cfg.run_name, key))) for key, _, _, _ in mods}

            def write_piece(u):
                for key, data, index, ends in mods:
                    edb, t0b = names[key]
                    e0, t0 = (0, 0) if u == 0 else ends[u - 1]
                    e1, t1 = ends[u]
                    with open(edb, "ab") as f:
                        f.write(data[e0 * 8:e1 * 8])
                    with open(t0b, "ab") as f:
                        f.write(index[t0 * 8:t1 * 8])

            write_piece(0)
            m = V.VelkarisEventDataMonitorNodrik()
            m.ParameterSet(run.wiring_path, run.detector_path, "", threads)
            m.SetRunNumber(cfg.run_number)
            m.SetDataFolder(live)
            m.AddAllDataModules()
            offsets = {key: 0 for key in names}
            hist = np.zeros(cfg.n_pixels * nb, np.int64)
            mon, peer, new_events, mon_cpu, peer_cpu, mon_out = [], [], [], [], [], []
            # One matrix on display, refreshed at every update, as the
            # peer's histograms are added into.
            ecm = K.ElementContainerMatrix()
            for u in range(args.updates):
                if u > 0:
                    write_piece(u)
                # Page cache warm for both: the piece was just written.
                t, c = time.perf_counter(), time.process_time()
                assert m.Update(), u
                o = time.perf_counter()
                m.Output(ecm)
                mon.append(time.perf_counter() - t)
                mon_out.append(time.perf_counter() - o)
                mon_cpu.append(time.process_time() - c)
                assert m.isGoodStatus
                t, c = time.perf_counter(), time.process_time()
                total = 0
                for key, (edb, _) in names.items():
                    size = os.stat(edb).st_size // 8
                    words = np.fromfile(edb, dtype="u1", count=(size - offsets[key]) * 8, offset=offsets[key] * 8)
                    if offsets[key] == 0:  # as the monitor: nothing before the module's first T0
                        words = words[8 * int(np.flatnonzero(words[::8] == 0x5B)[0]):]
                    offsets[key] = size
                    view = views[key]
                    counts = nodrik_count(words, view, edges)
                    hist[view.first_pixel * nb:view.first_pixel * nb + len(counts)] += counts
                    total += len(words) // 8
                peer.append(time.perf_counter() - t)
                peer_cpu.append(time.process_time() - c)
                new_events.append(total)
            def check(mat):
                # The whole run counted, nothing twice.
                ours = np.concatenate([np.asarray(mat.PutPointer(i).PutPointer(j).PutY())
                                       for i in range(mat.PutSize()) for j in range(mat.PutPointer(i).PutSize())])
                assert ours.sum() == run.summary["events_counted"], (ours.sum(), run.summary["events_counted"])
                # The peer did the same work: the same histograms, bin for bin.
                assert np.array_equal(ours, hist), (ours.sum(), hist.sum())

            check(ecm)
            # Not part of the figures: a new matrix instead, the last one
            # dropped (its memory is what the new one is built in), as a
            # caller that makes a matrix per update pays.
            t = time.perf_counter()
            ecm = K.ElementContainerMatrix()
            m.Output(ecm)
            fresh_out = time.perf_counter() - t
            assert m.isGoodStatus
            check(ecm)
            print("bench_velkaris_monitor: 64 modules, %d frames per update, %d threads" % (frames, threads))
            for u in range(args.updates):
                print("  update %d: %8d new records  monitor %7.1f ms (cpu %7.1f)  numpy loop %7.1f ms (cpu %7.1f)"
                      "  ratio %5.2f" % (u, new_events[u], mon[u] * 1e3, mon_cpu[u] * 1e3, peer[u] * 1e3,
                                         peer_cpu[u] * 1e3, peer[u] / mon[u]))
            kept_out = sorted(mon_out[1:])[len(mon_out[1:]) // 2] if len(mon_out) > 1 else 0.0
            print("  Output alone: %.1f ms (median of updates 1-%d, the matrix of the update before); a new"
                  " matrix instead: %.1f ms" % (kept_out * 1e3, len(mon_out) - 1, fresh_out * 1e3))
            # The first update also reads the description files' tables once.
            steady = mon[1:]
            ratio = sum(peer[1:]) / sum(steady)
            half = len(steady) // 2
            flat = (sum(steady[half:]) / len(steady[half:])) / (sum(steady[:half]) / max(half, 1))
            print("monitor against numpy loop: %.2fx (goal >= %.1fx) %s" % (ratio, GOAL_PEER,
                                                                            "ok" if ratio >= GOAL_PEER else "BELOW GOAL"))
            print("later updates against earlier ones: %.2fx (goal <= %.1fx: linear in the new data) %s"
                  % (flat, GOAL_FLAT, "ok" if flat <= GOAL_FLAT else "ABOVE GOAL"))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
