"""Single-crystal projection and slicing of 10^5 pixels x 500 energy bins
(5 x 10^7 points): VelkarisSqeCalc2.Projection onto (h, k, l, hw) of a cubic
crystal, then a 2-D Slice of 400 x 400 bins (h against hw) with two
thickness windows (|k| and k folded at 0, l mirrored with period 2), against
numpy doing the same vectorised: lab Q from the angles and bin centres,
einsum with the 4x4 matrix, then folding, selection and weighted bincount on
flat bin indices.

Each side runs in a child process of its own, so its peak memory (the
child's maximum resident set) can be set against the matrix's own vectors
with its four view vectors; ours runs with 1 and with 2 threads
(VELKARIS_MULTH), numpy beside it in the same run. The maps of both sides
are compared at the end.

Usage: bench_velkaris_projection.py [PIXELS [BINS]]   (default 100000 500)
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

A = 4.0
EI = 100.0
HW_LO, HW_HI = -10.0, 90.0
VIEW = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
# X: h, 400 bins; Y: hw, 400 bins; thickness |k| < 0.5 and l folded into [0, 0.5).
X_RANGE, Y_RANGE = (-3.0, 2.98, 0.015), (-10.0, 89.8, 0.25)
K_RANGE, L_RANGE = (0.0, 0.5), (0.0, 0.5)
FOLDING = [-1.0, 0.0, 1.0, -1.0]
GROUP = 1000  # pixels of one detector array


def angles(pixels):
    i = np.arange(pixels)
    return 3.0 + 127.0 * i / pixels, -30.0 + 60.0 * ((i * 7919) % pixels) / pixels


def counts(pixels, bins):
    rng = np.random.default_rng(11)
    y = rng.uniform(1.0, 50.0, size=(GROUP, bins))
    return y, np.sqrt(y)


def grid(lo, hi, w):
    """The zero-centred bin grid: first edge, last edge, count."""
    first = -w / 2.0
    if lo > 0:
        first = w / 2.0
        while first < lo:
            first += w
        first -= w
    else:
        while first > lo:
            first -= w
    last, n = first, 0
    while last < hi:
        last += w
        n += 1
    return first, last, n


# ---- ours ---------------------------------------------------------------------

def ours(pixels, bins, workdir):
    import KoltaCore as C
    import KoltaVelkaris as V

    polar, azim = angles(pixels)
    edges = C.VecDouble(np.linspace(HW_LO, HW_HI, bins + 1).tolist())
    y, e = counts(pixels, bins)
    template = C.ElementContainerArray()
    template.AddToHeader("MASKED", 0)
    for p in range(GROUP):
        ec = C.ElementContainer()
        ec.Add("Energy", edges, "meV")
        ec.Add("Intensity", C.VecDouble(y[p].tolist()), "counts")
        ec.Add("Error", C.VecDouble(e[p].tolist()), "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        ec.AddToHeader("MASKED", 0)
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([0.0]))
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([0.0]))
        template.Add(ec)
    m = C.ElementContainerMatrix()
    for d in range(pixels // GROUP):
        m.Add(template)
        arr = m.PutPointer(d)
        for p in range(GROUP):
            h = arr.PutPointer(p).PutHeaderPointer()
            h.OverWrite("PixelPolarAngle", C.VecDouble([float(polar[d * GROUP + p])]))
            h.OverWrite("PixelAzimAngle", C.VecDouble([float(azim[d * GROUP + p])]))
    del template
    m.AddToHeader("Ei", EI)
    c = V.VelkarisSqeCalc2()
    c.SetLatticeConstants([A, A, A, 90.0, 90.0, 90.0])
    c.SetUVvector([0.0, 0.0, 1.0], [1.0, 0.0, 0.0])
    c.SetTarget(m)
    times = {}
    t0 = time.perf_counter()
    M = c.Projection(C.VecDouble(VIEW))
    times["Projection"] = time.perf_counter() - t0
    if len(M) != 16:
        raise SystemExit("ours: projection failed")
    t0 = time.perf_counter()
    c.Slice(C.VecDouble(X_RANGE), C.VecDouble(K_RANGE), C.VecDouble(L_RANGE), C.VecDouble(Y_RANGE),
            C.StringVector(["X", "T", "T", "Y"]), C.VecDouble(FOLDING))
    times["Slice"] = time.perf_counter() - t0
    d = np.array(c.PutDArray()).reshape(len(c.PutXArray()) - 1, len(c.PutYArray()) - 1)
    np.save(os.path.join(workdir, "ours_d.npy"), d)
    return times


# ---- numpy ----------------------------------------------------------------------

def fold(c, f):
    if f == 0:
        return np.abs(c)
    if f > 0:
        a = np.abs(c)
        u = a - np.floor(a / (2 * f)) * (2 * f)
        return np.where(u > f, 2 * f - u, u)
    return c


def numpy_side(pixels, bins, workdir):
    import KoltaVelkaris as V

    conv = V.VelkarisUnitConverter()
    k2toe = conv.K2toE()
    polar, azim = np.radians(angles(pixels)[0]), np.radians(angles(pixels)[1])
    edges = np.linspace(HW_LO, HW_HI, bins + 1)
    yt, et = counts(pixels, bins)
    width = np.diff(edges)
    M = np.array(VIEW).reshape(4, 4)
    M[:3, :3] *= A / (2 * math.pi)          # U = c* along the beam, V = a* along Qx
    times = {}

    t0 = time.perf_counter()
    hw = 0.5 * (edges[1:] + edges[:-1])
    ki = math.sqrt(EI / k2toe)
    kf = np.sqrt((EI - hw) / k2toe)
    view = np.empty((4, pixels, bins))
    sp, cp = np.sin(polar)[:, None], np.cos(polar)[:, None]
    ca, sa = np.cos(azim)[:, None], np.sin(azim)[:, None]
    chunk = 10000
    for s in range(0, pixels, chunk):
        q = np.empty((4, min(chunk, pixels - s), bins))
        q[0] = -kf[None, :] * sp[s:s + chunk] * ca[s:s + chunk]
        q[1] = -kf[None, :] * sp[s:s + chunk] * sa[s:s + chunk]
        q[2] = ki - kf[None, :] * cp[s:s + chunk]
        q[3] = hw[None, :]
        view[:, s:s + chunk] = np.einsum("ij,jpb->ipb", M, q)
    times["Projection"] = time.perf_counter() - t0

    t0 = time.perf_counter()
    xf, xl, nx = grid(*X_RANGE)
    yf, yl, ny = grid(*Y_RANGE)
    s = np.zeros(nx * ny)
    n = np.zeros(nx * ny)
    for p0 in range(0, pixels, chunk):
        v = view[:, p0:p0 + chunk]
        rows = v.shape[1]
        reps = np.tile(np.arange(GROUP), rows // GROUP + 1)[: rows]
        val = yt[reps] / width
        x, k, l, w = (fold(v[i], FOLDING[i]) for i in range(4))
        ok = (k >= K_RANGE[0]) & (k < K_RANGE[1]) & (l >= L_RANGE[0]) & (l < L_RANGE[1])
        ok &= (x >= xf) & (x <= xl) & (w >= yf) & (w <= yl)
        ix = np.floor((x - xf) / X_RANGE[2])
        iy = np.floor((w - yf) / Y_RANGE[2])
        ok &= (ix < nx) & (iy < ny)
        flat = (ix[ok] * ny + iy[ok]).astype(np.int64)
        s += np.bincount(flat, weights=val[ok], minlength=nx * ny)
        n += np.bincount(flat, minlength=nx * ny)
    with np.errstate(invalid="ignore", divide="ignore"):
        d = np.where(n > 0, s / n, 1e100).reshape(nx, ny)
    times["Slice"] = time.perf_counter() - t0
    np.save(os.path.join(workdir, "numpy_d.npy"), d)
    return times


# ---- driver -----------------------------------------------------------------------

def child(side, pixels, bins, workdir):
    fn = ours if side == "ours" else numpy_side
    times = fn(pixels, bins, workdir)
    print(json.dumps({"times": times, "peak_gb": peak_rss() / 2**30}))


def run(side, threads, sizes, workdir):
    env = dict(os.environ, VELKARIS_MULTH=str(threads), VELKARIS_LOG_QUIET="Y",
               OMP_NUM_THREADS=str(threads), OPENBLAS_NUM_THREADS=str(threads))
    out = subprocess.run([sys.executable, __file__, "--child", side, *map(str, sizes), workdir],
                         env=env, check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
        return
    args = [int(a) for a in sys.argv[1:3]]
    pixels, bins = (args + [100000, 500][len(args):])[:2]
    pixels = max(GROUP, pixels // GROUP * GROUP)
    points = pixels * bins
    matrix_gb = pixels * ((bins + 1) + 2 * bins + 4 * bins) * 8 / 1024.0**3
    print(f"matrix: {pixels} pixels x {bins} bins ({points:.2e} points); "
          f"its vectors with the view vectors {matrix_gb:.2f} GiB")
    with tempfile.TemporaryDirectory() as workdir:
        peer = run("numpy", 1, (pixels, bins), workdir)
        for threads in (1, 2):
            mine = run("ours", threads, (pixels, bins), workdir)
            print(f"\n{threads} thread(s) (numpy: one)")
            print(f"  {'step':12s} {'ours (Mpt/s)':>13s} {'numpy (Mpt/s)':>14s} {'ours/numpy':>11s}")
            for step in ("Projection", "Slice"):
                a, b = points / mine["times"][step] / 1e6, points / peer["times"][step] / 1e6
                print(f"  {step:12s} {a:13.1f} {b:14.1f} {a / b:11.2f}")
            print(f"  peak memory (GiB)   {mine['peak_gb']:8.2f} {peer['peak_gb']:14.2f}")
            print(f"  peak / matrix size  {mine['peak_gb'] / matrix_gb:8.2f} {peer['peak_gb'] / matrix_gb:14.2f}")
            od, nd = np.load(os.path.join(workdir, "ours_d.npy")), np.load(os.path.join(workdir, "numpy_d.npy"))
            same = od.shape == nd.shape and np.allclose(od, nd, rtol=1e-9)
            filled = int((od < 1e99).sum())
            print(f"  map {od.shape[0]} x {od.shape[1]}, {filled} bins filled: "
                  f"{'equal to numpy within 1e-9' if same else 'DIFFERS from numpy'}")


if __name__ == "__main__":
    main()
