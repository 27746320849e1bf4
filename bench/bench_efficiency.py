"""Detector-efficiency correction of tube pixels.

Table path: Execute on PIXELS tube pixels x 1,000 energy-transfer bins with a
191 x 91 table made by MakeApproximateData (5-100 meV, 0-90 degrees), at
YXA_MULTH 1 and 2, against numpy evaluating the same bilinear lookup on
(pixel, bin) float64 arrays (blocks of 10,000 pixels, so its temporaries stay
near the size of one block). Peak memory is the process's, beside the size of
the matrix's vectors.

Model path: Execute without a table on 1,000 pixels x 1,000 bins (the tube
model per bin, 6-point Gauss-Legendre with interval doubling), against numpy
running the same doubling vectorised over bins; integrand calls per bin and
the projected time of 10^8 bins. Also the time of MakeApproximateData for the
191 x 91 grid.

Usage: bench_efficiency.py [PIXELS]   (default 100000)
"""
import math
import os
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.append(os.path.join(HERE, "..", "build", "python"))

import KoltaCore as C  # noqa: E402
import KoltaYXA as Y  # noqa: E402
from benchtime import peak_rss, timed  # noqa: E402

# The build folder holds the cross-section databases as an installation does.
os.environ.setdefault("KOLTA_PATH", os.path.dirname(os.path.dirname(os.path.abspath(Y.__file__))))

TUBES = os.path.join(HERE, "..", "facility", "efficiency", "tests", "data", "DetectorInfo_tubes.xml")
TUBE = "PSD3He10atm"
BINS = 1000
EI = 120.0
EDGES = np.linspace(20.0, 114.0, BINS + 1)  # Ef 100 .. 6 meV at Ei 120: inside the 5-100 meV table
BLOCK = 10000
PER_ARRAY = 1000


def thetas(n):
    return np.linspace(0.0, 60.0, n)


def make_matrix(n_pixels):
    """Arrays of PER_ARRAY pixels sharing the bins; positions at known angles."""
    proto = C.ElementContainer()
    proto.Add("Energy", C.VecDouble(EDGES.tolist()), "meV")
    proto.Add("Intensity", C.VecDouble([1.0] * BINS), "counts")
    proto.Add("Error", C.VecDouble([1.0] * BINS), "counts")
    proto.SetKeys("Energy", "Intensity", "Error")
    th = thetas(n_pixels)
    ecm = C.ElementContainerMatrix()
    ecm.PutHeaderPointer().Add("Ei", EI)
    for a in range(0, n_pixels, PER_ARRAY):
        arr = C.ElementContainerArray()
        for p in range(a, min(a + PER_ARRAY, n_pixels)):
            t = math.radians(th[p])
            ec = C.ElementContainer(proto)
            ec.PutHeaderPointer().Add("PixelPosition", C.VecDouble([2.0 * math.cos(t), 2.0 * math.sin(t), 0.0]))
            arr.AddPointer(ec)
        ecm.AddPointer(arr)
    return ecm


def numpy_table(table, lam0, dlam, th0, dth, n_pixels):
    """The same bilinear lookup over (pixel, bin) arrays, block by block."""
    ef = EI - 0.5 * (EDGES[:-1] + EDGES[1:])
    lam = (2.0 * 1.0545718e-34 * math.pi / 1.674927471e-27) * 1e4 * math.sqrt(
        1.674927471e-27 / 2.0 * 6.241509125883257e21 * 1e12) / np.sqrt(ef)
    th = thetas(n_pixels)
    rows, cols = table.shape
    out_sum = 0.0
    for s in range(0, n_pixels, BLOCK):
        y = np.ones((min(BLOCK, n_pixels - s), BINS))
        u = np.broadcast_to((lam - lam0) / dlam, y.shape)
        v = np.broadcast_to(((th[s:s + len(y)] - th0) / dth)[:, None], y.shape)
        i = np.minimum(np.floor(u).astype(np.intp), rows - 2)
        j = np.minimum(np.floor(v).astype(np.intp), cols - 2)
        fu = u - i
        fv = v - j
        eff = ((1 - fu) * (1 - fv) * table[i, j] + (1 - fu) * fv * table[i, j + 1]
               + fu * (1 - fv) * table[i + 1, j] + fu * fv * table[i + 1, j + 1])
        y /= eff
        out_sum += y[0, 0]
    return out_sum


