"""FFT convolution of many spectra with one resolution: the fitting
library's convolution operation against numpy.fft and
scipy.signal.fftconvolve on the same values.

    bench_optrell_fft.py [--spectra N] [--bins B] [--rounds R]

Figures: seconds of execute (values and errors of every spectrum), of the
export (getResult), and of the peers (numpy: cyclic transform of values and
errors like ours; scipy: linear convolution of the values), best of R
rounds, the ratio ours/peer (goal <= 1), and the peak memory of the process.
"""
import argparse
import os
import resource
import sys

import numpy as np
import scipy.signal

import KoltaCore as K
import KoltaOptrell as O
from benchtime import best


def build(spectra, bins, rng):
    x = np.arange(bins + 1, dtype=float)
    res = np.exp(-0.5 * ((np.arange(bins) - bins // 2) / 3.0) ** 2)
    res /= res.sum()
    arr = K.ElementContainerArray()
    ys = rng.random((spectra, bins))
    # The resolution's bin bins // 2 holds x = 0: its zero shift.
    for xs, row in [(x - bins // 2, res)] + [(x, y) for y in ys]:
        ec = K.ElementContainer()
        ec.Add("x", xs.tolist())
        ec.Add("y", row.tolist())
        ec.Add("e", np.sqrt(row).tolist())
        ec.SetKeys("x", "y", "e")
        arr.Add(ec)
    return arr, res, ys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--spectra", type=int, default=10000)
    ap.add_argument("--bins", type=int, default=4096)
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    rng = np.random.default_rng(3)
    arr, res, ys = build(a.spectra, a.bins, rng)
    es = np.sqrt(ys)
    h = a.bins // 2

    def ours():
        # The method prints one progress line per spectrum on standard error.
        saved = os.dup(2)
        with open(os.devnull, "w") as null:
            os.dup2(null.fileno(), 2)
            try:
                op = O.TulvConvDeconv(arr, O.CONVOLUTION_BY_FFT)
                op.execute()
            finally:
                os.dup2(saved, 2)
                os.close(saved)
        return op

    t_exec, op = best(ours, a.rounds)
    t_export, result = best(op.getResult, 1)
    got = np.array(list(result(1).PutY()))

    rf = np.fft.rfft(np.roll(res, -h))

    def numpy_peer():
        y = np.fft.irfft(np.fft.rfft(ys, axis=1) * rf, n=a.bins, axis=1)
        e = np.abs(np.fft.irfft(np.fft.rfft(es, axis=1) * rf, n=a.bins, axis=1))
        return y, e

    t_np, (ny, _) = best(numpy_peer, a.rounds)
    t_sp, _ = best(lambda: scipy.signal.fftconvolve(ys, res[None, :], mode="same", axes=1), a.rounds)
    assert np.allclose(got, ny[0], atol=1e-9), "results differ"
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("spectra %d x %d bins" % (a.spectra, a.bins))
    print("TulvConvDeconv execute      %.3f s   export %.3f s" % (t_exec, t_export))
    print("numpy.fft (values, errors)  %.3f s   ratio %.2f" % (t_np, t_exec / t_np))
    print("scipy fftconvolve (values)  %.3f s   ratio %.2f" % (t_sp, t_exec / t_sp))
    print("peak memory %.0f MB" % peak)


if __name__ == "__main__":
    sys.exit(main())
