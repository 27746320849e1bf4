"""The one-dimensional readout detector against numpy.

(a) Decoding and counting in memory: N 8-byte records of one module (frames
of 5,000 records, each starting with its T0 and clock records) decoded and
counted into 25,000 pixels x 400 TOF bins of 100 us by the converter's
counting pass (PreIncrement: DecodeEventData and the histogram increment of
every record), with 1 and 2 threads; numpy does the same with a structured
dtype decode (the T0 rule by a cumulative sum) and np.bincount, one thread.
Records per second. Goal: at least 100 M/s with 2 threads and at least 5x
numpy.

(b) A synthetic run on disk (a readout gate and four tube modules of 25 tubes
x 250 pixels, 25,000 pixels, 400 bins; about 1 GB of records), warm page
cache, through LoadEventDataFiles + SetElementContainerMatrix at 1 and 2
threads, against numpy reading, decoding and binning the same files. Events
and MB per second. Goal: at least 3x numpy's events/s with 2 threads.

Both check that the counts agree with numpy's. The machine may be shared:
only the ratios of one run mean much.

    bench_pirun.py [--records N] [--run-mb M] [--root DIR] [--keep]
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

import numpy as np

TUBES, PIXELS, MODULES = 25, 250, 4
NPIX = TUBES * PIXELS * MODULES
BINS, WIDTH = 400, 100
PER_FRAME = 5000
RUN = 7777
REC = np.dtype([("h", "u1"), ("t0", "u1"), ("t1", "u1"), ("t2", "u1"), ("b4", "u1"), ("tube", "u1"),
                ("pix", "u1"), ("b7", "u1")])


def wiring():
    mods = ""
    for m in range(MODULES):
        dets = "".join('<detector i="%d" detId="%d" numAxis="1" numPixel="%d" headPixelId="%d"/>'
                       % (t, m * TUBES + t, PIXELS, (m * TUBES + t) * PIXELS) for t in range(TUBES))
        mods += '<module moduleNo="%d" detType="PSD" n="%d">%s</module>' % (m, TUBES, dets)
    return ('<?xml version="1.0" encoding="utf-8"?><wiringInfo inst="XUR" version="1.5" update="20250101000000">'
            '<pixelInfo><daq daqId="0">%s</daq><daq daqId="2"><module moduleNo="0" detType="READOUTGATE"/></daq>'
            '</pixelInfo><tofBinInfo><tofBin patternId="0" offsetBin="0">0-%d</tofBin></tofBinInfo>'
            '<tofBinPatternList><tofBinPattern patternId="0" type="2">0,%d,%d</tofBinPattern></tofBinPatternList>'
            '</wiringInfo>' % (mods, NPIX - 1, BINS * WIDTH, WIDTH))


DETECTOR = ('<?xml version="1.0" encoding="utf-8"?><detectorInfo inst="XUR" version="1.5" update="20250101000000">'
            '<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition><TypicalL2>2000</TypicalL2>'
            '<TypicalDS>0.01</TypicalDS></instrumentInfo><efficiency><param i="0" pixId="0">1.0</param>'
            '</efficiency></detectorInfo>')


def frames(n_frames, first_pid, rng):
    """Records of n frames: T0, clock, then neutrons (some beyond the bins)."""
    r = np.zeros((n_frames, PER_FRAME), REC)
    pid = np.arange(first_pid, first_pid + n_frames, dtype=np.uint64)
    r["h"][:, 0] = 0xB7
    r["b4"][:, 0] = (pid << 1) & 0xFF
    r["tube"][:, 0] = (pid >> 7) & 0xFF
    r["pix"][:, 0] = (pid >> 15) & 0xFF
    r["b7"][:, 0] = (pid >> 23) & 0xFF
    usec = 40000 * (pid - first_pid)
    sec = 536457600 + usec // 1000000
    us = usec % 1000000
    r["h"][:, 1] = 0xB9
    r["t0"][:, 1], r["t1"][:, 1], r["t2"][:, 1] = sec & 0xFF, (sec >> 8) & 0xFF, (sec >> 16) & 0xFF
    r["b4"][:, 1], r["tube"][:, 1] = (sec >> 24) & 0xFF, us & 0xFF
    r["pix"][:, 1], r["b7"][:, 1] = (us >> 8) & 0xFF, (us >> 16) & 0xFF
    body = r[:, 2:]
    tof = rng.randint(0, int(BINS * WIDTH * 1.05), size=body.shape).astype(np.uint32)
    body["h"] = 0xB5
    body["t0"], body["t1"], body["t2"] = tof & 0xFF, (tof >> 8) & 0xFF, (tof >> 16) & 0xFF
    body["tube"] = rng.randint(0, TUBES, size=body.shape)
    body["pix"] = rng.randint(0, PIXELS, size=body.shape)
    return r.reshape(-1)


def numpy_index(recs, head, seen_t0=False):
    """Decode one buffer of a module: the histogram index (pixel * BINS + bin)
    of every neutron counted."""
    h = recs["h"]
    seen = np.cumsum(h == 0xB7) > 0
    if seen_t0:
        seen[:] = True
    tof = recs["t0"].astype(np.int32) | (recs["t1"].astype(np.int32) << 8) | (recs["t2"].astype(np.int32) << 16)
    ok = (h == 0xB5) & seen & (recs["tube"] < TUBES) & (recs["pix"] < PIXELS) & (tof < BINS * WIDTH)
    pix = head + recs["tube"][ok].astype(np.int32) * PIXELS + recs["pix"][ok]
    return pix * BINS + tof[ok] // WIDTH


def numpy_count(parts):
    """One bincount over the indexes of every buffer (adding per-buffer
    counts of 10^7 bins costs more than the decoding)."""
    return np.bincount(np.concatenate(parts), minlength=NPIX * BINS)


def setup_env(root, threads):
    os.environ.update(VELKARIS_DATA_DIR=os.path.join(root, "data"), VELKARIS_BASE_DIR=os.path.join(root, "base"),
                      VELKARIS_INST_CODE="XUR", VELKARIS_USR_DIR=os.path.join(root, "user"),
                      VELKARIS_LOG_QUIET="Y", VELKARIS_MULTH=str(threads), HOME=os.path.join(root, "home"))


def in_memory(root, n_records):
    import KoltaPirun as P
    rng = np.random.RandomState(5)
    n_frames = max(1, n_records // PER_FRAME)
    chunk = 2000
    recs = np.concatenate([frames(min(chunk, n_frames - a), 100 + a, rng) for a in range(0, n_frames, chunk)])
    n = len(recs)
    data = memoryview(recs.view(np.uint8))
    t0table = list(range(0, n, PER_FRAME)) + [n]
    clocks = [40000.0] * len(t0table)
    out = {}
    for threads in (1, 2):
        setup_env(root, threads)
        conv = P.PirunEventDataConverterReadout1d()
        assert conv.LoadParamFiles(os.path.join(root, "wiring.xml"), os.path.join(root, "detector.xml"))
        conv.SetHistAllocation(1)
        t = time.perf_counter()
        conv.PreIncrement(0, 1, data, t0table, clocks, [])
        out[threads] = time.perf_counter() - t
        if threads == 2:
            mine = np.array([sum(conv.PutHist(p, 1)) for p in range(TUBES * PIXELS, 2 * TUBES * PIXELS, 97)])
        del conv
    t = time.perf_counter()
    step = 10 ** 7 // PER_FRAME * PER_FRAME
    parts = [numpy_index(recs[a:a + step], TUBES * PIXELS, seen_t0=a > 0) for a in range(0, n, step)]
    counts = numpy_count(parts)
    t_np = time.perf_counter() - t
    events = int(counts.sum())
    del parts
    theirs = counts.reshape(NPIX, BINS)[TUBES * PIXELS:2 * TUBES * PIXELS:97].sum(axis=1)
    same = np.array_equal(mine, theirs)
    print("(a) %d records in memory, %d neutrons counted, counts equal to numpy's: %s" % (n, events, same))
    for threads in (1, 2):
        print("    Pirun %d thread(s): %.2f s, %.1f M records/s, %.2fx numpy"
              % (threads, out[threads], n / out[threads] / 1e6, t_np / out[threads]))
    print("    numpy (structured decode + bincount): %.2f s, %.1f M records/s" % (t_np, n / t_np / 1e6))


def on_disk(root, run_mb, keep_made):
    import KoltaCore as K
    import KoltaPirun as P
    folder = os.path.join(root, "data", "XUR", "XUR%06d_20250101" % RUN)
    per_module = run_mb * 1024 * 1024 // MODULES // 8 // PER_FRAME
    if not os.path.isdir(folder):
        os.makedirs(folder)
        rng = np.random.RandomState(9)
        gate = frames(per_module, 1000, rng)
        gate = gate.reshape(-1, PER_FRAME)[:, :2].reshape(-1)
        gate.tofile(os.path.join(folder, "XUR%06d_02_000_000.edb" % RUN))
        for m in range(MODULES):
            with open(os.path.join(folder, "XUR%06d_00_%03d_000.edb" % (RUN, m)), "wb") as f:
                for a in range(0, per_module, 1000):
                    frames(min(1000, per_module - a), 1000 + a, rng).tofile(f)
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".edb") and "_00_" in f)
    size = sum(os.path.getsize(f) for f in files) + os.path.getsize(
        os.path.join(folder, "XUR%06d_02_000_000.edb" % RUN))
    for f in files:  # warm the page cache
        with open(f, "rb") as fh:
            while fh.read(1 << 24):
                pass
    out = {}
    total = None
    for threads in (1, 2):
        setup_env(root, threads)
        for made in [os.path.join(folder, x) for x in os.listdir(folder) if x.endswith(".t0b")]:
            os.remove(made)
        conv = P.PirunEventDataConverterReadout1d()
        assert conv.LoadParamFiles(os.path.join(root, "wiring.xml"), os.path.join(root, "detector.xml"))
        conv.SetHistAllocation(1)
        ecm = K.ElementContainerMatrix()
        t = time.perf_counter()
        assert conv.LoadEventDataFiles(RUN, os.path.join(root, "data")) == 0
        assert conv.SetElementContainerMatrix(ecm, 1) == 0
        out[threads] = time.perf_counter() - t
        total = sum(ecm(a, c).PutHeaderPointer().PutDouble("TotalCounts")
                    for a in range(ecm.PutSize()) for c in range(ecm(a).PutSize()))
        del ecm, conv
    t = time.perf_counter()
    parts = [numpy_index(np.fromfile(f, dtype=REC), m * TUBES * PIXELS) for m, f in enumerate(files)]
    counts = numpy_count(parts)
    t_np = time.perf_counter() - t
    events = int(counts.sum())
    del parts
    print("(b) run of %.0f MB (%d module files + gate), %d neutrons; Pirun total equal to numpy's: %s"
          % (size / 1e6, len(files), events, total == counts.sum()))
    for threads in (1, 2):
        print("    Pirun %d thread(s): %.2f s, %.1f M events/s, %.0f MB/s, %.2fx numpy"
              % (threads, out[threads], events / out[threads] / 1e6, size / out[threads] / 1e6,
                 t_np / out[threads]))
    print("    numpy (read, decode, bincount): %.2f s, %.1f M events/s, %.0f MB/s"
          % (t_np, events / t_np / 1e6, size / t_np / 1e6))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--records", type=int, default=10 ** 8)
    ap.add_argument("--run-mb", type=int, default=1024)
    ap.add_argument("--root")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    root = a.root or tempfile.mkdtemp(prefix="bench-pirun-")
    for d in ("data", "base/XUR", "user", "home"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    with open(os.path.join(root, "wiring.xml"), "w") as f:
        f.write(wiring())
    with open(os.path.join(root, "detector.xml"), "w") as f:
        f.write(DETECTOR)
    try:
        if a.records > 0:
            in_memory(root, a.records)
        if a.run_mb > 0:
            on_disk(root, a.run_mb, a.keep)
    finally:
        if not a.keep and not a.root:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
