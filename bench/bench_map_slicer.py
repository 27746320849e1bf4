"""The map slicer of the tools module against numpy on a 2000 x 2000 map.

SetData (the copy of five arrays) is timed apart. Then X and Y slices, in
average and integral mode, with width 0 (the map's own bins) and width > 0
(re-histogrammed), over a band of 200 rows (columns), and the distorted-grid
Y slice over a sheared grid. Peers: numpy weighted means or sums along an
axis; scipy.stats.binned_statistic re-histogramming the numpy profile for
width > 0; numpy trapezoid clipping of every cell for the sheared grid.
Each figure is the best of five runs.

Usage: bench_map_slicer.py [N]   (default 2000)
"""
import sys

import numpy as np
from scipy import stats

import KoltaWEXAtools as W
from benchtime import best_time

N = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
BAND = N // 10


def side(b, t, bound):
    f0, f1 = b - bound, t - bound
    both = (f0 + f1) / 2
    with np.errstate(divide="ignore", invalid="ignore"):
        only1 = np.where(f1 - f0 != 0, f1 * f1 / (2 * (f1 - f0)), 0)
        only0 = np.where(f0 - f1 != 0, f0 * f0 / (2 * (f0 - f1)), 0)
    return np.where((f0 >= 0) & (f1 >= 0), both, np.where(f1 >= 0, only1, np.where(f0 >= 0, only0, 0.0)))


def main():
    rng = np.random.default_rng(0)
    ct = rng.uniform(1, 10, (N, N))
    er = rng.uniform(0.1, 1, (N, N))
    sc = rng.uniform(0.5, 2, (N, N))
    xe = np.linspace(0, 100, N + 1)
    ye = np.linspace(-50, 50, N + 1)
    X, Y = np.meshgrid(xe, ye)
    s = W.M2Slicer()
    t_set = best_time(lambda: s.SetData(ct, er, sc, X, Y, 0), 3)
    t_copy = best_time(lambda: [a.copy() for a in (ct, er, sc, X, Y)], 3)
    print("map %d x %d" % (N, N))
    print("%-34s %10s %10s %8s" % ("operation", "ours s", "peer s", "ratio"))
    print("%-34s %10.4f %10.4f %8.2f" % ("SetData (copy of 5 arrays)", t_set, t_copy, t_set / t_copy))

    r0, r1 = N // 2 - BAND // 2, N // 2 + BAND // 2
    lo, hi = ye[r0] + 1e-9, ye[r1] - 1e-9
    w = sc[r0:r1]
    h = np.diff(ye)[r0:r1, None]
    c0, c1 = r0, r1
    xlo, xhi = xe[c0] + 1e-9, xe[c1] - 1e-9
    wy = sc[:, c0:c1]
    hx = np.diff(xe)[None, c0:c1]
    width = 0.5
    xbins = np.arange(-width / 2, xe[-1] + width, width)
    ybins = np.arange(ye[0] - width / 2, ye[-1] + width, width)
    xc = (xe[1:] + xe[:-1]) / 2
    yc = (ye[1:] + ye[:-1]) / 2

    def np_x_avg():
        return (ct[r0:r1] * w).sum(0) / w.sum(0), np.sqrt(((er[r0:r1] * w) ** 2).sum(0)) / w.sum(0)

    def np_x_int():
        return (ct[r0:r1] * h).sum(0), np.sqrt(((er[r0:r1] * h) ** 2).sum(0))

    def np_y_avg():
        return (ct[:, c0:c1] * wy).sum(1) / wy.sum(1), np.sqrt(((er[:, c0:c1] * wy) ** 2).sum(1)) / wy.sum(1)

    def np_y_int():
        return (ct[:, c0:c1] * hx).sum(1), np.sqrt(((er[:, c0:c1] * hx) ** 2).sum(1))

    def np_x_avg_w():
        a, _ = np_x_avg()
        return stats.binned_statistic(xc, a, "mean", bins=xbins)

    def np_y_avg_w():
        a, _ = np_y_avg()
        return stats.binned_statistic(yc, a, "mean", bins=ybins)

    cases = [
        ("X average, width 0", lambda: s.XSliceAverage(lo, 0, hi, 0), np_x_avg),
        ("X integral, width 0", lambda: s.XSliceIntegrate(lo, 0, hi, 0), np_x_int),
        ("Y average, width 0", lambda: s.YSliceAverage(xlo, (xlo + xhi) / 2, xhi, 0), np_y_avg),
        ("Y integral, width 0", lambda: s.YSliceIntegrate(xlo, (xlo + xhi) / 2, xhi, 0), np_y_int),
        ("X average, width 0.5", lambda: s.XSliceAverage(lo, 0, hi, width), np_x_avg_w),
        ("Y average, width 0.5", lambda: s.YSliceAverage(xlo, (xlo + xhi) / 2, xhi, width), np_y_avg_w),
    ]
    for name, ours, peer in cases:
        to, tp = best_time(ours, 5), best_time(peer, 5)
        print("%-34s %10.4f %10.4f %8.2f" % (name, to, tp, to / tp))

    # The distorted grid: every row shifted by a shear.
    Xs = xe[None, :] + 0.01 * np.arange(N + 1)[:, None]
    sd = W.M2Slicer()
    sd.SetData(ct, er, sc, Xs, Y, 1)
    blo, bhi = 30.0, 40.0

    def np_sheared():
        xb, xt = Xs[:-1], Xs[1:]
        a = (side(xb[:, 1:], xt[:, 1:], blo) - side(xb[:, :-1], xt[:, :-1], blo)) - \
            (side(xb[:, 1:], xt[:, 1:], bhi) - side(xb[:, :-1], xt[:, :-1], bhi))
        area = ((xb[:, 1:] - xb[:, :-1]) + (xt[:, 1:] - xt[:, :-1])) / 2
        f = a / area
        return (f * ct * sc).sum(1) / (f * sc).sum(1)

    got = np.array(sd.YSliceAverage(blo, 35.0, bhi, 0).PutYList())
    want = np_sheared()
    assert np.allclose(got, want, rtol=1e-9), "distorted slice differs from the numpy clipping"
    to, tp = best_time(lambda: sd.YSliceAverage(blo, 35.0, bhi, 0), 5), best_time(np_sheared, 5)
    print("%-34s %10.4f %10.4f %8.2f" % ("distorted Y average, band 10", to, tp, to / tp))


if __name__ == "__main__":
    main()
