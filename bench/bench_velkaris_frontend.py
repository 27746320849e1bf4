"""Trigger cases and pulse-height spectra of a whole run, against peers.

The run is the synthetic generator's "bench" instrument (102,400 pixels x
400 time-of-flight bins, 1,024 tubes) with 10^8 neutron events by default,
and a trigger network that puts the pulses, in blocks of three, into two
cases (synthtrig.py). Each conversion runs in a process of its own, with
the T0 index files made afresh, timed step by step:

- discovery and T0 indexes (every module of the run, trigger module included),
- case sorting (the trigger events read and every frame given its case),
- allocation (one histogram per pixel and case, a copy per worker),
- counting (LoadEventDataFiles),
- fill (one matrix per case),
- mask (the run's mask file) and pixel angles (CalcPhi), per matrix,

each the best of --tries tries (the roads taking turns), with the page
faults of the step beside it (a first touch of fresh memory costs a page
fault, and on a virtual machine that is most of what a step that makes
gigabytes of histograms or containers spends),

for the Nodrik converter with the two cases against the same converter
without cases (goal: the cases cost under 10% more in all), and the whole
two-step road of the run-number front end for both cases.

Pulse heights: the pulse-height converter's counting (TOF histograms and
one 10,000-channel spectrum per tube, then PutPulseHeight of every tube)
against numpy decoding the same records and counting the spectra with
np.bincount, one thread (goal: at least 5x faster).

The machine may be shared: only ratios from the same run mean anything.

    bench_velkaris_frontend.py [--root DIR] [--keep] [--events N] [--tries N] [--no-ph]
"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python", "tests"))
import synthrun  # noqa: E402
import synthtrig  # noqa: E402
from benchrun import made_run, numpy_neutrons, remove_made_indexes, run_info  # noqa: E402

GOAL_CASES = 1.10
GOAL_NUMPY = 5.0
CHANNELS = 10000


def child(args):
    """One conversion in this process; prints its step times as JSON."""
    import KoltaCore as K
    import KoltaVelkaris as V
    info = json.load(open(os.path.join(args.root, "truth", "truth.json")))
    os.environ.update(info["env"])
    os.environ["VELKARIS_LOG_QUIET"] = "Y"
    V.VelkarisCheckLogQuiet()
    xml = os.path.join(args.root, os.path.dirname(info["files"]["wiring"]))
    wiring, detector = os.path.join(args.root, info["files"]["wiring"]), os.path.join(args.root, info["files"]["detector"])
    mask = os.path.join(args.root, info["files"]["mask"])
    case_info = os.path.join(xml, synthtrig.CASE_INFO_NAME % info["inst_code"])
    run = info["run_number"]
    out = {"road": args.child}
    steps, faults, reads = {}, {}, {}

    def read_bytes():
        with open("/proc/self/io") as f:
            return int(next(line for line in f if line.startswith("rchar:")).split()[1])

    def timed(name, f):
        f0, b0 = resource.getrusage(resource.RUSAGE_SELF).ru_minflt, read_bytes()
        t0 = time.perf_counter()
        r = f()
        steps[name] = steps.get(name, 0.0) + time.perf_counter() - t0
        faults[name] = faults.get(name, 0) + resource.getrusage(resource.RUSAGE_SELF).ru_minflt - f0
        reads[name] = reads.get(name, 0) + read_bytes() - b0
        return r

    if args.child == "frontend":
        f = V.VelkarisGetNodrikHistogram()
        assert f.SetRunNo(run) and f.SetCaseInfo(case_info)
        timed("load", f.LoadEventDataFiles)
        for case in (1, 2):
            mat = K.ElementContainerMatrix()
            assert timed("fill, mask and angles", lambda: f.SetElementContainerMatrix(mat, case))
            del mat
    elif args.child == "ph":
        c = V.VelkarisEventDataConverterNodrikWithPH()
        assert c.LoadParamFiles(wiring, detector)
        c.SetMaxOfChannels(CHANNELS)
        c.SetHistAllocation()
        assert timed("discovery", lambda: c.SetDataPathTest("", "", run)) == 0
        assert timed("counting", lambda: c.LoadEventDataFiles(run)) == 0
        spectra = timed("spectra", lambda: [c.PutPulseHeight(d) for d in range(info["num_detectors"])])
        out["ph_total"] = int(sum(sum(s) for s in spectra))
    else:
        cases = args.child == "cases"
        c = V.VelkarisEventDataConverterNodrik()
        assert c.LoadParamFiles(wiring, detector, case_info if cases else "")
        timed("discovery and T0 indexes", lambda: c.SetDataPath("", "", [run], True))
        assert c._Status
        if cases:
            timed("case sorting", lambda: c.MakeCaseTable(run))
            assert c.DumpCaseTable(0, 0, True, False)[0] > 0
        timed("allocation", lambda: c.SetHistAllocation())
        assert timed("counting", lambda: c.LoadEventDataFiles(run)) == 0
        for case in ((1, 2) if cases else (1,)):
            mat = K.ElementContainerMatrix()
            assert timed("fill", lambda: c.SetElementContainerMatrix(mat, case)) == 0
            m = V.VelkarisSetMask(mat, mask)
            assert timed("mask", m.Execute)
            timed("pixel angles", lambda: V.VelkarisReductionCommon(mat).CalcPhi(0.0, 0.0, 0.0))
            del m, mat
    out["steps"], out["faults"], out["reads"] = steps, faults, reads
    print(json.dumps(out), flush=True)
    os._exit(0)


def numpy_spectra(run):
    """Decodes the run's records with numpy and counts one spectrum per tube."""
    cfg = run.config
    inst = synthrun.Instrument(cfg, np.random.default_rng(np.random.SeedSequence([cfg.seed, 0])))
    edges = synthrun.tof_edges(cfg)
    spectra = np.zeros(cfg.n_tubes * CHANNELS, dtype=np.int64)
    for _, _, tubes, _, s, _, ok in numpy_neutrons(run, inst, edges):
        spectra += np.bincount(tubes[ok] * CHANNELS + s[ok], minlength=spectra.size)
    return spectra