NODES = np.array([0.9324695142, 0.6612093865, 0.2386191861])
WEIGHTS = np.array([0.1713244924, 0.360761573, 0.4679139346])


def numpy_model(m, ef, theta):
    """Gauss-Legendre doubling vectorised over bins, until every bin settles."""
    ev = ef * 1.6021766208e-22
    v = np.sqrt(2.0 * ev / 1.674927471e-27)
    wall, body = m.wallInfo, m.detectorInfo
    da = np.zeros_like(ef)
    wa = np.zeros_like(ef)
    ws = np.zeros_like(ef)
    for name, r in zip(body.atomname, body.atomDensityRatio):
        da += r * m.GetAtomSigmaFromVelocityRule(name, "a", 2200.0) * 2200.0 / v
    for name, r in zip(wall.atomname, wall.atomDensityRatio):
        wa += r * m.GetAtomSigmaFromVelocityRule(name, "a", 2200.0) * 2200.0 / v
        ws += r * m.GetAtomSigmaFromVelocityRule(name, "s", 2200.0)
    rd, ri, rw = body.rl, body.rs, wall.rl
    nhe, nw, t = body.totalDensity, wall.totalDensity, wall.ratioT
    c = np.cos(np.radians(theta))[:, None]
    absorb_gas = (nhe * da)[:, None]
    absorb_wall = (nw * (t * ws + wa))[:, None]
    result = np.full(ef.shape, np.nan)
    todo = np.arange(len(ef))
    prev = np.zeros(len(ef))
    n = 4
    calls = 0
    while len(todo) and n < 4 << 20:
        n *= 2
        h = 1.0 / n
        centres = (np.arange(1, n + 1) - 0.5) * h
        x = np.concatenate([centres + d * h / 2 for d in NODES] + [centres - d * h / 2 for d in NODES])
        wts = np.concatenate([np.full(n, w) for w in WEIGHTS] * 2)
        chord = np.sqrt(1 - x * x)[None, :]
        cc = c[todo]
        gas = 2 * rd * chord / cc
        wallp = np.sqrt(rw * rw - rd * rd * x * x)[None, :] / cc - gas / 2
        if ri > 0:
            inner = np.sqrt(np.clip(ri * ri - x * x * rd * rd, 0, None))[None, :]
            miss = (x * rd > ri)[None, :]
            gas = np.where(miss, gas, gas - 2 * inner / cc)
            wallp = np.where(miss, wallp, np.sqrt(rw * rw - rd * rd * x * x)[None, :] / cc - rd * chord / cc)
        f = (1 - np.exp(-absorb_gas[todo] * gas)) * np.exp(-absorb_wall[todo] * wallp) * rd / rw
        calls += f.size
        est = h / 2 * (f * wts[None, :]).sum(axis=1)
        e = np.abs(est - prev[todo])
        with np.errstate(divide="ignore", invalid="ignore"):
            done = (e < 1e-5) | (e / prev[todo] < 1e-4)
        result[todo[done]] = est[done]
        prev[todo] = est
        todo = todo[~done]
    return result, calls


