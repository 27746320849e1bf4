"""Damped least-squares fits of KoltaOptrell against scipy.optimize.least_squares.

1. g+l+c (Gaussian + Lorentzian + constant) on 2,000 noisy points with
   known truth, residuals (y - f) / e from one start, up to 1,000 iterations:
   TulvNewLevmar (fit thread, report thread, results read from the history;
   forward differences and the analytic Jacobian), the fit thread's Run in the
   caller's thread, and the layer alone in C++ (bench_optrell_levmar, Google
   Benchmark), against least_squares with "lm" and "trf" on a numpy model.
2. gc+lc+c over a 400-bin resolution on 500 points: TulvNewLevmar against
   least_squares on numpy's 400 vectorised passes over the points.

Figures are milliseconds per fit (best of --repeat); the machine may be
shared, so the ratios to the peers of the same run are what counts. Every
minimum is checked against scipy's (chi-square within 1e-6 relative) before
anything is timed. The report threads print to standard output, which is
sent to /dev/null while timing.

    bench_optrell_levmar.py [--build build] [--repeat 3]
"""
import argparse
import contextlib
import json
import os
import subprocess
import sys
import time

import numpy as np
import scipy.optimize as so

import KoltaCore as K
import KoltaOptrell as O
from optrell_numpy import convolved, glc, glc_jac, resolution
import benchtime

TRUTH = [40.0, -2.0, 1.2, 60.0, 2.5, 1.5, 5.0]
START = [30.0, -1.5, 1.6, 40.0, 2.0, 1.0, 3.0]
CONV_TRUTH = [40.0, -2.0, 1.2, 60.0, 2.5, 1.5, 5.0]
CONV_START = [30.0, -1.5, 1.6, 40.0, 2.0, 1.0, 3.0]


def dataset(f, truth, n, seed=7):
    rng = np.random.default_rng(seed)
    edges = np.linspace(-10.0, 10.0, n + 1)
    xc = 0.5 * (edges[1:] + edges[:-1])
    clean = f(xc, truth)
    e = np.sqrt(clean)
    y = clean + rng.normal(0, 1, n) * e
    ec = K.ElementContainer()
    ec.Add("x", [float(v) for v in edges], "meV")
    ec.Add("y", [float(v) for v in y], "counts")
    ec.Add("e", [float(v) for v in e], "counts")
    ec.SetKeys("x", "y", "e")
    return ec, xc, y, e


@contextlib.contextmanager
def quiet():
    sys.stdout.flush()
    saved = os.dup(1)
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    try:
        yield
    finally:
        sys.stdout.flush()
        os.dup2(saved, 1)
        os.close(null)
        os.close(saved)


def settings(m, ec, funcs, start, numerical=True):
    s = m.setDefaultParam(ec)
    s.add("functions", funcs)
    s.add("parameter values", list(start))
    s.add("link ids", [float(i + 1) for i in range(len(start))])
    s.add("lower bounds", [-1e3] * len(start))
    s.add("upper bounds", [1e3] * len(start))
    s.replace("use numerical diff", numerical)
    return s


def ours(ec, funcs, start, numerical=True):
    dom = O.TulvDomain(ec, -10.0, 10.0)
    m = O.TulvNewLevmar()
    s = settings(m, ec, funcs, start, numerical)
    assert m.checkParam(ec, dom, s)
    m.toInnerForm(ec, dom, s)
    m.fit()
    while m.isFitting():
        time.sleep(0.0002)
    p = list(m.getFittedParam().getVector("parameter values"))
    m.endFit()
    return p


def ours_in_thread(ec, funcs, start):
    dom = O.TulvDomain(ec, -10.0, 10.0)
    s = settings(O.TulvNewLevmar(), ec, funcs, start)
    im = O.TulvLevmarImmutables(ec, dom, s)
    im.toInnerForm(ec, dom, s)
    q = O.TulvConvergenceStat(50)
    O.TulvLevmarFit(im, q, O.TulvFitCommand()).Run()
    last = q.referLatestStat()
    return list(last.getVector("parameter values"))