def run_child(root, road):
    r = subprocess.run([sys.executable, os.path.abspath(__file__), "--root", root, "--child", road],
                       capture_output=True, text=True)
    for line in r.stdout.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    raise SystemExit("bench: the %s conversion failed:\n%s\n%s" % (road, r.stdout[-3000:], r.stderr[-3000:]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", help="folder of the run (made, or reused when it holds the same run)")
    ap.add_argument("--keep", action="store_true", help="keep the run afterwards")
    ap.add_argument("--events", type=int, default=100_000_000, help="neutron events (default 10^8)")
    ap.add_argument("--tries", type=int, default=3, help="tries of each conversion road (default 3)")
    ap.add_argument("--no-ph", action="store_true", help="leave the pulse-height comparison out")
    ap.add_argument("--child", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.child is not None:
        return child(args)

    root = args.root or tempfile.mkdtemp(prefix="bench-frontend-")
    made = False
    info = run_info(root)
    if not (info is not None and info["events_generated"] <= args.events
            and os.path.isfile(os.path.join(root, "base", "SYN", "ana", "xml", "cases_SYN.xml"))):
        t0 = time.perf_counter()
        run = synthrun.generate(root, "bench", seed=5, n_events=args.events, n_pulses=25000)
        synthtrig.add_trigger(run)
        made = True
        print("bench: wrote the run (%d events, %.1f GB) in %.0f s" %
              (run.summary["events_generated"], run.summary["event_bytes"] / 1e9, time.perf_counter() - t0),
              flush=True)
        info = run_info(root)
    run = made_run(root, info)
    events = info["events_generated"]
    # A warm page cache for every road alike.
    with open(os.devnull, "wb") as null:
        subprocess.run(["cat"] + run.event_files, stdout=null, check=True)

    load = os.getloadavg()
    print("load average at the start: %.1f %.1f %.1f on %d processors (shared machine: figures follow the load)"
          % (load[0], load[1], load[2], os.cpu_count() or 1), flush=True)
    # Each step's best of the tries, the roads taking turns: other work on
    # the machine only ever slows a try down.
    best, faults, reads = {}, {}, {}
    roads = ("plain", "cases", "frontend") * args.tries + (() if args.no_ph else ("ph",))
    for road in roads:
        remove_made_indexes(root, info)
        r = run_child(root, road)
        mine, fl, rd = best.setdefault(road, {}), faults.setdefault(road, {}), reads.setdefault(road, {})
        for k, v in r["steps"].items():
            if k not in mine or v < mine[k]:
                mine[k], fl[k], rd[k] = v, r.get("faults", {}).get(k, 0), r.get("reads", {}).get(k, 0)
        if "ph_total" in r:
            best[road]["ph_total"] = r["ph_total"]

    plain, cases = best["plain"], best["cases"]
    print("\n%d pixels, %d events, two trigger cases; seconds, best of %d (page faults in thousands and "
          "bytes read of the same try; the cases fill, mask and give angles to two matrices)" % (info["num_pixels"], events, args.tries))
    print("%-26s %10s %10s %7s %9s %9s %8s %8s" % ("step", "no cases", "two cases", "ratio", "faults", "faults",
                                                  "MB read", "MB read"))
    names = ["discovery and T0 indexes", "case sorting", "allocation", "counting", "fill", "mask", "pixel angles"]
    for name in names:
        p, c = plain.get(name, 0.0), cases.get(name, 0.0)
        print("%-26s %10.3f %10.3f %7s %9.0f %9.0f %8.0f %8.0f" % (
            name, p, c, "%.2f" % (c / p) if p else "-", faults["plain"].get(name, 0) / 1e3,
            faults["cases"].get(name, 0) / 1e3, reads["plain"].get(name, 0) / 1e6, reads["cases"].get(name, 0) / 1e6))
    p_all, c_all = sum(plain.values()), sum(cases.values())
    print("%-26s %10.3f %10.3f %7.2f   (two matrices against one)" % ("all", p_all, c_all, c_all / p_all))
    # What a second matrix needs whatever the cases cost: its histograms,
    # its fill, its mask and its angles.
    per_matrix = ("fill", "mask", "pixel angles")
    c_one = sum(v for k, v in cases.items() if k not in per_matrix + ("allocation",)) + \
        sum(cases[k] for k in per_matrix) / 2 + cases["allocation"] / 2
    print("%-26s %10.3f %10.3f %7.2f   (goal < %.2f)" % ("all, per matrix", p_all, c_one, c_one / p_all,
                                                         GOAL_CASES))
    front = best["frontend"]
    print("front end, two-step road:  load %.3f s, both cases filled, masked and with angles %.3f s "
          "(%.3f s in all, %.2fx the converter without cases)" %
          (front["load"], front["fill, mask and angles"], front["load"] + front["fill, mask and angles"],
           (front["load"] + front["fill, mask and angles"]) / p_all))
    if args.no_ph:
        print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
        if made and not args.keep:
            shutil.rmtree(root, ignore_errors=True)
        return 0

    t0 = time.perf_counter()
    spectra = numpy_spectra(run)
    numpy_s = time.perf_counter() - t0
    ph = {"steps": best["ph"], "ph_total": best["ph"]["ph_total"]}
    ours = ph["steps"]["counting"] + ph["steps"]["spectra"]
    assert ph["ph_total"] == int(spectra.sum()), "the spectra differ from numpy's"
    print("\npulse heights, %d tubes x %d channels: converter %.2f s (counting %.2f, spectra %.2f), "
          "numpy decode + bincount %.2f s, %.1fx faster (goal >= %.0fx)" %
          (info["num_detectors"], CHANNELS, ours, ph["steps"]["counting"], ph["steps"]["spectra"], numpy_s,
           numpy_s / ours, GOAL_NUMPY))
    load = os.getloadavg()
    print("load average at the end: %.1f %.1f %.1f" % load)
    if made and not args.keep:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
