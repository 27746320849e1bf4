"""The tools library against numpy.

1. AbsorptionCorrection.Correct of a 1000-pixel x 500-bin matrix (one "PSD"
   array, default grids, a full vanadium cylinder in an aluminium can), the
   one- and two-matrix forms, under OMP_NUM_THREADS 1 and 2 (each in a child
   process, since the runtime reads it at start), in pixels per second. The
   peer is numpy computing the same midpoint integrals with the same exp table,
   vectorised over grid points x bins for each pixel (timed on a subset).
2. CalcPowder.ToPowder and ToPowderRect of a 10^5-pixel x 500-bin matrix
   against numpy.histogram with weights on the same edges (one call per summed
   quantity over all points, the per-point edge sets laid end to end).

Usage: bench_wexatools.py [PIXELS [BINS [POWDER_PIXELS]]]   (default 1000 500 100000)
"""
import math
import os
import subprocess
import sys
import time

import numpy as np

import KoltaCore as C
import KoltaWEXAtools as W

PIXELS, BINS, POWDER_PIXELS = 1000, 500, 10**5
NUMPY_PIXELS = 50
EI = 60.0
SRL, CRL = 5.0, 6.0
PI = 3.14159265358979


def absorption():
    ac = W.AbsorptionCorrection()
    ac.AddSampleElementInfoWeight("V", 100)
    ac.SetSampleDensity(6110.0)
    ac.AddCellElementInfoWeight("Al", 100)
    ac.SetCellDensity(2700.0)
    ac.SetSampleRLarge(SRL)
    ac.SetCellRLarge(CRL)
    return ac


def energy_matrix(pixels, bins, ei, angles, scale=1.0, az=True):
    edges = np.linspace(-0.8 * ei, 0.8 * ei, bins + 1)
    m = C.ElementContainerMatrix()
    m.AddToHeader("Ei", float(ei))
    a = C.ElementContainerArray()
    a.AddToHeader("TYPE", "PSD")
    proto = C.ElementContainer()
    proto.Add("Energy", C.VecDouble(edges.tolist()), "meV")
    y = scale * (1.0 + np.exp(-(edges[:-1] / (0.1 * ei)) ** 2))
    proto.Add("Intensity", C.VecDouble(y.tolist()), "counts")
    proto.Add("Error", C.VecDouble(np.sqrt(y).tolist()), "counts")
    proto.SetKeys("Energy", "Intensity", "Error")
    for i in range(pixels):
        ec = C.ElementContainer(proto)
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([float(angles[i]), 0.2]))
        if az:
            ec.AddToHeader("PixelAzimAngle", C.VecDouble([float((i % 7) - 3), 0.2]))
        a.Add(ec)
    m.Add(a)
    return m, edges


# ---- numpy peer of the absorption integrals ---------------------------------------

_GRIDS = {}


def grid(r0, r1, nr, na, area):
    # The grid depends on the geometry only: built once, as the library's
    # per-pixel work starts from it too.
    key = (r0, r1, nr, na, area)
    if key not in _GRIDS:
        _GRIDS[key] = _grid(r0, r1, nr, na, area)
    return _GRIDS[key]


def _grid(r0, r1, nr, na, area):
    dr, da = (r1 - r0) / nr, 6.28318530717958 / na
    R, A = np.meshgrid(r0 + dr * (np.arange(nr) + 0.5), da * (np.arange(na) + 0.5), indexing="ij")
    return R.ravel(), A.ravel(), (da * dr * R / area).ravel()


def h(R, d):
    return np.sqrt(np.maximum(R * R - d * d, 0.0))


TABLE = np.exp(-(np.arange(100000) + 0.5) * 1e-4)


def integrate(w, terms):
    X = sum(path[:, None] * mu[None, :] for path, mu in terms)
    ok = X < 10.0
    idx = np.minimum(np.where(ok, X / 1e-4, 0.0).astype(np.int64), 99999)
    return w @ np.where(ok, TABLE[idx], 0.0)


