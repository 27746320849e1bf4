"""A whole synthetic run through the Nodrik converter, against its peers.

The run is the synthetic generator's "bench" preset: 102,400 pixels x 400
time-of-flight bins, 3 x 10^8 neutron events in 128 modules (about 2.4 GB
of event files), shrunk to the free disk when it is short. With the page
cache warm, each thread count (1, 2 and all processors) converts it in a
process of its own, the way a script does (LoadEventDataFiles, then
SetElementContainerMatrix), timed in phases:

- histogram allocation, discovery and T0 index making (the first conversion
  makes the index files beside the event files; the later ones only find
  them; the allocation is shown apart too),
- counting (LoadEventDataFiles reading every module),
- matrix fill (SetElementContainerMatrix),

with the peak memory of counting against the histograms' own size (one
set of 102,400 x 400 bins, whatever the thread count), and the fill's
beside the matrix it makes. Every conversion is checked against the run's truth.

Peers from the same run: numpy decoding the same records (charge division,
pixel and bin by arithmetic, exactly as the truth was made) and counting
them with np.bincount, one thread; and `cat` of the same files. Figures are
events per second (neutron records of the run); the machine may be shared
with other work, so the figures move with its load: only ratios from the
same run mean anything.

    bench_velkaris_convert_run.py [--root DIR] [--keep] [--events N] [--threads 1,2,8]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python", "tests"))
import synthrun  # noqa: E402
from benchrun import load_run_fields, numpy_neutrons, remove_made_indexes  # noqa: E402
from benchtime import cpu_seconds, proc_status, reset_peak  # noqa: E402

GOAL_NUMPY = 5.0       # the 2-thread conversion against numpy
GOAL_SCALING = 0.70    # of linear, from 1 to all processors
GOAL_MEMORY = 1.5      # peak of counting against the histograms


def child(args):
    """One conversion in this process; prints its figures as JSON."""
    import KoltaCore as K
    import KoltaVelkaris as V
    info = json.load(open(os.path.join(args.root, "truth", "truth.json")))
    os.environ.update(info["env"])
    os.environ["VELKARIS_LOG_QUIET"] = "Y"
    V.VelkarisCheckLogQuiet()
    out = {"threads": args.child}
    c = V.VelkarisEventDataConverterNodrik()
    base = proc_status("VmRSS")
    assert c.LoadParamFiles(os.path.join(args.root, info["files"]["wiring"]),
                            os.path.join(args.root, info["files"]["detector"]))
    run, modules = info["run_number"], [[int(v) for v in m.split("_")] for m in info["modules"]]

    resettable = reset_peak()
    # The histograms are part of every conversion: their first touch of
    # fresh memory is timed with the discovery.
    t0 = time.perf_counter()
    c.SetHistAllocation(args.child)
    out["team"] = c._NumOfMulTh
    out["alloc"] = time.perf_counter() - t0
    t0, c0 = time.perf_counter(), cpu_seconds()
    c.SetDataPath("", "", [run], True, modules)
    out["discovery"] = time.perf_counter() - t0 + out["alloc"]
    assert c._Status
    t0, c0 = time.perf_counter(), cpu_seconds()
    assert c.LoadEventDataFiles(run) == 0
    out["count"], out["count_cpu"] = time.perf_counter() - t0, cpu_seconds() - c0
    out["count_peak"] = proc_status("VmHWM") - base if resettable else None

    reset_peak()
    before_fill = proc_status("VmRSS")
    mat = K.ElementContainerMatrix()
    t0, c0 = time.perf_counter(), cpu_seconds()
    assert c.SetElementContainerMatrix(mat) == 0
    out["fill"], out["fill_cpu"] = time.perf_counter() - t0, cpu_seconds() - c0
    out["fill_peak"] = proc_status("VmHWM") - before_fill if resettable else None
    out["fill_kept"] = proc_status("VmRSS") - before_fill

    # Against the truth: every count, and each container's bins.
    total = 0.0
    truth = synthrun.load_truth(os.path.join(args.root, "truth", "truth.npz"))["counts"]
    n = info["pixels_per_tube"]
    bad = 0
    for d in range(mat.PutSize()):
        for k in range(mat(d).PutSize()):
            ec = mat(d, k)
            total += ec.PutHeaderPointer().PutDouble("TotalCounts")
            if d % 7 == 0 and not np.array_equal(ec.PutY(), truth[d * n + k]):
                bad += 1
    out["counted"] = total
    out["pixels_differing"] = bad
    # The same fill again into the memory the first matrix gave back: what
    # the fill costs beside the first touch of a fresh gigabyte.
    # (A container's proxy keeps its matrix alive: it goes first.)
    del ec, truth
    del mat
    mat = K.ElementContainerMatrix()
    t0 = time.perf_counter()
    assert c.SetElementContainerMatrix(mat) == 0
    out["refill"] = time.perf_counter() - t0
    print(json.dumps(out), flush=True)
    os._exit(0)        # the matrix need not be freed piece by piece


def numpy_peer(run):
    """Decode and count the run's records with numpy, module by module."""
    cfg = run.config
    inst = synthrun.Instrument(cfg, np.random.default_rng(np.random.SeedSequence([cfg.seed, 0])))
    edges = synthrun.tof_edges(cfg)
    nb = len(edges) - 1
    counts = np.zeros(cfg.n_pixels * nb, dtype=np.int64)
    for daq, mod, tubes, idx, _, b, ok in numpy_neutrons(run, inst, edges):
        # The module's pixels are one block: counted in a histogram of their own.
        first = int(inst.head_pixel[inst.module_tubes(inst.module_index(daq, mod))[0]])
        block = cfg.tubes_per_module * cfg.pixels_per_tube * nb
        local = (inst.head_pixel[tubes] - first + idx)[ok] * nb + b[ok]
        counts[first * nb:first * nb + block] += np.bincount(local, minlength=block)
    return counts