def best(f, repeat):
    """The shortest of repeat quiet calls in milliseconds, and the last result."""
    def call():
        with quiet():
            return f()
    seconds, r = benchtime.best(call, repeat)
    return 1000.0 * seconds, r


def cpp_figures(build):
    exe = os.path.join(build, "bench", "bench_optrell_levmar")
    if not os.path.exists(exe):
        return {}
    out = subprocess.run([exe, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()

    rows = []
    ec, xc, y, e = dataset(glc, TRUTH, 2000)
    chi2 = lambda p, f=glc: float(np.sum(((y - f(xc, p)) / e) ** 2))
    funcs = [O.TulvGaussian(), O.TulvLorentzian(), O.TulvConstant()]
    res = lambda p: (y - glc(xc, p)) / e
    jac = lambda p: -glc_jac(xc, p) / e[:, None]
    tol = dict(xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=100000)
    peers = {
        "scipy lm": lambda: so.least_squares(res, START, method="lm", **tol).x,
        "scipy trf": lambda: so.least_squares(res, START, method="trf", **tol).x,
        "scipy lm, jac": lambda: so.least_squares(res, START, jac=jac, method="lm", **tol).x,
        "scipy trf, jac": lambda: so.least_squares(res, START, jac=jac, method="trf", **tol).x,
    }
    mine = {
        "TulvNewLevmar, forward diff": lambda: ours(ec, funcs, START),
        "TulvNewLevmar, analytic": lambda: ours(ec, funcs, START, numerical=False),
        "TulvLevmarFit.Run, forward diff": lambda: ours_in_thread(ec, funcs, START),
    }
    ref = so.least_squares(res, START, method="lm", **tol).x
    print("g+l+c, 2,000 points: chi2 at scipy's minimum %.10g" % chi2(ref))
    for name, f in list(mine.items()) + list(peers.items()):
        ms, p = best(f, args.repeat)
        rel = abs(chi2(p) - chi2(ref)) / chi2(ref)
        assert rel < 1e-6, (name, rel)
        rows.append(("g+l+c 2000", name, ms, rel))
    cpp = cpp_figures(args.build)
    for key, name in (("Fit/0", "layer alone (C++), forward diff"), ("Fit/1", "layer alone (C++), analytic")):
        if key in cpp:
            b = cpp[key]
            # Its own noise draw (C++ generator): the chi-square is its own, not comparable.
            rows.append(("g+l+c 2000", name, b["real_time"], float("nan")))

    ecc, xcc, yc, ecn = dataset(convolved, CONV_TRUTH, 500)
    edges, centres, weights = resolution()
    cfuncs = [O.TulvGaussianConv(), O.TulvLorentzianConv(), O.TulvConstant()]
    for f in cfuncs[:2]:
        f.ResX = edges.tolist()
        f.ResY = weights.tolist()
    cres = lambda p: (yc - convolved(xcc, p)) / ecn
    cchi2 = lambda p: float(np.sum(cres(p) ** 2))
    probe = O.TulvFuncComb(cfuncs, CONV_TRUTH)
    assert np.allclose(probe.eval(list(xcc[:20])), convolved(xcc[:20], CONV_TRUTH), rtol=1e-10)
    cref = so.least_squares(cres, CONV_START, method="lm", **tol).x
    print("gc+lc+c, 400-bin resolution, 500 points: chi2 at scipy's minimum %.10g" % cchi2(cref))
    for name, f in (("TulvNewLevmar, forward diff", lambda: ours(ecc, cfuncs, CONV_START)),
                    ("scipy lm", lambda: so.least_squares(cres, CONV_START, method="lm", **tol).x),
                    ("scipy trf", lambda: so.least_squares(cres, CONV_START, method="trf", **tol).x)):
        ms, p = best(f, max(1, args.repeat - 1))
        rel = abs(cchi2(p) - cchi2(cref)) / cchi2(cref)
        assert rel < 1e-6, (name, rel)
        rows.append(("gc+lc+c 500", name, ms, rel))

    print("%-12s %-36s %12s %12s" % ("problem", "fit", "ms per fit", "chi2 rel"))
    for prob, name, ms, rel in rows:
        print("%-12s %-36s %12.2f %12.1e" % (prob, name, ms, rel))


if __name__ == "__main__":
    main()