def numpy_factors(theta, psi, mus_in, mus_out, muc_in, muc_out, cell):
    cp = abs(math.cos(psi))
    R, A, w = grid(0.0, SRL, 20, 72, PI * SRL * SRL)
    x, d = R * np.cos(A), np.abs(R * np.sin(A))
    p, q = R * np.cos(theta - A), np.abs(R * np.sin(theta - A))
    s_in, s_out = x + h(SRL, d), (h(SRL, q) - p) / cp
    if not cell:
        return integrate(w, [(s_in, mus_in), (s_out, mus_out)])
    c_in, c_out = h(CRL, d) - h(SRL, d), (h(CRL, q) - h(SRL, q)) / cp
    assc = integrate(w, [(s_in, mus_in), (c_in, muc_in), (c_out, muc_out), (s_out, mus_out)])
    R, A, w = grid(SRL, CRL, 10, 72, PI * (CRL * CRL - SRL * SRL))
    x, d = R * np.cos(A), np.abs(R * np.sin(A))
    p, q = R * np.cos(theta - A), np.abs(R * np.sin(theta - A))
    c_in = x + h(CRL, d) - np.where((x > 0) & (d < SRL), 2 * h(SRL, d), 0.0)
    c_out = (h(CRL, q) - p - np.where((p < 0) & (q < SRL), 2 * h(SRL, q), 0.0)) / cp
    s_in = np.where(x > 0, np.where(d < SRL, 2 * h(SRL, d), 0.0), 0.0)
    s_out = np.where(p < 0, np.where(q < SRL, 2 * h(SRL, q), 0.0), 0.0) / cp
    acc = integrate(w, [(c_in, muc_in), (c_out, muc_out)])
    acsc = integrate(w, [(s_in, mus_in), (c_in, muc_in), (c_out, muc_out), (s_out, mus_out)])
    return assc, acc, acsc


def numpy_correct(ac, ys, es, yc, ec, edges, angles, azims, cell):
    ss, sa, cs, ca = ac.GetSampleSctFct(), ac.GetSampleAbsFctCoef(), ac.GetCellSctFct(), ac.GetCellAbsFctCoef()
    ef = EI - 0.5 * (edges[:-1] + edges[1:])
    mus_in, mus_out = np.full(len(ef), ss + sa / math.sqrt(EI)), ss + sa / np.sqrt(ef)
    muc_in, muc_out = np.full(len(ef), cs + ca / math.sqrt(EI)), cs + ca / np.sqrt(ef)
    for i in range(ys.shape[0]):
        th, psi = math.radians(angles[i]), math.radians(azims[i])
        if cell:
            assc, acc, acsc = numpy_factors(th, psi, mus_in, mus_out, muc_in, muc_out, True)
            f = acsc / (assc * acc)
            ys[i] = ys[i] / assc - yc[i] * f
            es[i] = np.hypot(es[i] / assc, ec[i] * f)
        else:
            a = numpy_factors(th, psi, mus_in, mus_out, muc_in, muc_out, False)
            ys[i] /= a
            es[i] /= a