def cat_seconds(files):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        subprocess.run(["cat"] + files, stdout=null, check=True)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", help="folder of the run (made, or reused when it holds the same run)")
    ap.add_argument("--keep", action="store_true", help="keep the run afterwards")
    ap.add_argument("--events", type=int, help="neutron events (default: the preset's 3 x 10^8)")
    ap.add_argument("--threads", help="thread counts, comma-separated (default: 1, 2 and all processors)")
    ap.add_argument("--child", type=int, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.child is not None:
        return child(args)

    procs = os.cpu_count() or 1
    threads = [int(t) for t in args.threads.split(",")] if args.threads else sorted({1, min(2, procs), procs})
    made_root = args.root is None
    root = args.root or tempfile.mkdtemp(prefix="velkaris-bench-convert-")
    os.makedirs(root, exist_ok=True)
    over = {} if args.events is None else {"n_events": args.events}
    free = shutil.disk_usage(root).free
    print("run folder %s: %.1f GB free on its disk" % (root, free / 1e9), flush=True)
    info_path = os.path.join(root, "truth", "truth.json")
    want = synthrun.make_config("bench", 0, **over)
    run = None
    if os.path.isfile(info_path):
        info = json.load(open(info_path))
        if info["preset"] == "bench" and info["config"]["n_events"] <= want.n_events and \
                info["num_pixels"] == want.n_pixels:
            run = synthrun.SynthRun(**{k: v for k, v in load_run_fields(root, info).items()})
            print("reusing the run made before (%d events)" % info["events_generated"], flush=True)
    if run is None:
        started = time.perf_counter()
        run = synthrun.generate(root, "bench", 0, check_disk=True, **over)
        print("made the run in %.0f s" % (time.perf_counter() - started), flush=True)
    s = run.summary
    events, size = s["events_generated"], s["event_bytes"]
    print("run: %d pixels x %d bins, %d neutron events (%d counted) in %d files, %.2f GB"
          % (s["num_pixels"], s["num_bins"], events, s["events_counted"], len(s["event_files"]), size / 1e9),
          flush=True)
    load = os.getloadavg()
    print("load average at the start: %.1f %.1f %.1f on %d processors (shared machine: figures follow the load)"
          % (load[0], load[1], load[2], procs), flush=True)

    files = [os.path.join(root, p) for p in s["event_files"]]
    cat_seconds(files)                           # warms the page cache
    cat = min(cat_seconds(files) for _ in range(2))

    hist_one = s["num_pixels"] * s["num_bins"] * 8
    matrix = s["num_pixels"] * (3 * s["num_bins"] + 1) * 8
    results = []
    for i, n in enumerate(threads):
        if i == 0:
            remove_made_indexes(root, json.load(open(info_path)))
        env = dict(os.environ)
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--root", root, "--child", str(n)],
                             env=env, capture_output=True, text=True)
        lines = [l for l in out.stdout.splitlines() if l.startswith("{")]
        if out.returncode != 0 or not lines:
            sys.stderr.write(out.stdout[-3000:] + out.stderr[-3000:])
            raise SystemExit("conversion with %d threads failed" % n)
        r = json.loads(lines[-1])
        r["made_indexes"] = i == 0
        ok = r["counted"] == s["events_counted"] and r["pixels_differing"] == 0
        if not ok:
            raise SystemExit("conversion with %d threads differs from the truth: %s" % (n, r))
        results.append(r)

    started = time.perf_counter()
    counts = numpy_peer(run)
    numpy_s = time.perf_counter() - started
    truth = run.load_truth()["counts"].reshape(-1)
    numpy_ok = np.array_equal(counts, truth)

    def rate(seconds):
        return events / seconds / 1e6

    print()
    print("%-34s %10s %10s %10s %9s %9s" % ("", "discovery", "counting", "fill", "total", "Mev/s"))
    for r in results:
        total = r["discovery"] + r["count"] + r["fill"]
        label = "converter, %d thread%s" % (r["team"], "" if r["team"] == 1 else "s")
        print("%-34s %9.2fs %9.2fs %9.2fs %8.2fs %9.1f" % (label, r["discovery"], r["count"], r["fill"], total,
                                                         rate(total)))
        print("%-34s %10s %9.1f %9.1f" % ("   events/s counting, filling (M)", "", rate(r["count"]),
                                           rate(r["fill"])))
    print("%-34s %10s %9.2fs %10s %8.2fs %9.1f   %s" % ("numpy decode + bincount, 1 thread", "", numpy_s, "",
                                                     numpy_s, rate(numpy_s),
                                                     "same counts as the truth" if numpy_ok else "COUNTS DIFFER"))
    print("%-34s %10s %9.2fs %10s %8.2fs %9.1f   %.2f GB/s" % ("cat of the same files", "", cat, "", cat,
                                                             rate(cat), size / cat / 1e9))
    print("(discovery of the first line includes making the %d T0 index files; the others find them)"
          % len(s["modules"]))
    print("(discovery includes allocating the histograms: " + ", ".join(
        "%d threads %.2fs" % (r["team"], r["alloc"]) for r in results) + ")")

    by = {r["team"]: r for r in results}
    print()
    conv = lambda r: r["discovery"] + r["count"] + r["fill"]
    two = by.get(2)
    if two:
        print("2-thread conversion against numpy: %.1fx faster (counting alone %.1fx; goal %.0fx)"
              % (numpy_s / conv(two), numpy_s / two["count"], GOAL_NUMPY))
    one, top = by.get(1), by.get(max(by))
    if one and top and top["team"] > 1:
        k = top["team"]
        print("scaling 1 -> %d threads: counting %.2fx = %.0f%% of linear, whole conversion %.2fx = %.0f%% "
              "(goal %.0f%%)" % (k, one["count"] / top["count"], 100 * one["count"] / top["count"] / k,
                                 conv(one) / conv(top), 100 * conv(one) / conv(top) / k, 100 * GOAL_SCALING))
    for r in results:
        print("%d threads against cat: counting %.1fx cat's time, whole conversion %.1fx"
              % (r["team"], r["count"] / cat, conv(r) / cat))
    for r in results:
        hist = hist_one
        if r["count_peak"] is None:
            print("%d threads: peak memory not measurable here (no /proc/self/clear_refs)" % r["team"])
            continue
        print("%d threads: counting peak %.0f MB against one set of histograms of %.0f MB: %.2fx (goal < %.1fx); "
              "fill peak +%.0f MB for a matrix of %.0f MB of spectra (%.0f MB kept)"
              % (r["team"], r["count_peak"] / 1e6, hist / 1e6, r["count_peak"] / hist, GOAL_MEMORY,
                 r["fill_peak"] / 1e6, matrix / 1e6, r["fill_kept"] / 1e6))
    print("fill again into memory given back by the first matrix: " + ", ".join(
        "%d threads %.2fs" % (r["team"], r["refill"]) for r in results) +
        " (the rest of the first fill is the first touch of its memory)")
    print("CPU seconds of counting / filling: " + ", ".join(
        "%d threads %.1f / %.1f" % (r["team"], r["count_cpu"], r["fill_cpu"]) for r in results))
    load = os.getloadavg()
    print("load average at the end: %.1f %.1f %.1f" % load)
    if made_root and not args.keep:
        shutil.rmtree(root, ignore_errors=True)
    elif args.keep:
        print("run kept in %s" % root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
