"""Function sums of KoltaOptrell against numpy on 10^6 points.

1. g+l+c (Gaussian + Lorentzian + constant): values, x-derivatives and the
   7-parameter gradients through the point-vector forms of TulvFuncComb,
   timed in C++ (bench_optrell_funcs, Google Benchmark) and from Python with
   lists (the round trip: list in, tuple out), against numpy evaluating the
   same formulas vectorised on float64 arrays.
2. gc+lc+cc over a 400-bin resolution (4 x 10^8 shape evaluations) in C++,
   against numpy's 400 vectorised passes over the points.

Figures are milliseconds per call; the machine may be shared, so only the
ratios (ours / numpy) from the same run mean anything. Both sides' results
are compared before anything is timed.

    bench_optrell_funcs.py [--build build] [--repeat 3]
"""
import argparse
import json
import math
import os
import subprocess
import sys

import numpy as np

import KoltaOptrell as O
from optrell_numpy import convolved, glc, glc_jac, resolution
from benchtime import best_time

N = 1000000
P = [2.0, 0.5, 1.3, 3.0, -0.2, 0.7, 0.25]
LOG2 = math.log(2.0)
NC = 1.0 / math.pi


def best(f, repeat):
    """The shortest of repeat calls, in milliseconds."""
    return 1000.0 * best_time(f, repeat)


def np_values(x):
    return glc(x, P)


def np_der1st(x):
    h, c, w, hl, cl, wl, a = P
    u = (x - c) / w
    v = (x - cl) / wl
    d = wl * (1 + v * v)
    return -(2 * LOG2 / w) * u * h * np.exp(-LOG2 * u * u) - 2 * hl * NC * v / (d * d)


def np_gradient(x):
    return glc_jac(x, P)


def cpp_figures(build):
    exe = os.path.join(build, "bench", "bench_optrell_funcs")
    out = subprocess.run([exe, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["run_name"].split("/")[0]
        if b.get("run_type") == "aggregate":
            continue
        ms = b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
        figures[name] = min(figures.get(name, float("inf")), ms)
    return figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()

    x = np.linspace(-10.0, 10.0, N)
    xs = x.tolist()
    s = O.TulvFuncComb("g+l+c", P)
    # The same numbers on both sides before anything is timed.
    probe = xs[::997]
    assert np.allclose(s.eval(probe), np_values(np.array(probe)), rtol=1e-12)
    assert np.allclose(s.der1st(probe), np_der1st(np.array(probe)), rtol=1e-10, atol=1e-14)
    assert np.allclose(np.array(s.gradient(probe)), np_gradient(np.array(probe)), rtol=1e-10, atol=1e-14)
    edges, centres, weights = resolution()
    funcs = [O.TulvGaussianConv(), O.TulvLorentzianConv(), O.TulvConstantConv()]
    for f in funcs[:2]:
        f.ResX = edges.tolist()
        f.ResY = weights.tolist()
    conv = O.TulvFuncComb(funcs, P)
    assert np.allclose(conv.eval(probe[:50]), convolved(np.array(probe[:50]), P), rtol=1e-10)

    cpp = cpp_figures(args.build)
    rows = [
        ("g+l+c values", cpp["GlcValues"], best(lambda: s.eval(xs), args.repeat), best(lambda: np_values(x), args.repeat)),
        ("g+l+c der1st", cpp["GlcDer1st"], best(lambda: s.der1st(xs), args.repeat), best(lambda: np_der1st(x), args.repeat)),
        ("g+l+c gradient", cpp["GlcGradient"], best(lambda: s.gradient(xs), args.repeat),
         best(lambda: np_gradient(x), args.repeat)),
        ("gc+lc+cc values, 400 bins", cpp["ConvolvedValues"], None, best(lambda: convolved(x, P), 1)),
    ]
    print(f"{'10^6 points':28s} {'C++ ms':>9s} {'numpy ms':>9s} {'C++/numpy':>10s} {'Python lists ms':>16s} {'Python/numpy':>13s}")
    for name, c, py, npy in rows:
        pys = f"{py:16.1f} {py / npy:13.2f}" if py is not None else f"{'-':>16s} {'-':>13s}"
        print(f"{name:28s} {c:9.1f} {npy:9.1f} {c / npy:10.2f} {pys}")


if __name__ == "__main__":
    sys.exit(main())
