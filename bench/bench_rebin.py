"""Re-binning 10^4 spectra from 4000 to 400 bins: ElementContainer.ReBin
against a numpy cumulative-sum re-binning of the same data.

The source grid is uneven (time-of-flight like, growing bin widths) and the
new grid even and not aligned with it, so nearly every new bin cuts two old
ones. numpy re-bins all spectra in one vectorised pass: the cumulative sums
of the contents (and of the squared errors) are interpolated at the new
edges and differenced (the errors of cut bins thereby only approximately).
"""
import time

import numpy as np

import KoltaCore as K

SPECTRA = 10**4
OLD_BINS = 4000
NEW_BINS = 400
REPEAT = 3


def best(fn):
    times = []
    for _ in range(REPEAT):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), out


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


def main():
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

    t_ours, results = best(lambda: [ec.ReBin(newv) for ec in spectra])
    t_numpy, (ny, ne) = best(lambda: numpy_rebin(x, ys, es, new))

    # Same contents as the peer.
    for i in (0, SPECTRA // 2, SPECTRA - 1):
        assert np.allclose(np.asarray(results[i].PutY()), ny[i], rtol=1e-9, atol=1e-9)
    del results

    rate = SPECTRA / t_ours
    print(f"ReBin {SPECTRA} spectra {OLD_BINS} -> {NEW_BINS} bins: {t_ours * 1e3:8.1f} ms "
          f"({t_ours / SPECTRA * 1e6:.1f} us per spectrum, {rate:,.0f} spectra/s)")
    print(f"numpy cumulative-sum re-binning, same data:  {t_numpy * 1e3:8.1f} ms")
    print(f"ratio ours/numpy {t_ours / t_numpy:.2f} (target <= 1)")


if __name__ == "__main__":
    main()