def main():
    n_pixels = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    tmp = tempfile.mkdtemp(prefix="kolta-bench-eff-")
    table_path = os.path.join(tmp, "eff.dat")

    os.environ["YXA_MULTH"] = "1"
    maker = Y.YxaDetectorEfficiencyCorrection(TUBES, TUBE)
    t_make, ok = timed(lambda: maker.MakeApproximateData(table_path, 5.0, 100.0, 190, 0.0, 90.0, 90))
    assert ok
    raw = open(table_path, "rb").read()
    length = int(raw[192:256].split(b"\0")[0])
    table = np.frombuffer(raw[256 + length:], dtype="<f8").reshape(191, 91)
    corr = Y.YxaDetectorEfficiencyCorrection(table_path)
    rng = corr.PutApproximateDataRange()
    lam0 = corr.EToLambda(rng[1])
    dlam = (corr.EToLambda(5.0) - lam0) / 190
    print(f"MakeApproximateData 191 x 91 (model, 1 thread): {t_make:.3f} s")

    base_mb = peak_rss() / 2**20
    t_build, ecm = timed(lambda: make_matrix(n_pixels))
    matrix_mb = n_pixels * (3 * BINS + 1) * 8 / 2**20
    after_build = peak_rss() / 2**20
    bins = n_pixels * BINS
    print(f"\ntable path: {n_pixels} pixels x {BINS} bins = {bins:.3g} bins "
          f"(matrix vectors {matrix_mb:.0f} MiB, built in {t_build:.1f} s)")
    results = {}
    for th in ("1", "2"):
        os.environ["YXA_MULTH"] = th
        c = Y.YxaDetectorEfficiencyCorrection(table_path)
        t, _ = timed(lambda: c.Execute(ecm))
        results[th] = t
        print(f"  Execute YXA_MULTH={th}: {t:.3f} s  {bins / t / 1e6:.1f} Mbins/s")
    after_exec = peak_rss() / 2**20
    t_np, _ = timed(lambda: numpy_table(table, lam0, dlam, 0.0, 1.0, n_pixels))
    after_np = peak_rss() / 2**20
    print(f"  numpy bilinear (blocks of {BLOCK} pixels): {t_np:.3f} s  {bins / t_np / 1e6:.1f} Mbins/s")
    print(f"  ratio numpy / Execute: 1 thread {t_np / results['1']:.2f}, 2 threads {t_np / results['2']:.2f}")
    print(f"  peak RSS: before matrix {base_mb:.0f} MiB, with matrix {after_build:.0f} MiB, "
          f"after Execute {after_exec:.0f} MiB (Execute adds {after_exec - after_build:.0f} MiB), "
          f"after numpy {after_np:.0f} MiB")
    del ecm

    # Model path.
    mp = 1000
    ecm = make_matrix(mp)
    ef = EI - 0.5 * (EDGES[:-1] + EDGES[1:])
    for th in ("1", "2"):
        os.environ["YXA_MULTH"] = th
        c = Y.YxaDetectorEfficiencyCorrection(TUBES, TUBE)
        t, _ = timed(lambda: c.Execute(ecm))
        per_bin = t / (mp * BINS)
        print(f"\nmodel path {mp} x {BINS}, YXA_MULTH={th}: {t:.3f} s, {per_bin * 1e6:.2f} us/bin, "
              f"projected 10^8 bins {per_bin * 1e8 / 3600:.2f} h")
    m = Y.YxaScatAbsoBodyManager(TUBES)
    m.SetDetName(TUBE)
    before = m.PutNumOfIntegrandCalls()
    sample = 2000
    for k in range(sample):
        m.GetEfficiency(float(ef[k % BINS]), float(thetas(mp)[k % mp]))
    print(f"  integrand calls per bin (ours): {(m.PutNumOfIntegrandCalls() - before) / sample:.0f}")
    th_all = np.repeat(thetas(mp), BINS)
    ef_all = np.tile(ef, mp)
    t_np = 0.0
    calls = 0
    chunk = 20000
    for s in range(0, len(ef_all), chunk):
        t, (res, cl) = timed(lambda: numpy_model(m, ef_all[s:s + chunk], th_all[s:s + chunk]))
        t_np += t
        calls += cl
    print(f"  numpy GL doubling over bins: {t_np:.3f} s, {t_np / len(ef_all) * 1e6:.2f} us/bin, "
          f"{calls / len(ef_all):.0f} integrand calls per bin")
    check = numpy_model(m, ef[:50], np.full(50, 10.0))[0]
    ours = np.array([m.GetEfficiency(float(e), 10.0) for e in ef[:50]])
    print(f"  largest difference numpy vs ours (50 bins): {np.max(np.abs(check - ours)):.2e}")


if __name__ == "__main__":
    main()
