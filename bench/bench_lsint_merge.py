"""The total-scattering library against numpy.

1. MergLumo.LsintMerg of PIXELS pixels x BINS time-of-flight bins with Steps
   STEPS, under OMP_NUM_THREADS 1 and 2 (each in a child process, since the
   runtime reads it at start). The peer is numpy doing the same delay, d axis,
   re-binning onto each step's first d edges (every old bin cut at the new
   edges, shares by np.bincount) and quadrature sum; both results are compared.
2. MergLumo.UnMask of 200 detectors x 500 pixels with 10^4 mask entries
   (single pixels, ranges and whole detectors). The peer is a numpy boolean
   (detector, pixel) grid filtered by the same entries (the file read by
   Python included).

Usage: bench_lsint_merge.py [PIXELS [BINS [STEPS]]]   (default 20000 5000 100)
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import KoltaCore as C
import KoltaJOV as J

L1 = 18000.0
PER_DET = 100


def geometry(pixels):
    rng = np.random.default_rng(7)
    tt = np.radians(rng.uniform(10, 170, pixels))
    l2 = rng.uniform(1500, 2500, pixels)
    return tt, l2


def build(pixels, bins):
    tt, l2 = geometry(pixels)
    tof = np.linspace(1000.0, 40000.0, bins + 1)
    rng = np.random.default_rng(8)
    h = C.HeaderBase()
    h.Add("L1", L1)
    ecm = C.ElementContainerMatrix(h)
    proto = C.ElementContainer()
    proto.Add("TOF", C.VecDouble(tof.tolist()), "microsecond")
    ys = []
    for d in range(pixels // PER_DET):
        eca = C.ElementContainerArray()
        eca.AddToHeader("PSDID", d)
        for p in range(PER_DET):
            k = d * PER_DET + p
            y = rng.uniform(0, 10, bins)
            ys.append(y)
            ec = C.ElementContainer(proto)
            ec.Add("Intensity", C.VecDouble(y.tolist()), "neutrons")
            ec.Add("Error", C.VecDouble(np.sqrt(y + 1).tolist()), "neutrons")
            ec.SetKeys("TOF", "Intensity", "Error")
            ec.AddToHeader("PIXELID", k)
            ec.AddToHeader("PixelPosition", C.VecDouble([l2[k] * np.sin(tt[k]), 0.0, l2[k] * np.cos(tt[k])]))
            eca.AddPointer(ec)
            ec.thisown = False
        ecm.AddPointer(eca)
        eca.thisown = False
    return ecm, tof, tt, l2, np.array(ys)


def numpy_merge(tof, tt, l2, ys, steps):
    L = L1 + l2
    lam = tof[None, :] * 3.956 / L[:, None]
    t = tof[None, :] - (8.9 * lam + 5 / (np.exp(-3 * (lam - 2.6)) + 0.7)) - 2.4
    ls = L * np.sin(tt / 2)
    d = t * 3.956 * 0.5 / ls[:, None]
    es = ys + 1  # variances
    width = (ls.max() - ls.min()) / steps
    idx = np.minimum(((ls - ls.min()) / width).astype(int), steps)
    out = {}
    for s in np.unique(idx):
        members = np.nonzero(idx == s)[0]
        edges = d[members[0]]
        n = len(edges) - 1
        y = ys[members[0]].copy()
        v = es[members[0]].copy()
        for m in members[1:]:
            old = d[m]
            cut = np.union1d(old, edges)
            cut = cut[(cut >= max(old[0], edges[0])) & (cut <= min(old[-1], edges[-1]))]
            mid = (cut[1:] + cut[:-1]) / 2
            ob = np.searchsorted(old, mid) - 1
            nb = np.searchsorted(edges, mid) - 1
            share = np.diff(cut) / (old[ob + 1] - old[ob])
            y += np.bincount(nb, share * ys[m][ob], n)
            v += np.bincount(nb, share ** 2 * es[m][ob], n)
        out[int(s)] = (y, np.sqrt(v))
    return out


def child(pixels, bins, steps):
    ecm, tof, tt, l2, ys = build(pixels, bins)
    fd, path = tempfile.mkstemp(prefix="lsint_bench_")
    os.write(fd, b"no mask\n")
    os.close(fd)
    devnull = os.open(os.devnull, os.O_WRONLY)
    saved = os.dup(1)
    os.dup2(devnull, 1)
    t0 = time.perf_counter()
    out = J.MergLumo().LsintMerg(ecm, steps, path)
    t = time.perf_counter() - t0
    os.dup2(saved, 1)
    os.remove(path)
    t0 = time.perf_counter()
    ref = numpy_merge(tof, tt, l2, ys, steps)
    tn = time.perf_counter() - t0
    worst = 0.0
    for s, (y, e) in ref.items():
        got = np.array(out.PutPointer(s).Put("Intensity"))
        worst = max(worst, float(np.max(np.abs(got - y) / np.maximum(np.abs(y), 1e-9))))
    print(json.dumps(dict(ours=t, numpy=tn, worst=worst)))


def unmask_bench():
    n_det, n_pix = 200, 500
    ecm = C.ElementContainerMatrix()
    for d in range(n_det):
        eca = C.ElementContainerArray()
        eca.AddToHeader("PSDID", d)
        for p in range(n_pix):
            ec = C.ElementContainer()
            ec.AddToHeader("PIXELID", d * n_pix + p)
            eca.AddPointer(ec)
            ec.thisown = False
        ecm.AddPointer(eca)
        eca.thisown = False
    rng = np.random.default_rng(9)
    lines = ["bench mask"]
    tokens = []
    for k in range(10000):
        kind = k % 100
        d = int(rng.integers(0, n_det))
        if kind == 0:
            tokens.append("%d" % d)
        elif kind < 40:
            a = int(rng.integers(0, n_pix - 20))
            tokens.append("%d.%d-%d" % (d, a, a + int(rng.integers(0, 20))))
        else:
            tokens.append("%d.%d" % (d, int(rng.integers(0, n_pix))))
    for i in range(0, len(tokens), 10):
        lines.append(" ".join(tokens[i:i + 10]))
    fd, path = tempfile.mkstemp(prefix="lsint_mask_")
    os.write(fd, ("\n".join(lines) + "\n").encode())
    os.close(fd)

    def peer():
        keep = np.ones((n_det, n_pix), bool)
        with open(path) as f:
            next(f)
            for line in f:
                for tok in line.split():
                    parts = tok.split(".")
                    if len(parts) == 1:
                        keep[int(parts[0])] = False
                    elif "-" in parts[1]:
                        a, b = parts[1].split("-")
                        keep[int(parts[0]), int(a):int(b) + 1] = False
                    else:
                        keep[int(parts[0]), int(parts[1])] = False
        return np.argwhere(keep)

    best = lambda f: min(_timed(f) for _ in range(3))
    t = best(lambda: J.MergLumo().UnMask(ecm, path))
    tp = best(peer)
    n = len(list(J.MergLumo().UnMask(ecm, path)))
    assert n == len(peer())
    os.remove(path)
    print("UnMask 200 x 500, 10^4 entries: ours %.3f s, numpy grid %.3f s, ratio %.2f (%d pixels kept)"
          % (t, tp, t / tp, n))


def _timed(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(*(int(a) for a in sys.argv[2:5]))
        return
    pixels = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    bins = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    steps = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    print("LsintMerg %d pixels x %d bins, Steps %d" % (pixels, bins, steps))
    for threads in (1, 2):
        env = dict(os.environ, OMP_NUM_THREADS=str(threads))
        res = subprocess.run([sys.executable, __file__, "--child", str(pixels), str(bins), str(steps)],
                             env=env, check=True, capture_output=True, text=True)
        r = json.loads(res.stdout.strip().splitlines()[-1])
        print("  %d thread(s): ours %.2f s, numpy %.2f s, ratio %.2f, worst relative difference %.1e"
              % (threads, r["ours"], r["numpy"], r["ours"] / r["numpy"], r["worst"]))
    unmask_bench()


if __name__ == "__main__":
    main()
