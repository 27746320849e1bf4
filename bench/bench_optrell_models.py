"""Structure model, annealing and maximum entropy of KoltaOptrell against
numpy/scipy peers in the same run.

1. Specular reflectivity (all four spin channels) of a 50-layer magnetic
   stack at 10^4 Q points: TulvModelSpecular.CalcReflection over a histogram
   of 10^4 bins, against numpy's 4x4 transfer matrices vectorised over Q
   (np.matmul, np.linalg.solve). Results compared first.
2. Annealing energies per second of a g+c fit to 1000 bins, progress files
   included (TulvSimulatedAnnealing.Run), against the chi-square evaluations
   per second that scipy.optimize.dual_annealing spends on the same
   chi-square written with numpy.
3. Maximum entropy at n = 4096 points, 1000 cycles (TulvInsMEM, automatic):
   time per cycle and bytes written, against a numpy float32 prototype of
   the same update and the same files (per cycle from --mem-peer-cycles).

Times are wall-clock seconds on a possibly shared machine: the ratios from
the same run are the guide.

    bench_optrell_models.py [--cycles 1000] [--mem-peer-cycles 100]
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

import numpy as np

import KoltaCore as K
import KoltaOptrell as O

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python", "tests"))
from test_optrell_models import numpy_reflectivity, stack_xml  # noqa: E402


def container(x, y=None, e=None):
    n = len(x) - 1
    ec = K.ElementContainer()
    ec.Add("x", [float(v) for v in x], "")
    ec.Add("y", [float(v) for v in (y if y is not None else np.zeros(n))], "")
    ec.Add("e", [float(v) for v in (e if e is not None else np.ones(n))], "")
    ec.SetKeys("x", "y", "e")
    return ec


def bench_specular(tmp):
    rng = np.random.default_rng(7)
    layers = [(0, 0, 0, 0, 0, 0)]
    for i in range(48):
        layers.append((float(rng.uniform(0, 90)), float(rng.uniform(1e-6, 8e-6)), 1e-9,
                       float(rng.uniform(0, 3e-6)) if i % 2 else 0.0, 0, float(rng.uniform(20, 80))))
    layers.append((0, 2.07e-6, 0, 0, 0, 0))
    path = os.path.join(tmp, "stack.xml")
    with open(path, "w") as f:
        f.write(stack_xml(layers))
    m = O.TulvModelSpecular()
    m.SetFuncParam(path)
    x = np.linspace(0.005, 0.25, 10001)
    qc = (x[1:] + x[:-1]) / 2
    src = container(x)
    o1, o2, o3 = K.ElementContainer(), K.ElementContainer(), K.ElementContainer()
    t = time.perf_counter()
    m.CalcReflection(src, o1, o2, o3)
    ours = time.perf_counter() - t
    t = time.perf_counter()
    ref = numpy_reflectivity(layers, qc)
    peer = time.perf_counter() - t
    np.testing.assert_allclose(np.array(o1.PutY()), ref[0], rtol=1e-6, atol=1e-14)
    np.testing.assert_allclose(np.array(o2.PutY()), ref[3], rtol=1e-6, atol=1e-14)
    print(f"specular 50 layers x 10^4 Q: ours {ours:.3f} s, numpy {peer:.3f} s, ratio {ours / peer:.2f}")


def evaluations(m):
    # The evaluation count is printed by PrintStatus; read it from our stdout.
    sys.stdout.flush()
    fd = os.dup(1)
    with tempfile.TemporaryFile(mode="w+") as f:
        os.dup2(f.fileno(), 1)
        try:
            m.PrintStatus()
        finally:
            os.dup2(fd, 1)
            os.close(fd)
        f.seek(0)
        text = f.read()
    return int(text.split("Number of evaluation = ")[1].split()[0])


def bench_annealing(tmp):
    from scipy.optimize import dual_annealing
    n = 1000
    x = np.linspace(0, 20, n + 1)
    xc = (x[1:] + x[:-1]) / 2
    rng = np.random.default_rng(3)
    y = 5 * np.exp(-np.log(2) * ((xc - 10) / 1.5) ** 2) + 1 + rng.normal(0, 0.1, n)
    e = np.full(n, 0.1)
    ec = container(x, y, e)
    os.environ["OPTRELL_SIMAN_DIR"] = tmp
    g, k = O.TulvGaussian(), O.TulvConstant()
    m = O.TulvSimulatedAnnealing()
    s = m.setDefaultParam(ec)
    s.add("functions", [g, k])
    s.add("parameter values", [3.0, 8.0, 1.0, 0.5])
    s.add("lower bounds", [0.1, 0.1, 0.1, 0.0])
    s.add("upper bounds", [20.0, 20.0, 10.0, 5.0])
    s.replace("t_initial", 2.0)
    s.replace("mu_t", 1.05)
    s.replace("t_min", 1e-3)
    s.replace("step_size", 0.3)
    s.replace("iters_fixed_t", 200)
    m.toInnerForm(ec, O.TulvDomain(), s)
    sys.stdout.flush()
    devnull = os.open(os.devnull, os.O_WRONLY)
    saved = os.dup(1)
    os.dup2(devnull, 1)
    t = time.perf_counter()
    try:
        m.Run()
    finally:
        ours = time.perf_counter() - t
        os.dup2(saved, 1)
        os.close(saved)
        os.close(devnull)
    count = evaluations(m)
    best = m.getFittedParam().getVector("parameter values")

    calls = [0]

    def chi2(p):
        calls[0] += 1
        f = p[0] * np.exp(-np.log(2) * ((xc - p[1]) / p[2]) ** 2) + p[3]
        return np.mean(((f - y) / e) ** 2)

    t = time.perf_counter()
    r = dual_annealing(chi2, [(0.1, 20), (0.1, 20), (0.1, 10), (0, 5)], maxfun=20000, seed=1)
    peer = time.perf_counter() - t
    ours_rate, peer_rate = count / ours, calls[0] / peer
    print(f"annealing g+c 1000 bins: ours {count} energies in {ours:.2f} s = {ours_rate:,.0f}/s "
          f"(best chi2 {chi2(np.array(best)):.3f}), dual_annealing {calls[0]} in {peer:.2f} s = {peer_rate:,.0f}/s "
          f"(chi2 {r.fun:.3f}); ratio {ours_rate / peer_rate:.2f}")


def mem_data(tmp, n=4096, m=101):
    step = 0.01
    e = (np.arange(n) - n // 2) * step
    er = (np.arange(m) - m // 2) * step
    r = np.exp(-er ** 2 / (2 * 0.1 ** 2))
    S = lambda v: 0.05 / ((v - 2) ** 2 + 0.0025) / np.pi + 0.5 * 0.08 / ((v + 3) ** 2 + 0.0064) / np.pi + 0.01
    obs = np.convolve(S(e), r / r.sum(), mode="same") * 1000
    spectrum, res = os.path.join(tmp, "spectrum.txt"), os.path.join(tmp, "res.txt")
    np.savetxt(spectrum, np.column_stack([np.arange(n), e, obs, np.sqrt(obs) + 1]), fmt="%.8g")
    np.savetxt(res, np.column_stack([np.arange(m), er, r]), fmt="%.8g")
    return spectrum, res, e.astype(np.float32), obs.astype(np.float32), (np.sqrt(obs) + 1).astype(np.float32), \
        er.astype(np.float32), r.astype(np.float32)


def folder_bytes(d):
    return sum(os.path.getsize(os.path.join(d, f)) for f in os.listdir(d))


class NumpyMem:
    """The update of the maximum-entropy run in numpy float32."""

    def __init__(self, e, s, err, er, r):
        self.e, self.de = e, np.float32(e[1] - e[0])
        inside = (e >= er[0]) & (e <= er[-1])
        k = np.trunc(e[inside] / self.de).astype(int)
        k = np.unique(k)
        self.k = k
        xk = (k * self.de).astype(np.float32)
        K = np.interp(xk, er, r).astype(np.float32)  # a spline in the run; linear here costs the same
        self.K = (K / np.trapz(K, xk)).astype(np.float32) * self.de
        self.area = np.trapz(s, e)
        self.s, self.err = s / self.area, err / self.area

    def conv(self, f):
        n = f.size
        out = np.zeros(n, dtype=np.float32)
        for k, w in zip(self.k, self.K):
            if k >= 0:
                out[k:] += f[:n - k] * w
            else:
                out[:n + k] += f[-k:] * w
        return out

    def step(self, f):
        C = self.conv(f)
        sig = self.err
        ok = sig != 0
        g = np.where(ok, (C - self.s) / np.where(ok, sig, 1) ** 2 / f.size, 0).astype(np.float32)
        G = self.conv(g)
        H = self.conv(f * G)
        h, d, sg = H[ok], (C - self.s)[ok], sig[ok]
        D, S, E = np.sum((h / sg) ** 2), np.sum(h * d / sg ** 2), np.sum((d / sg) ** 2)
        disc = max(S * (S - D / S * E), 0)
        lam = (np.sqrt(disc) - S) / D
        fn = np.where(np.abs(H) >= 1e-20, f + lam * f * G, f).astype(np.float32)
        fn[(np.abs(H) >= 1e-20) & (fn < 1e-20)] = 0
        return fn / np.float32(np.trapz(fn, self.e))


def bench_mem(tmp, cycles, peer_cycles):
    spectrum, res, e, s, err, er, r = mem_data(tmp)
    out = os.path.join(tmp, "mem")
    os.mkdir(out)
    t = time.perf_counter()
    sys.stdout.flush()
    devnull = os.open(os.devnull, os.O_WRONLY)
    saved = os.dup(1)
    os.dup2(devnull, 1)
    try:
        run = O.TulvInsMEM(spectrum, res, 2, 0, [0, 2, 3, 4, 0, 2, 3], [], [], [], cycles, 1e-12, out + "/")
    finally:
        os.dup2(saved, 1)
        os.close(saved)
        os.close(devnull)
    ours = time.perf_counter() - t
    assert run.GetLastResult() == 0
    written = folder_bytes(out)
    shutil.rmtree(out)

    peer_dir = os.path.join(tmp, "peer")
    os.mkdir(peer_dir)
    mem = NumpyMem(e, s, err, er, r)
    f = mem.s.copy()
    t = time.perf_counter()
    for i in range(1, peer_cycles + 1):
        f = mem.step(f)
        c = mem.conv(f)
        for name, v in (("TEMP5.DAT", f), ("TEMP6.DAT", c)):
            np.savetxt(os.path.join(peer_dir, name), np.column_stack([e, v]), fmt=("%f", "%10.7e"), delimiter="\t")
            shutil.copyfile(os.path.join(peer_dir, name), os.path.join(peer_dir, f"{name}_{i}"))
    peer = time.perf_counter() - t
    peer_bytes = folder_bytes(peer_dir)
    print(f"MEM n=4096, {cycles} cycles: ours {ours / cycles * 1e3:.2f} ms/cycle ({ours:.1f} s), "
          f"{written / 1e6:.1f} MB written ({written / cycles / 1e3:.0f} kB/cycle); numpy float32 "
          f"{peer / peer_cycles * 1e3:.2f} ms/cycle over {peer_cycles} cycles, {peer_bytes / peer_cycles / 1e3:.0f} "
          f"kB/cycle; ratio {ours / cycles / (peer / peer_cycles):.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cycles", type=int, default=1000)
    ap.add_argument("--mem-peer-cycles", type=int, default=100)
    ap.add_argument("--only", choices=["specular", "annealing", "mem"])
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        if a.only in (None, "specular"):
            bench_specular(tmp)
        if a.only in (None, "annealing"):
            bench_annealing(tmp)
        if a.only in (None, "mem"):
            bench_mem(tmp, a.cycles, a.mem_peer_cycles)


if __name__ == "__main__":
    main()
