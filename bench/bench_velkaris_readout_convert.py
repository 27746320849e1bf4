"""A readout-detector run through the MWPC converter, against numpy.

The run: 4 detector modules of 64 x 64 pixels, 5 x 10^7 records each (2 GB of
8-byte records with their T0 and clock records), 2,000 time-of-flight bins of
20 us, a readout gate module, and a trigger (Kwistel) module whose frames
switch among 3 cases. Each conversion runs in a process of its own, the way a
script does it (LoadParamFiles, SetHistAllocation, LoadKwistelEventFile for
the cases, then LoadEventDataFiles), with the page cache warm and the T0 index
files already made:

- events per second of the counting, with 1 case and with 3 trigger cases, at
  1 and 2 threads, beside numpy decoding the same records and counting them
  with np.bincount (one thread, same run): goal at least 5x with 2 threads;
- the cost of the cases (3 cases against 1, same threads): goal under 10%;
- the peak memory the counting adds (VmHWM over the size after allocation)
  beside one block of 1500 frames and the run's size: goal one block, not the
  run.

Then the matrix fill of 262,144 pixels x 1,000 bins (SetElementContainerMatrix
on histograms of that size): its time, and its peak memory against the
histograms' size and against the matrix it makes (goal: the fill's working
memory under 2x the histograms).

The machine may be shared with other work, so the figures move with its
load: only ratios from the same run mean anything. --records and
--fill-pixels shrink the run where memory or disk are short (the script
says so).

    bench_velkaris_readout_convert.py [--records N] [--fill-pixels N] [--root DIR] [--keep] [--no-fill]

A --root that holds the run of an earlier call with the same --records is
used again without making the run anew.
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
from benchtime import mem_available, proc_status, reset_peak

GOAL_NUMPY = 5.0
GOAL_CASES = 0.10
GOAL_FILL_MEMORY = 2.0
RUN = 4321
MODULES = 4
SIDE = 64
BINS, BIN_WIDTH = 2000, 20
PER_FRAME = 5000          # records of a frame, its T0 and clock included
FILL_BINS = 1000


# ---- the run ----
def wiring(modules, side, bins_text, gate=True, trig=True):
    dets = ""
    for m in range(modules):
        dets += ('<module moduleNo="%d" detType="MWPC" n="1"><detector i="0" detId="%d" numAxis="2" '
                 'numPixel="%d" headPixelId="%d"><axis i="0" size="%d" label="x" start="0"/>'
                 '<axis i="1" size="%d" label="y" start="0"/></detector></module>'
                 % (m % 1000, m, side * side, m * side * side, side, side))
    # More than one DAQ board when the modules are many (module numbers < 1000).
    boards = '<daq daqId="0">%s</daq>' % dets
    extra = ""
    if gate:
        extra += '<daq daqId="2"><module moduleNo="0" detType="READOUTGATE"/></daq>'
    if trig:
        extra += '<daq daqId="3"><module moduleNo="0" detType="KWISTEL" n="0" trigIndex="0"/></daq>'
    return ('<?xml version="1.0" encoding="utf-8"?><wiringInfo inst="XUR" version="1.5" '
            'update="20250101000000"><pixelInfo>%s%s</pixelInfo><tofBinInfo><tofBin patternId="0" '
            'offsetBin="0">0-%d</tofBin></tofBinInfo><tofBinPatternList><tofBinPattern patternId="0" '
            'type="2">%s</tofBinPattern></tofBinPatternList></wiringInfo>'
            % (boards, extra, modules * side * side - 1, bins_text))


def detector(modules, side):
    pos = "".join('<position detId="%d" i="%d" numAxis="2">%d,0,4000,%d,0,0,0,%d,0,%d,%d,10,10</position>'
                  % (m, m, 1000 * m, 10 * side, 10 * side, 5 * side, 5 * side) for m in range(modules))
    return ('<?xml version="1.0" encoding="utf-8"?><detectorInfo inst="XUR" version="1.5" '
            'update="20250101000000"><instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>'
            '<TypicalL2>4000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo><positionInfo n="%d">%s'
            '</positionInfo><bankInfo n="1"><bank bankId="0" i="0" name="all">0-%d</bank></bankInfo>'
            '</detectorInfo>' % (modules, pos, modules - 1))


CASE_INFO = ('<?xml version="1.0"?><caseInfo><filters n="3">' + "".join(
    '<filter i="%d" case="%d"><signal n="1"><kwistel i="0" index="0" io="DIO%dR"/></signal><timeRange/></filter>'
    % (k, k + 1, k + 1) for k in range(3)) + '</filters></caseInfo>')


def readout_frame_heads(pids, first_usec):
    """T0 and clock records of frames (n, 2, 8)."""
    n = len(pids)
    r = np.zeros((n, 2, 8), np.uint8)
    r[:, 0, 0] = 0xB7
    p = pids.astype(np.uint64)
    r[:, 0, 4] = (p << 1) & 0xFF
    r[:, 0, 5] = (p >> 7) & 0xFF
    r[:, 0, 6] = (p >> 15) & 0xFF
    r[:, 0, 7] = (p >> 23) & 0xFF
    usec = first_usec + 40000 * np.arange(n, dtype=np.uint64)
    sec = 536457600 + usec // 1000000
    us = usec % 1000000
    r[:, 1, 0] = 0xB9
    for k in range(4):
        r[:, 1, 1 + k] = (sec >> (8 * k)) & 0xFF
    for k in range(3):
        r[:, 1, 5 + k] = (us >> (8 * k)) & 0xFF
    return r


def write_module(path, rng, frames, first_pid, chunk_frames=2000):
    with open(path, "wb") as f:
        for a in range(0, frames, chunk_frames):
            n = min(chunk_frames, frames - a)
            rec = np.zeros((n, PER_FRAME, 8), np.uint8)
            rec[:, :2, :] = readout_frame_heads(np.arange(first_pid + a, first_pid + a + n), a * 40000)
            tof = rng.randint(1, BINS * BIN_WIDTH, size=(n, PER_FRAME - 2)).astype(np.uint32)
            x = rng.randint(0, SIDE, size=(n, PER_FRAME - 2)).astype(np.uint32)
            y = rng.randint(0, SIDE, size=(n, PER_FRAME - 2)).astype(np.uint32)
            body = rec[:, 2:, :]
            body[..., 0] = 0xB5
            body[..., 1] = tof & 0xFF
            body[..., 2] = (tof >> 8) & 0xFF
            body[..., 3] = (tof >> 16) & 0xFF
            body[..., 4] = (y & 0xF) << 4
            body[..., 5] = y >> 4
            body[..., 6] = x
            rec.tofile(f)


def nodrik_t0(pid):
    return bytes([0x5B, 0, 0]) + int(pid).to_bytes(5, "big")


def nodrik_clock(t):
    s = int(t)
    c = int((t - s) * 32768)
    d = int((t - s - c / 32768.0) * 4e7 + 0.5)
    return bytes([0x5C, (s >> 22) & 0xFF, (s >> 14) & 0xFF, (s >> 6) & 0xFF, ((s << 2) + ((c >> 13) & 3)) & 0xFF,
                  (c >> 5) & 0xFF, ((c << 3) + ((d >> 8) & 7)) & 0xFF, d & 0xFF])


def make_run(root, records):
    frames = max(2, records // PER_FRAME)
    folder = os.path.join(root, "data", "XUR", "XUR%06d_20250101" % RUN)
    os.makedirs(folder)
    os.makedirs(os.path.join(root, "base", "XUR"))
    os.makedirs(os.path.join(root, "user"))
    rng = np.random.RandomState(7)
    for m in range(MODULES):
        write_module(os.path.join(folder, "XUR%06d_00_%03d_000.edb" % (RUN, m)), rng, frames, 1)
    heads = readout_frame_heads(np.arange(1, frames + 1), 0)
    heads.tofile(os.path.join(folder, "XUR%06d_02_000_000.edb" % RUN))
    with open(os.path.join(folder, "XUR%06d_03_000_000.edb" % RUN), "wb") as f:
        for k in range(frames):
            f.write(nodrik_t0(1 + k) + nodrik_clock(2000.0 + 0.04 * k))
            # Input k % 3 + 1 switches to case k % 3 + 1 right at the frame's start.
            f.write(bytes([0x54, 0, 0, 1, ((k % 3) << 3) | 1, 0, 0, 1 << (k % 3)]))
    files = {"wiring": os.path.join(root, "wiring.xml"), "detector": os.path.join(root, "detector.xml"),
             "cases": os.path.join(root, "cases.xml")}
    open(files["wiring"], "w").write(wiring(MODULES, SIDE, "0,%d,%d" % (BINS * BIN_WIDTH, BIN_WIDTH)))
    open(files["detector"], "w").write(detector(MODULES, SIDE))
    open(files["cases"], "w").write(CASE_INFO)
    env = {"VELKARIS_DATA_DIR": os.path.join(root, "data"), "VELKARIS_BASE_DIR": os.path.join(root, "base"),
           "VELKARIS_INST_CODE": "XUR", "VELKARIS_USR_DIR": os.path.join(root, "user"),
           "HOME": os.path.join(root, "user")}
    info = {"files": files, "env": env, "frames": frames, "records": frames * PER_FRAME,
            "neutrons": frames * (PER_FRAME - 2) * MODULES, "folder": folder}
    json.dump(info, open(os.path.join(root, "info.json"), "w"))
    return info


# ---- the numpy peer ----
def numpy_peer(info, sample):
    """Decodes the records of the four modules and counts them per pixel and
    bin with np.bincount, 25 million records at a time (fewer, larger counts:
    each np.bincount returns the whole 16,384 x 2,000 histogram); returns
    (seconds, counts of the sample pixels)."""
    hist = np.zeros(MODULES * SIDE * SIDE * BINS, np.int64)
    t0 = time.perf_counter()
    for m in range(MODULES):
        path = os.path.join(info["folder"], "XUR%06d_00_%03d_000.edb" % (RUN, m))
        with open(path, "rb") as f:
            while True:
                raw = np.fromfile(f, np.uint8, count=8 * 25000000)
                if raw.size == 0:
                    break
                r = raw.reshape(-1, 8)
                r = r[r[:, 0] == 0xB5]
                tof = r[:, 1].astype(np.uint32) | (r[:, 2].astype(np.uint32) << 8) | (r[:, 3].astype(np.uint32) << 16)
                x = r[:, 6].astype(np.int64)
                y = ((r[:, 5].astype(np.int64) & 0xF) << 4) + (r[:, 4].astype(np.int64) >> 4)
                keep = (tof < BINS * BIN_WIDTH) & (x < SIDE) & (y < SIDE)
                pixel = m * SIDE * SIDE + x[keep] * SIDE + y[keep]
                hist += np.bincount(pixel * BINS + tof[keep] // BIN_WIDTH, minlength=hist.size)
    seconds = time.perf_counter() - t0
    h = hist.reshape(-1, BINS)
    return seconds, {int(p): h[p].tolist() for p in sample}


# ---- the conversions, each in its own process ----
def child_count(args):
    import KoltaVelkaris as V
    info = json.load(open(os.path.join(args.root, "info.json")))
    os.environ.update(info["env"])
    os.environ["VELKARIS_LOG_QUIET"] = "Y"
    V.VelkarisCheckLogQuiet()
    threads, cases = args.child_threads, args.child_cases
    files = info["files"]
    c = V.VelkarisEventDataConverterMWPC()
    assert c.LoadParamFiles(files["wiring"], files["detector"], files["cases"] if cases > 1 else "")
    c.SetHistAllocation(threads)
    assert c.PutNumOfCases() == cases, c.PutNumOfCases()
    data = info["env"]["VELKARIS_DATA_DIR"]
    if cases > 1:
        c.LoadKwistelEventFile(RUN, data)
    base = proc_status("VmRSS")
    resettable = reset_peak()
    t0 = time.perf_counter()
    assert c.LoadEventDataFiles(RUN, data) == 0
    out = {"seconds": time.perf_counter() - t0, "team": c._NumOfMulTh,
           "peak": proc_status("VmHWM") - base if resettable else None}
    sample = json.loads(args.sample)
    out["sample"] = {str(p): np.sum([c.PutHist(p, k) for k in range(1, cases + 1)], axis=0).tolist()
                     for p in sample}
    print(json.dumps(out), flush=True)
    os._exit(0)


def child_fill(args):
    import KoltaCore as K
    import KoltaVelkaris as V
    root = args.root
    pixels = args.child_fill
    side = SIDE
    dets = pixels // (side * side)
    w, d = os.path.join(root, "fill_wiring.xml"), os.path.join(root, "fill_detector.xml")
    open(w, "w").write(wiring(dets, side, "0,%d,%d" % (FILL_BINS * 40, 40), gate=False, trig=False))
    open(d, "w").write(detector(dets, side))
    os.environ["VELKARIS_LOG_QUIET"] = "Y"
    V.VelkarisCheckLogQuiet()
    c = V.VelkarisEventDataConverterMWPC()
    assert c.LoadParamFiles(w, d)
    c.SetHistAllocation(1)
    hist_bytes = pixels * FILL_BINS * 8
    mat = K.ElementContainerMatrix()
    base = proc_status("VmRSS")
    resettable = reset_peak()
    t0 = time.perf_counter()
    assert c.SetElementContainerMatrixForPseudOnLineMon(mat) == 0
    out = {"seconds": time.perf_counter() - t0, "pixels": pixels, "hist_bytes": hist_bytes,
           "peak": proc_status("VmHWM") - base if resettable else None,
           "kept": proc_status("VmRSS") - base, "arrays": mat.PutSize()}
    print(json.dumps(out), flush=True)
    os._exit(0)


def run_child(extra, root):
    cmd = [sys.executable, os.path.abspath(__file__), "--root", root] + extra
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for line in reversed(p.stdout.splitlines()):
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError("child failed: %s\n%s" % (" ".join(cmd), p.stderr[-2000:]))


def mb(b):
    return "%.0f MB" % (b / 1e6)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--records", type=int, default=50000000, help="records per detector module")
    ap.add_argument("--fill-pixels", type=int, default=262144)
    ap.add_argument("--root")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--no-fill", action="store_true", help="only the counting")
    ap.add_argument("--child-threads", type=int)
    ap.add_argument("--child-cases", type=int)
    ap.add_argument("--child-fill", type=int)
    ap.add_argument("--sample", default="[]")
    args = ap.parse_args()
    if args.child_fill:
        return child_fill(args)
    if args.child_threads:
        return child_count(args)

    records = args.records
    if args.root:
        os.makedirs(args.root, exist_ok=True)
    free = shutil.disk_usage(args.root or tempfile.gettempdir()).free
    if MODULES * records * 8 > free // 2:
        records = int(free // 2 // (MODULES * 8))
        print("note: disk is short; %d records per module instead of %d" % (records, args.records))
    root = args.root or tempfile.mkdtemp(prefix="bench-readout-")
    try:
        t0 = time.perf_counter()
        made = os.path.join(root, "info.json")
        if args.root and os.path.exists(made) and json.load(open(made))["records"] == max(2, records // PER_FRAME) * PER_FRAME:
            # A run kept with --keep --root is used again as it is.
            info = json.load(open(made))
        else:
            info = make_run(root, records)
        run_bytes = MODULES * info["records"] * 8
        block_bytes = 1500 * PER_FRAME * 8
        print("run: %d modules x %d records (%s), %d frames, %d neutrons; made in %.0f s"
              % (MODULES, info["records"], mb(run_bytes), info["frames"], info["neutrons"], time.perf_counter() - t0))
        # A first conversion makes the T0 index files; it also warms the page cache.
        run_child(["--child-threads", "1", "--child-cases", "3"], root)
        sample = [0, 1, 4095, 4096, 8191, 12345, 16383]
        np_seconds, np_sample = numpy_peer(info, sample)
        np_rate = info["neutrons"] / np_seconds
        print("numpy decode + bincount, 1 thread: %.1f M events/s" % (np_rate / 1e6))
        rates = {}
        for cases in (1, 3):
            for threads in (1, 2):
                out = run_child(["--child-threads", str(threads), "--child-cases", str(cases),
                                 "--sample", json.dumps(sample)], root)
                bad = [p for p in sample if out["sample"][str(p)] != np_sample[p]]
                rate = info["neutrons"] / out["seconds"]
                rates[(cases, threads)] = rate
                peak = out["peak"]
                print("converter, %d case(s), %d thread(s): %.1f M events/s = %.2fx numpy; peak added %s "
                      "(one block %s, run %s)%s"
                      % (cases, threads, rate / 1e6, rate / np_rate, mb(peak) if peak is not None else "n/a",
                         mb(block_bytes), mb(run_bytes), "" if not bad else "; PIXELS DIFFER: %s" % bad))
        r2 = rates[(1, 2)] / np_rate
        print("goal: 2 threads at least %.0fx numpy: %.2fx -> %s" % (GOAL_NUMPY, r2, "met" if r2 >= GOAL_NUMPY
                                                                      else "NOT met"))
        for threads in (1, 2):
            cost = 1.0 - rates[(3, threads)] / rates[(1, threads)]
            print("cost of 3 cases against 1, %d thread(s): %.1f%% (goal under %.0f%%)"
                  % (threads, 100 * cost, 100 * GOAL_CASES))

        if args.no_fill:
            return
        pixels = args.fill_pixels
        need = pixels * FILL_BINS * 8 * 5
        while pixels > SIDE * SIDE and need > mem_available() // 2:
            pixels //= 2
            need //= 2
        if pixels != args.fill_pixels:
            print("note: memory is short; the fill uses %d pixels instead of %d" % (pixels, args.fill_pixels))
        pixels -= pixels % (SIDE * SIDE)
        out = run_child(["--child-fill", str(pixels)], root)
        matrix_bytes = pixels * (3 * FILL_BINS + 1) * 8
        print("fill of %d pixels x %d bins: %.2f s; peak added %s, histograms %s, matrix data %s; "
              "peak beyond the matrix's data = %.2fx the histograms (goal under %.0fx)"
              % (pixels, FILL_BINS, out["seconds"], mb(out["peak"] or 0), mb(out["hist_bytes"]), mb(matrix_bytes),
                 ((out["peak"] or 0) - matrix_bytes) / out["hist_bytes"], GOAL_FILL_MEMORY))
    finally:
        if not args.keep and not args.root:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
