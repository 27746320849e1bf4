"""Array arithmetic, pixel averaging and the slicers (bench_yxa_slicing, C++,
run from here) against numpy on the same data:

- 10^5 pixels x 1,000 bins as (pixel, bin) float64 arrays: y *= 2, e *= 2;
  y += r with e = hypot(e, r_e); the mean over pixels of the bins whose error
  is not negative (with its error). Ours: Calculate(ecm, "*", 2.0),
  Calculate(ecm, "+", spectrum), GetAverage() on 1 and 2 threads.
- A powder map of 10^4 angles x 500 energy bins: |Q| of every cell centre and a
  weighted bincount on 0.02 1/A bins over the whole band (ours: building the
  map and one full-band |Q| cut); a bincount along energy of the cells whose
  |Q| lies in 3-4 1/A (ours: one energy cut).
- Slice of a slab holding all 10^8 values into 100 x 1000 cells: histogram2d
  of the projected coordinates with weights and counts, in blocks of 10^7.

Usage: bench_yxa_slicing.py [BENCH_BINARY]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import KoltaYXA as Y

D, P, B = 100, 1000, 1000
REPEAT = 3


def ours(binary):
    """Best time in seconds of each benchmark of the binary, by name."""
    with tempfile.NamedTemporaryFile(suffix=".json") as f:
        subprocess.run([binary, "--benchmark_out=" + f.name, "--benchmark_out_format=json"], check=True,
                       capture_output=True, text=True)
        report = json.load(open(f.name))
    result = {}
    for b in report["benchmarks"]:
        scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
        result[b["name"].split("/iterations")[0].replace("/real_time", "")] = b["real_time"] * scale
    return result


def best(f):
    times = []
    for _ in range(REPEAT):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)


def pixel_peers():
    d = np.arange(D)[:, None, None]
    p = np.arange(P)[None, :, None]
    b = np.arange(B)[None, None, :]
    y = (1.0 + ((d * 7 + p * 3 + b) % 101) * 0.01).reshape(D * P, B)
    e = np.where((p + b) % 97 == 0, -1.0, 0.1) * np.ones((D, 1, 1))
    e = e.reshape(D * P, B)
    r, re = y[1].copy(), e[1].copy()

    def scale():
        np.multiply(y, 2.0, out=y)
        np.multiply(e, 2.0, out=e)

    def add():
        np.add(y, r, out=y)
        np.hypot(e, re, out=e)

    def mean():
        w = e >= 0
        n = w.sum(axis=0)
        ys = np.where(w, y, 0.0).sum(axis=0) / n
        es = np.sqrt(np.where(w, e * e, 0.0).sum(axis=0)) / n
        return ys, es

    figures = {"scale": best(scale), "add": best(add), "mean": best(mean)}
    del y, e
    return figures


def powder_peers():
    k2 = 1.0 / 2.0721248362853326
    ei = 100.0
    edges = -20.0 + 0.2 * np.arange(501)
    centres = (edges[1:] + edges[:-1]) / 2
    angles = np.radians(3.0 + 0.013 * np.arange(10000))
    values = 1.0 + ((np.arange(10000)[:, None] + np.arange(500)[None, :]) % 13) * 0.1

    def qcut():
        ki, kf = np.sqrt(ei * k2), np.sqrt((ei - centres) * k2)
        q = np.sqrt(ki * ki + kf * kf - 2 * ki * np.outer(np.cos(angles), kf))
        idx = np.floor(q / 0.02 + 0.5).astype(np.int64).ravel()
        s = np.bincount(idx, weights=values.ravel())
        n = np.bincount(idx)
        return s / np.maximum(n, 1)

    ki, kf = np.sqrt(ei * k2), np.sqrt((ei - centres) * k2)
    q = np.sqrt(ki * ki + kf * kf - 2 * ki * np.outer(np.cos(angles), kf))

    def ecut():
        inside = (q >= 3.0) & (q < 4.0)
        eidx = np.broadcast_to(np.arange(500), q.shape)[inside]
        s = np.bincount(eidx, weights=values[inside], minlength=500)
        n = np.bincount(eidx, minlength=500)
        return s / np.maximum(n, 1)

    return {"qcut": best(qcut), "ecut": best(ecut)}


def slice_peer():
    block = 10 ** 7
    d = np.arange(D)[:, None, None]
    p = np.arange(P)[None, :, None]
    b = np.arange(B)[None, None, :]
    val = (1.0 + ((d * 7 + p * 3 + b) % 101) * 0.01).ravel()
    err = (np.where((p + b) % 97 == 0, -1.0, 0.1) * np.ones((D, 1, 1))).ravel()
    ue = np.arange(D + 1) - 0.5
    ve = np.arange(B + 1) - 0.5

    def run():
        s = np.zeros((D, B))
        s2 = np.zeros((D, B))
        n = np.zeros((D, B))
        for i in range(0, val.size, block):
            idx = np.arange(i, min(i + block, val.size))
            ok = err[idx] >= 0
            u = (idx // (P * B)).astype(float)[ok]
            v = (idx % B).astype(float)[ok]          # TOF centre less the origin's 0.5
            s += np.histogram2d(u, v, bins=(ue, ve), weights=val[idx][ok])[0]
            s2 += np.histogram2d(u, v, bins=(ue, ve), weights=err[idx][ok] ** 2)[0]
            n += np.histogram2d(u, v, bins=(ue, ve))[0]
        return s / np.maximum(n, 1), np.sqrt(s2) / np.maximum(n, 1)

    t0 = time.perf_counter()
    run()
    return time.perf_counter() - t0


def main():
    here = os.path.dirname(os.path.abspath(Y.__file__))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "bench", "bench_yxa_slicing")
    mine = ours(binary)
    px = pixel_peers()
    pw = powder_peers()
    sl = slice_peer()
    gb = 2 * 8.0 * D * P * B / 1e9
    print("Array arithmetic and averaging, 10^5 pixels x 1000 bins (best of 3); numpy is single-threaded;"
          " the machine is shared with other jobs")
    print("%-34s %10s %10s %10s %10s" % ("operation", "ours s", "GB/s", "numpy s", "numpy/ours"))
    for name, key in (("Calculate(ecm, '*', 2.0)", "scale"), ("Calculate(ecm, '+', spectrum)", "add"),
                      ("GetAverage()", "mean")):
        bm = {"scale": "BM_Scale", "add": "BM_AddSpectrum", "mean": "BM_Average"}[key]
        for th in (1, 2):
            t = mine["%s/threads:%d" % (bm, th)]
            print("%-34s %10.3f %10.2f %10.3f %9.2fx" % ("%s, %d thread%s" % (name, th, "s" if th > 1 else ""), t,
                                                         gb / t, px[key], px[key] / t))
    print("Powder map, 10^4 angles x 500 energy bins")
    print("%-34s %10.3f %10s %10.3f %9.2fx" % ("build + |Q| cut (0.02)", mine["BM_PowderQCut"], "",
                                              pw["qcut"], pw["qcut"] / mine["BM_PowderQCut"]))
    print("%-34s %10.4f %10s %10.4f %9.2fx" % ("energy cut", mine["BM_PowderECut"], "", pw["ecut"],
                                              pw["ecut"] / mine["BM_PowderECut"]))
    print("Slice through 10^8 values (2 threads)")
    t = mine["BM_Slice"]
    print("%-34s %10.3f %9.3gM/s %10.3f %9.2fx" % ("Slice", t, 1e8 / t / 1e6, sl, sl / t))


if __name__ == "__main__":
    main()
