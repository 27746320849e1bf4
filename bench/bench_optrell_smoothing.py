"""Smoothing and peak search of many spectra: the fitting library's B-spline
smoothing against scipy.interpolate.make_lsq_spline on the same knots and
weights, and its moving-average peak search against scipy.signal.find_peaks
(prominence, half-height width) on the same smoothed values.

    bench_optrell_smoothing.py [--spectra N] [--bins B] [--breaks 10,50]

Figures: seconds for all spectra (ours: one operation per spectrum, execute
and getResult or getPeaks, with the methods' console reports sent to
/dev/null; peers: the same work in numpy/scipy), the ratio ours/peer (goal
<= 1), the largest difference of the smoothed values, and the peak memory
of the process.
"""
import argparse
import contextlib
import os
import resource
import sys

import numpy as np
from scipy.interpolate import make_lsq_spline
from scipy.signal import find_peaks

import KoltaCore as K
import KoltaOptrell as O
from benchtime import timed


@contextlib.contextmanager
def silent():
    # The methods print a fit report per spectrum (B-spline) and progress lines.
    saved = [os.dup(1), os.dup(2)]
    with open(os.devnull, "w") as null:
        sys.stdout.flush()
        os.dup2(null.fileno(), 1)
        os.dup2(null.fileno(), 2)
        try:
            yield
        finally:
            os.dup2(saved[0], 1)
            os.dup2(saved[1], 2)
            for s in saved:
                os.close(s)


def spectra(n, bins, rng):
    edges = np.linspace(0.0, 100.0, bins + 1)
    xc = 0.5 * (edges[1:] + edges[:-1])
    centres = rng.uniform(10, 90, (n, 3))
    heights = rng.uniform(20, 100, (n, 3))
    y = 5.0 + sum(heights[:, k:k + 1] * np.exp(-0.5 * ((xc[None, :] - centres[:, k:k + 1]) / 1.5) ** 2)
                  for k in range(3))
    y = y + rng.normal(0.0, 1.0, y.shape)
    e = np.ones_like(y)
    ecs = []
    x = edges.tolist()
    for row, err in zip(y, e):
        ec = K.ElementContainer()
        ec.Add("x", x)
        ec.Add("y", row.tolist())
        ec.Add("e", err.tolist())
        ec.SetKeys("x", "y", "e")
        ecs.append(ec)
    return edges, xc, y, e, ecs


def bspline_ours(ecs, nbreak):
    out = []
    with silent():
        for ec in ecs:
            op = O.TulvSmoothing(ec, O.BSPLINE)
            op.setParam("number of break points", nbreak)
            op.execute()
            out.append(op.getResult().PutY())
    return out


def bspline_peer(xc, y, e, nbreak):
    inner = np.linspace(xc[0], xc[-1], nbreak)
    t = np.r_[[xc[0]] * 3, inner, [xc[-1]] * 3]
    out = []
    for row, err in zip(y, e):
        s = make_lsq_spline(xc, row, t, k=3, w=1.0 / err)
        out.append(s(xc))
    return out


def peaks_ours(ecs):
    found = []
    with silent():
        for ec in ecs:
            op = O.TulvPeakSearch(ec, O.MOVING_AVERAGE)
            op.setParam("window width", 5)
            op.setParam("window upper", 2)
            op.execute()
            found.append(op.getPeaks().size())
    return found


def moving_average(y, w=5):
    # Same cut windows at the ends as the library's average.
    k = np.ones(w)
    return np.convolve(y, k, "same") / np.convolve(np.ones_like(y), k, "same")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--spectra", type=int, default=10000)
    ap.add_argument("--bins", type=int, default=1000)
    ap.add_argument("--breaks", default="10,50")
    a = ap.parse_args()
    edges, xc, y, e, ecs = spectra(a.spectra, a.bins, np.random.default_rng(5))
    print("spectra %d x %d bins" % (a.spectra, a.bins))
    for nb in [int(v) for v in a.breaks.split(",")]:
        t_ours, ours = timed(lambda: bspline_ours(ecs, nb))
        t_peer, peer = timed(lambda: bspline_peer(xc, y, e, nb))
        diff = max(float(np.max(np.abs(np.asarray(o) - p))) for o, p in zip(ours, peer))
        print("B-spline %2d break points   ours %.3f s   make_lsq_spline %.3f s   ratio %.2f   max diff %.2e"
              % (nb, t_ours, t_peer, t_ours / t_peer, diff))
    t_ours, counts = timed(lambda: peaks_ours(ecs))
    smoothed = [moving_average(row) for row in y]
    t_fp, _ = timed(lambda: [find_peaks(s, prominence=10.0, width=1, rel_height=0.5) for s in smoothed])
    t_all, _ = timed(lambda: [find_peaks(moving_average(row), prominence=10.0, width=1, rel_height=0.5)
                              for row in y])
    print("moving-average peak search ours %.3f s   find_peaks %.3f s   ratio %.2f   "
          "(numpy average + find_peaks %.3f s, ratio %.2f)"
          % (t_ours, t_fp, t_ours / t_fp, t_all, t_ours / t_all))
    print("peak records per spectrum (ours, mean) %.1f" % np.mean(counts))
    print("peak memory %.0f MB" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))


if __name__ == "__main__":
    sys.exit(main())