def child_correct():
    ac = absorption()
    angles = np.linspace(5.0, 130.0, PIXELS)
    azims = [(i % 7) - 3 for i in range(PIXELS)]
    for cell in (False, True):
        m, edges = energy_matrix(PIXELS, BINS, EI, angles)
        c, _ = energy_matrix(PIXELS, BINS, EI, angles, scale=0.1, az=False)
        t0 = time.perf_counter()
        r = ac.Correct(m, c) if cell else ac.Correct(m)
        t = time.perf_counter() - t0
        assert r is m
        got = np.array(m(0, NUMPY_PIXELS // 2).PutY())
        ys = np.tile(np.array(c(0, 0).PutY()) * 10.0, (NUMPY_PIXELS, 1))
        es = np.sqrt(ys)
        yc, ec = ys * 0.1, np.sqrt(ys * 0.1)
        t0 = time.perf_counter()
        numpy_correct(ac, ys, es, yc, ec, edges, angles, azims, cell)
        tn = (time.perf_counter() - t0) / NUMPY_PIXELS * PIXELS
        assert np.allclose(ys[NUMPY_PIXELS // 2], got, rtol=1e-6), "numpy peer disagrees"
        form = "Correct(sample, cell)" if cell else "Correct(matrix)     "
        print("  %s threads %s: %9.0f pixels/s   numpy %9.0f pixels/s   ratio %.1fx"
              % (form, os.environ.get("OMP_NUM_THREADS"), PIXELS / t, PIXELS / tn, tn / t), flush=True)


# ---- powder ------------------------------------------------------------------------

def numpy_hist(keys, edge_sets, ys, es, nb_out):
    """Sums of y, e^2 and counts per (point, bin) with one numpy.histogram per
    quantity: point k's edges are shifted by 360 k so all sets lie end to end."""
    n_pts, n_edges = edge_sets.shape
    shift = 360.0 * np.arange(n_pts)[:, None]
    flat_edges = (edge_sets + shift).ravel()
    vals = (keys[:, None] + shift.T).ravel()  # pixel-major, point-minor
    ok = (es > 0).ravel()
    out = []
    for wts in (ys.ravel() * ok, (es * es).ravel() * ok, ok.astype(float)):
        hsum, _ = np.histogram(vals, bins=flat_edges, weights=wts)
        # keep the bins inside each point's set, drop the gaps between sets
        hsum = np.append(hsum, 0.0).reshape(n_pts, n_edges)[:, :nb_out]
        out.append(hsum)
    return out


def powder():
    ei, bins = 45.0, BINS
    rng = np.random.default_rng(1)
    angles = np.sort(rng.uniform(3.0, 130.0, POWDER_PIXELS))
    t0 = time.perf_counter()
    m, edges = energy_matrix(POWDER_PIXELS, bins, ei, angles, az=False)
    print("  built %d x %d matrix in %.1f s" % (POWDER_PIXELS, bins, time.perf_counter() - t0), flush=True)
    y = np.array(m(0, 0).PutY())
    ys = np.tile(y, (POWDER_PIXELS, 1))
    es = np.sqrt(ys)
    cp = W.CalcPowder(m)
    devnull = os.open(os.devnull, os.O_WRONLY)
    saved = os.dup(1)
    for name in ("ToPowder", "ToPowderRect"):
        start, end, dq = 0.2, 6.0, 0.05
        os.dup2(devnull, 1)
        t0 = time.perf_counter()
        r = getattr(cp, name)(start, end, dq)
        t = time.perf_counter() - t0
        os.dup2(saved, 1)
        nq = int((end - start) / dq + 1e-6)
        qs = start + dq * np.arange(nq + 1)
        if name == "ToPowder":
            u = qs * qs * (-2.0720953) * 0.5 / ei + 1.0
            W_ = np.degrees(np.arccos(u[np.abs(u) <= 1.0]))
            edge_sets = np.tile(W_, (bins, 1))
        else:
            ki = 0.69469156 * math.sqrt(ei)
            kf = 0.69469156 * np.sqrt(ei - 0.5 * (edges[:-1] + edges[1:]))
            u = (ki * ki + kf[:, None] ** 2 - qs[None, :] ** 2) / (2 * ki * kf[:, None])
            edge_sets = np.where(u < -1, 180.0, np.where(u > 1, 0.0, np.degrees(np.arccos(np.clip(u, -1, 1)))))
        t0 = time.perf_counter()
        s, v, n = numpy_hist(angles, edge_sets, ys, es, edge_sets.shape[1] - 1)
        with np.errstate(invalid="ignore", divide="ignore"):
            mean = np.where(n > 0, s / np.where(n > 0, n, 1), 0.0)
        tn = time.perf_counter() - t0
        spectra = r(0).PutSize()
        print("  %-12s %.2f s (%d spectra)   numpy.histogram %.2f s   ratio %.1fx"
              % (name, t, spectra, tn, tn / t), flush=True)
        del r, mean
    os.close(devnull)


def main():
    global PIXELS, BINS, POWDER_PIXELS
    args = [int(a) for a in sys.argv[1:] if not a.startswith("--")]
    if args:
        PIXELS = args[0]
    if len(args) > 1:
        BINS = args[1]
    if len(args) > 2:
        POWDER_PIXELS = args[2]
    if "--child" in sys.argv:
        child_correct()
        return
    print("AbsorptionCorrection.Correct, %d pixels x %d bins, default grids" % (PIXELS, BINS), flush=True)
    for threads in ("1", "2"):
        env = dict(os.environ, OMP_NUM_THREADS=threads)
        subprocess.run([sys.executable, os.path.abspath(__file__), str(PIXELS), str(BINS), "--child"],
                       env=env, check=True)
    print("CalcPowder, %d pixels x %d bins" % (POWDER_PIXELS, BINS), flush=True)
    powder()


if __name__ == "__main__":
    main()
