"""Re-binning 10^4 spectra from 4000 to 400 bins: ElementContainer.ReBin
against a numpy cumulative-sum re-binning of the same data; then `+=` of
two arrays of 10^4 spectra, one on the 4000-bin grid and one on the 400-bin
grid, against numpy re-binning the first onto the second grid and adding.

The source grid is uneven (time-of-flight like, growing bin widths) and the
new grid even and not aligned with it, so nearly every new bin cuts two old
ones. numpy re-bins all spectra in one vectorised pass: the cumulative sums
of the contents (and of the squared errors) are interpolated at the new
edges and differenced (the errors of cut bins thereby only approximately).

Usage: bench_rebin.py [SPECTRA [OLD_BINS [NEW_BINS]]]   (default 10000 4000 400)
"""
import sys
import time

import numpy as np

import KoltaCore as K
from benchtime import best

SPECTRA = 10**4
OLD_BINS = 4000
NEW_BINS = 400
REPEAT = 3


def numpy_rebin(x, ys, es, new):
    # Cumulative content at boundary k is c[:, k - 1] (0 at k = 0); at a new
    # edge inside old bin j it is the sum below j plus the covered part of j.
    j = np.clip(np.searchsorted(x, new, side="right") - 1, 0, len(x) - 2)
    frac = np.clip((new - x[j]) / (x[j + 1] - x[j]), 0.0, 1.0)
    below = j - 1

    def rebin(v):
        c = np.cumsum(v, axis=1)
        at = np.where(below >= 0, c[:, np.maximum(below, 0)], 0.0) + frac * v[:, j]
        return np.diff(at, axis=1)

    return rebin(ys), np.sqrt(rebin(es * es))


def bench_array_plus(x, new, ys, es, spectra):
    """`+=` of an array on the fine grid and one on the coarse grid."""
    rng = np.random.default_rng(11)
    ry = rng.poisson(500.0, size=(spectra, len(new) - 1)).astype(float)
    re = np.sqrt(ry + 1.0)
    xv, newv = K.VecDouble(x.tolist()), K.VecDouble(new.tolist())
    left, right = K.ElementContainerArray(), K.ElementContainerArray()
    for i in range(spectra):
        for arr, grid, y, e in ((left, xv, ys[i], es[i]), (right, newv, ry[i], re[i])):
            ec = K.ElementContainer()
            ec.Add("TOF", grid, "microsecond")
            ec.Add("Intensity", K.VecDouble(y.tolist()), "counts")
            ec.Add("Error", K.VecDouble(e.tolist()), "counts")
            ec.SetKeys("TOF", "Intensity", "Error")
            arr.AddPointer(ec)

    # Each run adds onto a fresh copy of the left array, made untimed.
    times = []
    for _ in range(REPEAT):
        work = K.ElementContainerArray(left)
        t0 = time.perf_counter()
        work += right
        times.append(time.perf_counter() - t0)
    t_ours = min(times)

    def numpy_plus():
        ly, le = numpy_rebin(x, ys, es, new)
        return ly + ry, np.sqrt(le * le + re * re)

    t_numpy, (ny, ne) = best(numpy_plus, REPEAT)
    for i in (0, spectra // 2, spectra - 1):
        assert np.allclose(np.asarray(work(i).PutX()), new, rtol=0, atol=0)
        assert np.allclose(np.asarray(work(i).PutY()), ny[i], rtol=1e-9, atol=1e-9)
    del work

    print(f"array += array, {spectra} spectra on {len(x) - 1} bins plus {spectra} on {len(new) - 1} bins: "
          f"{t_ours * 1e3:8.1f} ms ({t_ours / spectra * 1e6:.1f} us per spectrum pair)")
    print(f"numpy cumulative-sum re-binning and sum, same data: {t_numpy * 1e3:8.1f} ms")
    print(f"ratio ours/numpy {t_ours / t_numpy:.2f} (target <= 1)")


def main():
    global SPECTRA, OLD_BINS, NEW_BINS
    if len(sys.argv) > 1:
        SPECTRA = int(sys.argv[1])
    if len(sys.argv) > 2:
        OLD_BINS = int(sys.argv[2])
    if len(sys.argv) > 3:
        NEW_BINS = int(sys.argv[3])
    rng = np.random.default_rng(7)
    x = 1000.0 + 40000.0 * (np.linspace(0.0, 1.0, OLD_BINS + 1) ** 1.5)
    new = np.linspace(x[0] + 3.7, x[-1] - 11.3, NEW_BINS + 1)
    ys = rng.poisson(50.0, size=(SPECTRA, OLD_BINS)).astype(float)
    es = np.sqrt(ys + 1.0)

    xv = K.VecDouble(x.tolist())
    spectra = []
    for i in range(SPECTRA):
        ec = K.ElementContainer()
        ec.Add("TOF", xv, "microsecond")
        ec.Add("Intensity", K.VecDouble(ys[i].tolist()), "counts")
        ec.Add("Error", K.VecDouble(es[i].tolist()), "counts")
        ec.SetKeys("TOF", "Intensity", "Error")
        spectra.append(ec)
    newv = K.VecDouble(new.tolist())

    t_ours, results = best(lambda: [ec.ReBin(newv) for ec in spectra], REPEAT)
    t_numpy, (ny, ne) = best(lambda: numpy_rebin(x, ys, es, new), REPEAT)

    # Same contents as the peer.
    for i in (0, SPECTRA // 2, SPECTRA - 1):
        assert np.allclose(np.asarray(results[i].PutY()), ny[i], rtol=1e-9, atol=1e-9)
    del results

    rate = SPECTRA / t_ours
    print(f"ReBin {SPECTRA} spectra {OLD_BINS} -> {NEW_BINS} bins: {t_ours * 1e3:8.1f} ms "
          f"({t_ours / SPECTRA * 1e6:.1f} us per spectrum, {rate:,.0f} spectra/s)")
    print(f"numpy cumulative-sum re-binning, same data:  {t_numpy * 1e3:8.1f} ms")
    print(f"ratio ours/numpy {t_ours / t_numpy:.2f} (target <= 1)")

    del spectra
    bench_array_plus(x, new, ys, es, SPECTRA)


if __name__ == "__main__":
    main()
