"""MuNid and RPMT event conversion of the small-angle module, against numpy.

MuNid: a run of 4 modules, each one detector of 256 x 256 position
channels, 16-byte records in frames of 5000 (a clock-carrying T0 and 4999
neutrons), 1,000 time-of-flight bins of 40 us. Each conversion runs in a
process of its own the way a script does it (LoadParamFiles,
SetHistAllocation, LoadEventDataFiles), the page cache warm and the T0
indexes made beforehand:

- records per second of the decoding and counting at 1 and 2 threads,
  beside numpy reading the same files, decoding them through a structured
  dtype and counting with np.bincount (one thread, same run): goal at least
  5x numpy with 2 threads;
- the peak memory the counting adds (VmHWM over the size before the
  histograms were made) against the size of the histograms (pixels x bins x
  8 bytes): goal under 1.5x.

RPMT: RPMTDataConverter.Execute on raw tube-type records (8 bytes; pairs of
an axis-1 and an axis-0 record), MB/s of input beside numpy doing the same
decode, pairing and encode of the same records (goal: faster).

The machine may be shared: only ratios from the same run mean anything.
--records, --bins and --rpmt-records shrink the runs where memory or disk
are short (the script says so).

    bench_sansred_munid.py [--records N] [--bins N] [--rpmt-records N] [--root DIR] [--keep]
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
from sansredsynth import MUNID_DTYPE, munid_t0, rpmt_raw  # noqa: E402
from benchtime import mem_available, proc_status, reset_peak  # noqa: E402

GOAL_NUMPY = 5.0
GOAL_MEMORY = 1.5
RUN = 4321
MODULES = 4
SIDE = 256
BIN_WIDTH = 40
PER_FRAME = 5000
HEAD = '<?xml version="1.0" encoding="utf-8"?>'
# The peer reads a record as four aligned little-endian words: numpy decodes
# those far faster than the byte fields of MUNID_DTYPE (2.5x on this machine).
WORDS = np.dtype([("w0", "<u4"), ("w1", "<u4"), ("w2", "<u4"), ("w3", "<u4")])


def wiring(bins):
    mods = ""
    for m in range(MODULES):
        mods += ('<module moduleNo="%d" detType="MUNID" n="1"><detector i="0" detId="%d" numAxis="2" '
                 'numPixel="%d" headPixelId="%d"><axis i="0" size="%d" label="x" start="0"/>'
                 '<axis i="1" size="%d" label="y" start="0"/></detector></module>'
                 % (m, m, SIDE * SIDE, m * SIDE * SIDE, SIDE, SIDE))
    return HEAD + ('<wiringInfo inst="XUR" version="1.5" update="20250101000000"><pixelInfo>'
                   '<daq daqId="0">%s</daq></pixelInfo><tofBinInfo><tofBin patternId="0" offsetBin="0">0-%d'
                   '</tofBin></tofBinInfo><tofBinPatternList><tofBinPattern patternId="0" type="2">0,%d,%d'
                   '</tofBinPattern></tofBinPatternList></wiringInfo>'
                   % (mods, MODULES * SIDE * SIDE - 1, bins * BIN_WIDTH, BIN_WIDTH))


def detector():
    pos = "".join('<position detId="%d" i="%d" numAxis="2">%d,0,4000,256,0,0,0,256,0,1,1,1,1</position>'
                  % (m, m, 300 * m) for m in range(MODULES))
    return HEAD + ('<detectorInfo inst="XUR" version="1.5" update="20250101000000"><instrumentInfo><L1>18000'
                   '</L1><samplePosition>0,0,0</samplePosition><TypicalL2>4000</TypicalL2><TypicalDS>0.01'
                   '</TypicalDS></instrumentInfo><positionInfo n="%d">%s</positionInfo><bankInfo n="1">'
                   '<bank bankId="0" i="0" name="all">0-%d</bank></bankInfo></detectorInfo>'
                   % (MODULES, pos, MODULES - 1))


def make_run(root, records, bins):
    """Module files of `records` records in all; the neutrons' TOFs cover the
    bins and 5% more, their positions the whole detector."""
    folder = os.path.join(root, "data", "XUR", "XUR%06d_20250101" % RUN)
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(7)
    frames = max(1, records // (MODULES * PER_FRAME))
    tof_max = bins * BIN_WIDTH * 1.05
    for m in range(MODULES):
        path = os.path.join(folder, "XUR%06d_00_%03d_000.edb" % (RUN, m))
        with open(path, "wb") as f:
            for first in range(0, frames, 200):
                n = min(200, frames - first)
                block = np.zeros((n, PER_FRAME), dtype=MUNID_DTYPE)
                for k in range(n):
                    block[k, 0] = munid_t0(first + k + 1, 536457600 + (first + k) // 25, 1311 * ((first + k) % 25))[0]
                nb = block[:, 1:]
                c = (rng.uniform(0.0, tof_max, nb.shape) * 268435455.0 / 2684.33455 / 1000.0).astype(np.uint32)
                nb["tof"] = c << 4
                nb["kind"], nb["family"], nb["check"], nb["trailer"] = 0x83, 0x47, 0x81, 0x4F
                X = rng.integers(0, SIDE * 2000, nb.shape, dtype=np.uint32)
                Y = rng.integers(0, SIDE * 2000, nb.shape, dtype=np.uint32)
                for k in range(3):
                    nb["x"][..., k] = (X >> (8 * k)) & 0xFF
                    nb["y"][..., k] = (Y >> (8 * k)) & 0xFF
                block.tofile(f)
    with open(os.path.join(root, "wiring.xml"), "w") as f:
        f.write(wiring(bins))
    with open(os.path.join(root, "detector.xml"), "w") as f:
        f.write(detector())
    return frames * PER_FRAME * MODULES


def environment(root):
    env = dict(os.environ)
    for sub in ("base/XUR", "user"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    env.update({"VELKARIS_DATA_DIR": os.path.join(root, "data"), "VELKARIS_BASE_DIR": os.path.join(root, "base"),
                "VELKARIS_INST_CODE": "XUR", "VELKARIS_USR_DIR": os.path.join(root, "user"),
                "VELKARIS_LOG_QUIET": "Y", "OMP_WAIT_POLICY": "passive"})
    return env


# ---- children: one measurement per process ----
def child_count(args):
    import KoltaSansred as S
    before = proc_status("VmRSS")
    conv = S.EventDataConverterMuNid()
    assert conv.LoadParamFiles(os.path.join(args.root, "wiring.xml"), os.path.join(args.root, "detector.xml"))
    conv.SetHistAllocation(args.threads)
    reset_peak()
    t = time.perf_counter()
    r = conv.LoadEventDataFiles(RUN, "")
    dt = time.perf_counter() - t
    total = sum(sum(conv.PutHist(p, 1)) for p in (0, 1, 70000, 262143))
    print(json.dumps({"seconds": dt, "result": r, "peak": proc_status("VmHWM") - before, "sample": total}),
          flush=True)


def child_numpy(args):
    folder = os.path.join(args.root, "data", "XUR", "XUR%06d_20250101" % RUN)
    before = proc_status("VmRSS")
    reset_peak()
    t = time.perf_counter()
    pixels = MODULES * SIDE * SIDE
    hist = np.zeros(pixels * args.bins, dtype=np.float64)
    for m in range(MODULES):
        path = os.path.join(folder, "XUR%06d_00_%03d_000.edb" % (RUN, m))
        parts = []
        with open(path, "rb") as f:
            while True:
                r = np.fromfile(f, dtype=WORDS, count=1 << 22)
                if len(r) == 0:
                    break
                w0, w1, w2, w3 = r["w0"], r["w1"], r["w2"], r["w3"]
                ok = ((w1 >> 16) == 0x4783) & ((w3 >> 16) == 0x4F81)
                tof = (((w0 >> 16) | ((w1 & 0xFFFF) << 16)) >> 4)[ok] * 2684.33455 / 268435455.0 * 1000.0
                Y = (w2 & 0xFFFFFF)[ok]
                X = ((w2 >> 24) | ((w3 & 0xFFFF) << 8))[ok]
                x = (X * 1677.7215 / 16777215.0 / 0.2).astype(np.int64)
                y = (Y * 1677.7215 / 16777215.0 / 0.2).astype(np.int64)
                b = (tof // BIN_WIDTH).astype(np.int64)
                keep = (x < SIDE) & (y < SIDE) & (b < args.bins)
                parts.append(((m * SIDE * SIDE + x * SIDE + y) * args.bins + b)[keep])
        # One count per module: a bincount per chunk would make and add a
        # whole histogram each time.
        hist += np.bincount(np.concatenate(parts), minlength=pixels * args.bins)
    dt = time.perf_counter() - t
    sample = sum(hist[p * args.bins:(p + 1) * args.bins].sum() for p in (0, 1, 70000, 262143))
    print(json.dumps({"seconds": dt, "peak": proc_status("VmHWM") - before, "sample": sample}), flush=True)


def child_rpmt(args):
    import KoltaSansred as S
    c = S.RPMTDataConverter()
    out = os.path.join(args.root, "rpmt_out")
    os.makedirs(out, exist_ok=True)
    t = time.perf_counter()
    ok = c.Execute([os.path.join(args.root, "rpmt.edb")], out, 1)
    dt = time.perf_counter() - t
    print(json.dumps({"seconds": dt, "ok": ok}), flush=True)


def child_rpmt_numpy(args):
    """The same decode, pairing (clean alternating pairs) and encode with numpy."""
    out = os.path.join(args.root, "rpmt_np")
    os.makedirs(out, exist_ok=True)
    t = time.perf_counter()
    files = [open(os.path.join(out, "m%02d.edb" % k), "wb") for k in range(64)]
    pairs = 0
    with open(os.path.join(args.root, "rpmt.edb"), "rb") as fi:
        while True:
            # Chunks of whole pairs: memory of a chunk, not of the file.
            raw = np.fromfile(fi, dtype=np.uint8, count=8 << 22)
            if len(raw) < 16:
                break
            r = raw[:len(raw) // 16 * 16].reshape(-1, 8).astype(np.uint32)
            tt = (r[:, 1] << 16) | (r[:, 2] << 8) | r[:, 3]
            axis = r[:, 4]
            phl = (r[:, 5] << 4) | (r[:, 6] >> 4)
            phr = ((r[:, 6] & 0xF) << 8) | r[:, 7]
            s = phl + phr
            h = (s * 1024) >> 12
            pos = (1024 * phl // np.maximum(s, 1)) // 2
            b, a = slice(0, None, 2), slice(1, None, 2)
            ok = (axis[b] != axis[a]) & (tt[b] != tt[a]) & (np.abs(tt[b].astype(np.int64) - tt[a]) < 32)
            ok &= (h[b] >= 128) & (h[b] <= 1024) & (h[a] >= 128) & (h[a] <= 1024)
            ok &= (pos[b] >= 104) & (pos[a] >= 104)
            c = (pos[b] - 104)[ok]
            d = (pos[a] - 104)[ok].astype(np.float64)
            tm = ((tt[b].astype(np.uint64) + tt[a]) // 2)[ok]
            x = 1024.0 / (d + 1.0) - 1.0
            e = np.trunc(x * 1024.0 / (x + 1.0)).clip(0).astype(np.uint32)
            f = 1024 - e
            rec = np.empty((len(c), 8), dtype=np.uint8)
            rec[:, 0] = 0x5A
            rec[:, 1], rec[:, 2], rec[:, 3] = (tm >> 16) & 0xFF, (tm >> 8) & 0xFF, tm & 0xFF
            rec[:, 4] = (((c >> 3) + 1) & 0xF8) | (c & 7)
            rec[:, 5] = e >> 4
            rec[:, 6] = ((f >> 8) + 16 * e) & 0xFF
            rec[:, 7] = f & 0xFF
            module = c // 8 + 1
            order = np.argsort(module, kind="stable")
            rec, module = rec[order], module[order]
            bounds = np.searchsorted(module, np.arange(0, 65))
            for k in range(64):
                rec[bounds[k]:bounds[k + 1]].tofile(files[k])
            pairs += int(ok.sum())
    for fo in files:
        fo.close()
    dt = time.perf_counter() - t
    print(json.dumps({"seconds": dt, "pairs": pairs}), flush=True)


def make_rpmt(root, records):
    rng = np.random.default_rng(11)
    n = records // 2
    path = os.path.join(root, "rpmt.edb")
    with open(path, "wb") as f:
        for first in range(0, n, 1 << 22):
            k = min(1 << 22, n - first)
            t = (np.arange(first, first + k, dtype=np.uint64) * 40 % (1 << 24)).astype(np.uint32)
            S_ = 1088
            ch = rng.integers(104, 360, k)
            ps = rng.integers(104, 400, k)
            pb = (2 * ch * S_ + 1023) // 1024
            pa = (2 * ps * S_ + 1023) // 1024
            rec = np.empty((2 * k, 8), dtype=np.uint8)
            rec[0::2] = rpmt_raw(t, 1, pb, S_ - pb)
            rec[1::2] = rpmt_raw(t + 4, 0, pa, S_ - pa)
            rec.tofile(f)
    return 2 * n


def run_child(mode, root, env, extra=()):
    cmd = [sys.executable, os.path.abspath(__file__), "--child", mode, "--root", root] + list(extra)
    p = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit("child %s failed:\n%s\n%s" % (mode, p.stdout[-2000:], p.stderr[-2000:]))
    return json.loads(p.stdout.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--records", type=int, default=10 ** 8)
    ap.add_argument("--bins", type=int, default=1000)
    ap.add_argument("--rpmt-records", type=int, default=10 ** 8)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--root")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--child")
    args = ap.parse_args()
    if args.child:
        {"count": child_count, "numpy": child_numpy, "rpmt": child_rpmt, "rpmt_numpy": child_rpmt_numpy}[args.child](args)
        return

    root = args.root or tempfile.mkdtemp(prefix="sansred-bench-")
    free_disk = shutil.disk_usage(root).free
    records, bins, rpmt_records = args.records, args.bins, args.rpmt_records
    need = records * 16 + rpmt_records * 8 * 2
    if need > free_disk // 2:
        scale = (free_disk // 2) / need
        records, rpmt_records = int(records * scale), int(rpmt_records * scale)
        print("disk: %.1f GB free, runs scaled to %d MuNid and %d RPMT records" % (free_disk / 1e9, records,
                                                                                  rpmt_records))
    hist_bytes = MODULES * SIDE * SIDE * bins * 8
    # Two counting copies at 2 threads and numpy's sum plus one bincount result.
    while 2.5 * hist_bytes > mem_available() // 2 and bins > 50:
        bins //= 2
        hist_bytes = MODULES * SIDE * SIDE * bins * 8
        print("memory: %.1f GB available, bins scaled to %d" % (mem_available() / 1e9, bins))
    env = environment(root)
    args_extra = ["--bins", str(bins)]
    try:
        t = time.perf_counter()
        n = make_run(root, records, bins)
        print("MuNid run: %d records (%.2f GB) in %.0f s; %d pixels x %d bins (%.2f GB of histograms)"
              % (n, n * 16 / 1e9, time.perf_counter() - t, MODULES * SIDE * SIDE, bins, hist_bytes / 1e9))
        # The T0 indexes are made by a first conversion; the page cache warms.
        run_child("count", root, env, ["--threads", "1"] + args_extra)
        res = {}
        for th in (1, 2):
            res[th] = run_child("count", root, env, ["--threads", str(th)] + args_extra)
        ref = run_child("numpy", root, env, args_extra)
        for th in (1, 2):
            r = res[th]
            print("MuNid decode+histogram, %d thread(s): %.2f s, %.1f M records/s; numpy %.2f s, %.1f M records/s;"
                  " ratio %.2fx%s; peak memory added %.2f GB = %.2fx the histograms%s"
                  % (th, r["seconds"], n / r["seconds"] / 1e6, ref["seconds"], n / ref["seconds"] / 1e6,
                     ref["seconds"] / r["seconds"], " (goal %.0fx at 2 threads)" % GOAL_NUMPY if th == 2 else "",
                     r["peak"] / 1e9, r["peak"] / hist_bytes, " (goal under %.1fx)" % GOAL_MEMORY if th == 2 else ""))
        print("numpy peak memory added %.2f GB = %.2fx the histograms" % (ref["peak"] / 1e9, ref["peak"] / hist_bytes))
        same = abs(res[1]["sample"] - ref["sample"]) < 0.5 and abs(res[2]["sample"] - ref["sample"]) < 0.5
        print("sample pixels agree with numpy: %s (%g)" % (same, ref["sample"]))

        shutil.rmtree(os.path.join(root, "data"), ignore_errors=True)
        m = make_rpmt(root, rpmt_records)
        mb = m * 8 / 1e6
        run_child("rpmt", root, env)  # warm
        r = run_child("rpmt", root, env)
        p = run_child("rpmt_numpy", root, env)
        print("RPMT Execute: %d records (%.0f MB): %.2f s, %.0f MB/s; numpy %.2f s, %.0f MB/s; ratio %.2fx (goal > 1)"
              % (m, mb, r["seconds"], mb / r["seconds"], p["seconds"], mb / p["seconds"], p["seconds"] / r["seconds"]))
    finally:
        if not args.keep and not args.root:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
