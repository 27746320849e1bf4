"""In-memory four-dimensional matrix: step-by-step import of a rotation scan
of PIXELS x BINS energy-transfer spectra (one record of 12 x PIXELS x BINS
bytes an angle), keeping the last KEEP records (the oldest label removed
after each import), against numpy building the same float32 arrays from the
same per-pixel values (bin centres, np.concatenate); then SaveData/LoadData
of the KEEP-record matrix (warm cache) against np.save/np.load of the same
arrays, and packed SaveData beside np.savez_compressed.

Each side runs in a child process of its own, so its peak memory (the
child's maximum resident set) can be set against the records' size; ours
runs with 1 and 2 threads (VELKARIS_MULTH).

Usage: bench_velkaris_d4matrix_mem.py [PIXELS [BINS [STEPS [KEEP]]]]
       (default 100000 500 200 8: 600 MB a record, 4.8 GB files)
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from benchtime import peak_rss

EDGES_LO, EDGES_HI = -10.0, 90.0


def pixel_values(pixels, bins):
    rng = np.random.default_rng(3)
    edges = np.linspace(EDGES_LO, EDGES_HI, bins + 1)
    y = rng.uniform(1.0, 50.0, size=(pixels, bins))
    i = np.arange(pixels)
    pos = np.stack([2.5 * np.cos(i * 1e-3), 0.001 * (i % 100), 2.5 * np.sin(i * 1e-3)], axis=1)
    polar = 3.0 + 127.0 * i / pixels
    azim = -30.0 + 60.0 * ((i * 7919) % pixels) / pixels
    return edges, y, np.sqrt(y), pos, polar, azim


def ours(pixels, bins, steps, keep, folder):
    import KoltaCore as C
    import KoltaVelkaris as V
    edges, y, e, pos, polar, azim = pixel_values(pixels, bins)
    ecm = C.ElementContainerMatrix()
    arr = C.ElementContainerArray()
    ve = C.VecDouble(edges.tolist())
    for i in range(pixels):
        ec = C.ElementContainer()
        ec.Add("Energy", ve, "meV")
        ec.Add("Intensity", C.VecDouble(y[i].tolist()), "counts")
        ec.Add("Error", C.VecDouble(e[i].tolist()), "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        ec.AddToHeader("PixelPosition", C.VecDouble(pos[i].tolist()))
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([polar[i], 0.5]))
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([azim[i], 0.5]))
        arr.Add(ec)
        if (i + 1) % 1000 == 0:
            ecm.Add(arr)
            arr = C.ElementContainerArray()
    if arr.PutSize():
        ecm.Add(arr)
    ecm.AddToHeader("RUNNUMBER", "1000")
    del y, e
    base = peak_rss() / 2**30
    d4 = V.VelkarisD4Matrix2()
    d4.SetD4MatSampleInfo([4.0, 4.0, 4.0, 90.0, 90.0, 90.0], [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [])
    d4.SetD4MatDataReductionInfo([0.0, 0.0, 100.0, 0.2, EDGES_LO, EDGES_HI, 0.0, 180.0, 0.9])
    d4.SetD4MatMode(1)
    d4.ClearAll()
    times, labels = [], []
    for s in range(steps):
        label = "%08.3f" % (0.9 * s)
        t = time.perf_counter()
        assert d4.ImportEcmStepByStep(ecm, 0.9 * s, label) == 0
        labels.append(label)
        if len(labels) > keep:
            d4.RemoveEcm(labels.pop(0))
        times.append(time.perf_counter() - t)
    out = dict(step_s=float(np.median(times)), step_min_s=min(times), records=d4.PutSize(), ecm_peak_gb=base)
    del ecm
    path = os.path.join(folder, "ours.d4m")
    for packed in (False, True):
        t = time.perf_counter()
        assert d4.SaveData(path, packed)
        out["save_packed_s" if packed else "save_s"] = time.perf_counter() - t
        out["size_packed_gb" if packed else "size_gb"] = os.path.getsize(path) / 1e9
        if not packed:
            back = V.VelkarisD4Matrix2()
            t = time.perf_counter()
            assert back.LoadData(path)
            out["load_s"] = time.perf_counter() - t
            assert back.PutSize() == d4.PutSize()
            del back
    os.remove(path)
    out["peak_gb"] = peak_rss() / 2**30
    return out


def peer(pixels, bins, steps, keep, folder):
    edges, y, e, pos, polar, azim = pixel_values(pixels, bins)
    # The same per-pixel values as separate arrays, as the matrix holds them.
    ys = [np.array(r) for r in y]
    es = [np.array(r) for r in e]
    del y, e
    base = peak_rss() / 2**30
    held, times = [], []
    for s in range(steps):
        t = time.perf_counter()
        centres = ((edges[:-1] + edges[1:]) * 0.5).astype(np.float32)
        rec = dict(energy=np.tile(centres, pixels), intensity=np.concatenate(ys).astype(np.float32),
                   error=np.concatenate(es).astype(np.float32),
                   l2=np.sqrt((pos * pos).sum(axis=1)).astype(np.float32),
                   polar=np.radians(polar).astype(np.float32), azim=np.radians(azim).astype(np.float32),
                   polarw=np.full(pixels, math.radians(0.5), np.float32),
                   azimw=np.full(pixels, math.radians(0.5), np.float32), efs=np.zeros(pixels, np.float32))
        held.append(rec)
        if len(held) > keep:
            held.pop(0)
        times.append(time.perf_counter() - t)
    out = dict(step_s=float(np.median(times)), step_min_s=min(times), ecm_peak_gb=base)
    flat = {"r%d_%s" % (k, n): a for k, rec in enumerate(held) for n, a in rec.items()}
    path = os.path.join(folder, "peer.npz")
    t = time.perf_counter()
    with open(path, "wb") as f:
        for a in flat.values():
            np.save(f, a)
    out["save_s"] = time.perf_counter() - t
    out["size_gb"] = os.path.getsize(path) / 1e9
    t = time.perf_counter()
    with open(path, "rb") as f:
        back = [np.load(f) for _ in flat]
    out["load_s"] = time.perf_counter() - t
    del back
    t = time.perf_counter()
    np.savez_compressed(path, **flat)
    out["save_packed_s"] = time.perf_counter() - t
    out["size_packed_gb"] = os.path.getsize(path) / 1e9
    os.remove(path)
    out["peak_gb"] = peak_rss() / 2**30
    return out


def child(side, args, folder, env=None):
    cmd = [sys.executable, os.path.abspath(__file__), "--child", side, folder] + [str(a) for a in args]
    res = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if res.returncode != 0:
        sys.stderr.write(res.stdout[-2000:] + res.stderr[-4000:])
        raise SystemExit("child %s failed" % side)
    return json.loads(res.stdout.strip().splitlines()[-1])


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        side, folder = sys.argv[2], sys.argv[3]
        args = [int(a) for a in sys.argv[4:8]]
        fn = ours if side == "ours" else peer
        print(json.dumps(fn(*args, folder)))
        return
    pixels = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    bins = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    steps = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    keep = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    args = (pixels, bins, steps, keep)
    record_gb = 12.0 * pixels * bins / 1e9
    print("%d pixels x %d bins, %d steps, %d kept: %.3f GB a record, %.3f GB kept"
          % (pixels, bins, steps, keep, record_gb, record_gb * keep))
    with tempfile.TemporaryDirectory(dir=os.environ.get("BENCH_TMP")) as folder:
        results = {}
        for th in ("1", "2"):
            env = dict(os.environ, VELKARIS_MULTH=th, VELKARIS_LOG_QUIET="y")
            results["ours%s" % th] = child("ours", args, folder, env)
        results["numpy"] = child("numpy", args, folder)
    np_ = results["numpy"]
    for name in ("ours1", "ours2"):
        r = results[name]
        print("%s: import %.4f s/step (min %.4f) vs numpy %.4f s/step: %.2fx numpy's time"
              % (name, r["step_s"], r["step_min_s"], np_["step_s"], r["step_s"] / np_["step_s"]))
    r = results["ours2"]
    print("SaveData %.2f s vs np.save %.2f s (%.2fx); LoadData %.2f s vs np.load %.2f s (%.2fx); %.3f vs %.3f GB"
          % (r["save_s"], np_["save_s"], r["save_s"] / np_["save_s"], r["load_s"], np_["load_s"],
             r["load_s"] / np_["load_s"], r["size_gb"], np_["size_gb"]))
    print("SaveData packed %.2f s (%.3f GB) vs np.savez_compressed %.2f s (%.3f GB)"
          % (r["save_packed_s"], r["size_packed_gb"], np_["save_packed_s"], np_["size_packed_gb"]))
    for name in ("ours1", "ours2", "numpy"):
        x = results[name]
        print("%s peak %.2f GB (%.2f GB before the scan): %.2fx the kept records"
              % (name, x["peak_gb"], x["ecm_peak_gb"], (x["peak_gb"] - x["ecm_peak_gb"]) / (record_gb * keep)))


if __name__ == "__main__":
    main()
