"""Event counting of the converter against numpy, a plain GSL loop and cat.

1. One in-memory chunk of 1.5 x 10^7 raw records (1500 T0 frames of 10,000
   records), for a small layout (800 pixels) and a large one (10^5 pixels),
   400 bins each. The records are made here with numpy and written to a file;
   bench_preincrement (Google Benchmark) counts that file with the
   converter's PreIncrement on 1, 2, 4 and all threads and with a plain
   single-threaded loop over one GSL histogram per pixel; numpy decodes the
   same records with a structured dtype and counts them with np.bincount.
   Every method must count the same events.
2. One module's chunk of real Nodrik records (8 tubes x 100 pixels, 1500
   frames of 10,000 records, from the synthetic-run generator) counted by
   the Nodrik converter itself on 1, 2, 4 and all threads, against numpy
   decoding the same records (charge division included) with np.bincount.
   Every method must count what the run's truth says.
3. The T0 index of the records split into three sequence files, made with
   the Nodrik T0 tools and written exclusively as the converter does,
   against `cat` of the same files (page cache warm for both).

Figures are records per second; the machine may be shared, so only ratios
from the same run mean anything.

    bench_preincrement.py [--repeat 3] [--layouts 800,100000] [--no-nodrik]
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

import KoltaVelkaris as V
from benchtime import best_time

FRAMES, FRAME_RECORDS, BINS = 1500, 10000, 400
BIN_WIDTH_US, TICK_US = 100.0, 0.025
RECORD = np.dtype([("h", "u1"), ("p_hi", "u1"), ("p_lo", ">u2"), ("tof", ">u4")])


def make_records(pixels):
    """The chunk, as bench_preincrement.cc reads it: a T0 and a clock record
    opening every frame, then neutrons; about one record in 200 dropped."""
    rng = np.random.default_rng(pixels)
    n = FRAMES * FRAME_RECORDS
    rec = np.zeros(n, RECORD)
    pix = rng.integers(0, pixels, n)
    rec["h"] = np.where(rng.integers(0, 200, n) == 0, 0, 0x5A)
    rec["p_hi"] = pix >> 16
    rec["p_lo"] = pix & 0xFFFF
    rec["tof"] = rng.integers(0, 1600000, n)
    t0 = np.arange(0, n, FRAME_RECORDS)
    rec["h"][t0], rec["p_hi"][t0], rec["p_lo"][t0] = 0x5B, 0, 0
    rec["tof"][t0] = np.arange(1, FRAMES + 1)
    rec["h"][t0 + 1], rec["p_hi"][t0 + 1], rec["p_lo"][t0 + 1], rec["tof"][t0 + 1] = 0x5C, 0, 0, 0
    return rec.tobytes()


def numpy_count(buf, pixels):
    rec = np.frombuffer(buf, RECORD)
    neutron = rec["h"] == 0x5A
    pix = (rec["p_hi"][neutron].astype(np.int64) << 16) | rec["p_lo"][neutron]
    b = (rec["tof"][neutron] * (TICK_US / BIN_WIDTH_US)).astype(np.int64)
    ok = (pix < pixels) & (b < BINS)
    return np.bincount(pix[ok] * BINS + b[ok], minlength=pixels * BINS)


def run_cpp(binary, records_file, pixels):
    env = dict(os.environ, BENCH_PREINCREMENT_RECORDS=records_file, BENCH_PREINCREMENT_PIXELS=str(pixels),
               VELKARIS_LOG_QUIET="Y")
    pattern = "^BM_(PreIncrement|PlainGslLoop)/%d/" % pixels
    report = records_file + ".json"
    subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_out=" + report,
                    "--benchmark_out_format=json"], env=env, check=True, capture_output=True)
    with open(report) as f:
        return json.load(f)["benchmarks"]


def bench_counting(binary, work, layouts, repeat):
    print("== counting one chunk of %d records, %d bins per pixel" % (FRAMES * FRAME_RECORDS, BINS))
    print("   Mrec/s: records per wall-clock second; per CPU s: per second of CPU time of all threads;")
    print("   scaling: against threads x the one-thread figure, by wall clock and by CPU time")
    head = ("pixels", "method", "threads", "Mrec/s", "vs numpy", "vs GSL", "scaling", "per CPU s", "CPU eff.")
    print("%-7s %-15s %7s %8s %9s %7s %8s %10s %9s" % head)
    for pixels in layouts:
        buf = make_records(pixels)
        path = os.path.join(work, "records_%d.bin" % pixels)
        with open(path, "wb") as f:
            f.write(buf)
        n = len(buf) // RECORD.itemsize
        counts = numpy_count(buf, pixels)
        cpu = time.process_time()
        np_wall = best_time(lambda: numpy_count(buf, pixels), repeat)
        np_cpu = (time.process_time() - cpu) / repeat
        np_rate = n / np_wall
        results = run_cpp(binary, path, pixels)
        gsl = [r for r in results if r["name"].startswith("BM_PlainGslLoop")][0]
        ours = [r for r in results if r["name"].startswith("BM_PreIncrement")]
        for r in ours + [gsl]:
            if int(r["counted"]) != int(counts.sum()):
                sys.exit("counts differ: %s counted %d, numpy %d" % (r["name"], r["counted"], counts.sum()))
        per_cpu = lambda r: n / (r["cpu_time"] / 1000.0)
        gsl_rate = gsl["events/s"]
        one = [r for r in ours if int(r["threads"]) == 1][0]
        row = "%-7d %-15s %7d %8.1f %9.2f %7.2f %8s %10.1f %9s"
        print(row % (pixels, "numpy bincount", 1, np_rate / 1e6, 1.0, np_rate / gsl_rate, "", n / np_cpu / 1e6, ""))
        print(row % (pixels, "plain GSL loop", 1, gsl_rate / 1e6, gsl_rate / np_rate, 1.0, "", per_cpu(gsl) / 1e6,
                     ""))
        for r in ours:
            t = int(r["threads"])
            print(row % (pixels, "PreIncrement", t, r["events/s"] / 1e6, r["events/s"] / np_rate,
                         r["events/s"] / gsl_rate, "%.0f%%" % (100.0 * r["events/s"] / (t * one["events/s"])),
                         per_cpu(r) / 1e6, "%.0f%%" % (100.0 * per_cpu(r) / per_cpu(one))))
        os.remove(path)


NODRIK = np.dtype([("h", "u1"), ("t", "u1", (3,)), ("b4", "u1"), ("ph", "u1", (3,))])


def nodrik_count(buf, inst, edges):
    """Nodrik records decoded with numpy as the decoder does it: discriminator
    window, charge division, position bins, TOF bins; then np.bincount."""
    cfg = inst.cfg
    rec = np.frombuffer(buf, NODRIK)
    rec = rec[rec["h"] == 0x5A]
    t = rec["t"].astype(np.uint32)
    tof = ((t[:, 0] << 16) | (t[:, 1] << 8) | t[:, 2]) * TICK_US + cfg.tof_offset_us
    ph = rec["ph"].astype(np.uint32)
    left = (ph[:, 0] << 4) | (ph[:, 1] >> 4)
    right = ((ph[:, 1] & 0x0F) << 8) | ph[:, 2]
    tube = rec["b4"] & 7
    total = left + right
    a, b, c = inst.psd_a[tube], inst.psd_b[tube], inst.psd_c[tube]
    x = a * right / (b * right + left) - c
    x = (x - inst.offset_x) / inst.delta_x
    n = np.trunc(x)
    nb = len(edges) - 1
    binned = np.floor((tof - edges[0]) / (edges[1] - edges[0]))
    ok = ((total >= cfg.lld) & (total <= cfg.hld) & (x > -1.0) & (n < cfg.pixels_per_tube)
          & (binned >= 0) & (binned < nb))
    pixel = inst.head_pixel[tube[ok]] + n[ok].astype(np.int64)
    return np.bincount(pixel * nb + binned[ok].astype(np.int64), minlength=cfg.n_pixels * nb)


def bench_nodrik(binary, work, repeat):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python", "tests"))
    import synthrun
    # One module: its T0 and clock records and pre-T0 records take the rest of the chunk.
    n_events = FRAMES * FRAME_RECORDS - 2 * (FRAMES + 1) - 3
    run = synthrun.generate(os.path.join(work, "nodrik"), "tiny", seed=1, n_daq=1, modules_per_daq=1,
                            pixels_per_tube=100, n_events=n_events, n_pulses=FRAMES, tof_delta_us=10.0,
                            max_records_per_file=1 << 30, compress_truth=False)
    cfg = run.config
    inst = synthrun.Instrument(cfg, np.random.default_rng(np.random.SeedSequence([cfg.seed, 0])))
    edges = synthrun.tof_edges(cfg)
    truth = int(run.load_truth()["counts"].sum())
    words = np.concatenate([np.fromfile(f, dtype=">u8") for f in run.event_files])
    first = int(np.flatnonzero((words >> np.uint64(56)) == 0x5B)[0])
    buf = words[first:].astype(">u8").tobytes()
    path = os.path.join(work, "nodrik_records.bin")
    with open(path, "wb") as f:
        f.write(buf)
    n = len(buf) // 8
    counts = nodrik_count(buf, inst, edges)
    if int(counts.sum()) != truth:
        sys.exit("numpy counted %d Nodrik events, the truth %d" % (counts.sum(), truth))
    cpu = time.process_time()
    np_wall = best_time(lambda: nodrik_count(buf, inst, edges), repeat)
    np_cpu = (time.process_time() - cpu) / repeat
    np_rate = n / np_wall
    env = dict(os.environ, BENCH_NODRIK_RECORDS=path, BENCH_NODRIK_WIRING=run.wiring_path,
               BENCH_NODRIK_DETECTOR=run.detector_path, VELKARIS_LOG_QUIET="Y")
    report = path + ".json"
    subprocess.run([binary, "--benchmark_filter=^BM_PreIncrementNodrik/", "--benchmark_out=" + report,
                    "--benchmark_out_format=json"], env=env, check=True, capture_output=True)
    with open(report) as f:
        ours = json.load(f)["benchmarks"]
    for r in ours:
        if int(r["counted"]) != truth:
            sys.exit("counts differ: %s counted %d, the truth %d" % (r["name"], r["counted"], truth))
    print("== counting one module's chunk of %d Nodrik records, %d pixels x %d bins (real decoder)"
          % (n, cfg.n_pixels, len(edges) - 1))
    head = ("method", "threads", "Mrec/s", "vs numpy", "scaling", "per CPU s", "CPU eff.")
    print("%-15s %7s %8s %9s %8s %10s %9s" % head)
    row = "%-15s %7d %8.1f %9.2f %8s %10.1f %9s"
    print(row % ("numpy bincount", 1, np_rate / 1e6, 1.0, "", n / np_cpu / 1e6, ""))
    one = [r for r in ours if int(r["threads"]) == 1][0]
    per_cpu = lambda r: n / (r["cpu_time"] / 1000.0)
    for r in ours:
        t = int(r["threads"])
        print(row % ("PreIncrement", t, r["events/s"] / 1e6, r["events/s"] / np_rate,
                     "%.0f%%" % (100.0 * r["events/s"] / (t * one["events/s"])), per_cpu(r) / 1e6,
                     "%.0f%%" % (100.0 * per_cpu(r) / per_cpu(one))))
    shutil.rmtree(os.path.join(work, "nodrik"))
    os.remove(path)


def bench_t0_index(work, repeat):
    buf = make_records(800)
    run = "XUR001234"
    folder = os.path.join(work, run + "_20250101")
    os.mkdir(folder)
    third = len(buf) // 3 // RECORD.itemsize * RECORD.itemsize
    files = []
    for i, part in enumerate((buf[:third], buf[third:2 * third], buf[2 * third:])):
        files.append(os.path.join(folder, "%s_00_000_%03d.edb" % (run, i)))
        with open(files[-1], "wb") as f:
            f.write(part)
    name = run + "_00_000_000.t0b"
    made = os.path.join(folder, name)

    def make_index():
        if os.path.exists(made):
            os.remove(made)
        tools = V.T0TreatToolsNodrik()
        if tools.readOrgEvent(files) != 0 or V.VelkarisSaveT0IndexExclusive(tools, folder, name, False) != 0:
            sys.exit("the T0 index was not made")

    def cat():
        with open(os.devnull, "wb") as null:
            subprocess.run(["cat"] + files, stdout=null, check=True)

    cat()
    devnull = os.open(os.devnull, os.O_WRONLY)
    saved = os.dup(1)
    os.dup2(devnull, 1)  # the T0 tools report every file they read
    try:
        ours = best_time(make_index, repeat)
    finally:
        os.dup2(saved, 1)
        os.close(saved)
        os.close(devnull)
    theirs = best_time(cat, repeat)
    size = len(buf) / 1e6
    print("== T0 index of %.0f MB in 3 sequence files" % size)
    print("%-24s %10s %10s" % ("method", "MB/s", "time/cat"))
    print("%-24s %10.0f %10s" % ("cat", size / theirs, "1.00"))
    print("%-24s %10.0f %10.2f" % ("readOrgEvent + write", size / ours, ours / theirs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--layouts", default="800,100000")
    parser.add_argument("--no-nodrik", action="store_true", help="leave out the Nodrik decoder's chunk")
    args = parser.parse_args()
    build = os.path.dirname(os.path.dirname(os.path.abspath(V.__file__)))
    binary = os.path.join(build, "bench", "bench_preincrement")
    if not os.access(binary, os.X_OK):
        sys.exit("not built: " + binary)
    print("machine: %d processors, load average %.1f (shared: compare ratios only)" % (
        os.cpu_count(), os.getloadavg()[0]))
    # Scratch space beside the build, never the shared /tmp.
    work = tempfile.mkdtemp(prefix="bench-preincrement-", dir=build)
    try:
        bench_counting(binary, work, [int(p) for p in args.layouts.split(",")], args.repeat)
        if not args.no_nodrik:
            bench_nodrik(binary, work, args.repeat)
        bench_t0_index(work, args.repeat)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
