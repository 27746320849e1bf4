"""Small-angle pixel efficiency correction and scan trajectories.

(a) DetectorEffiCorrection.Execute on BANKS banks x SIDE x SIDE pixels x 400
wavelength bins (default 4 x 192 x 192) with a 1500 x 100 efficiency table,
against numpy doing the same bilinear lookup (secant per pixel, lambda per
bin) on float64 blocks of 4096 pixels and dividing intensities and errors:
bins/s of both, and the process's peak memory beside the size of the
matrix's vectors.

(b) CalcScanTrajectory.Execute, PIXELS pixels (default 10^5) x 3 wavelengths
(4, 6, 8 Ang), hw from -100 meV in steps of 0.1, Q 0-4 in steps of 0.02, at
VELKARIS_MULTH 1 and 2, against numpy over (pixel, hw) blocks with np.add.at.

Usage: bench_sansred_corrections.py [SIDE] [PIXELS]
"""
import os
import resource
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.append(os.path.join(HERE, "..", "build", "python"))

import KoltaCore as K  # noqa: E402
import KoltaSansred as S  # noqa: E402
import KoltaVelkaris as V  # noqa: E402

SIDE = int(sys.argv[1]) if len(sys.argv) > 1 else 192
PIXELS = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
BANKS = 4
BINS = 400


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def efficiency():
    rng = np.random.default_rng(1)
    grid = 0.3 + 0.6 * rng.random((1500, 100))
    tmp = tempfile.mkdtemp()
    path = os.path.join(tmp, "effi.dat")
    with open(path, "wb") as f:
        for n in range(11):
            f.write(("bench record %d" % n).encode().ljust(60, b"\0"))
        f.write(grid.astype("<f8").tobytes())
    lamb = np.linspace(0.7, 12.0, BINS)
    lam_vec = K.VecDouble(lamb.tolist())
    ones = K.VecDouble([100.0] * BINS)
    errs = K.VecDouble([10.0] * BINS)
    xs = np.arange(SIDE) - SIDE / 2 + 0.5
    pos = np.empty((BANKS, SIDE * SIDE, 3))
    ecm = K.ElementContainerMatrix()
    t0 = time.time()
    for b in range(BANKS):
        arr = K.ElementContainerArray()
        arr.AddToHeader("DETPOSINFO", K.VecDouble([0.0, 0.0, 4000.0, 0.0, 1.0, 0.0]))
        for iy in range(SIDE):
            for ix in range(SIDE):
                p = (xs[ix] * 5.0 + 1200.0 * (b - 1.5), xs[iy] * 5.0, 4000.0 + 500.0 * b)
                pos[b, iy * SIDE + ix] = p
                ec = K.ElementContainer()
                ec.AddToHeader("PixelPosition", K.VecDouble(p))
                ec.Add("Lamb", lam_vec)
                ec.Add("Intensity", ones)
                ec.Add("Error", errs)
                ec.SetKeys("Lamb", "Intensity", "Error")
                arr.Add(ec)
        ecm.Add(arr)
    build = time.time() - t0
    nbins = BANKS * SIDE * SIDE * BINS
    before = peak_mib()
    step = S.DetectorEffiCorrection(ecm, path)
    t0 = time.time()
    step.Execute()
    ours = time.time() - t0
    after = peak_mib()

    # numpy peer on the same geometry and table.
    y = np.full((BANKS * SIDE * SIDE, BINS), 100.0)
    e = np.full_like(y, 10.0)
    flat = pos.reshape(-1, 3)
    t0 = time.time()
    a = lamb / 0.01
    i = np.floor(a).astype(np.int64)
    dx = a - i
    for s in range(0, flat.shape[0], 4096):
        p = flat[s:s + 4096]
        u = p / np.linalg.norm(p, axis=1, keepdims=True)
        sec = 1.0 / np.linalg.norm(np.cross([0.0, 1.0, 0.0], u), axis=1)
        bb = (sec - 1.0) / 0.01
        j = np.floor(bb).astype(np.int64)
        dy = (bb - j)[:, None]
        J = j[:, None]
        eff = ((1 - dx) * (1 - dy) * grid[i, J] + (1 - dx) * dy * grid[i, J + 1] + dx * (1 - dy) * grid[i + 1, J]
               + dx * dy * grid[i + 1, J + 1])
        y[s:s + 4096] /= eff
        e[s:s + 4096] /= eff
    peer = time.time() - t0
    check = np.array(ecm.PutPointer(BANKS - 1).PutPointer(SIDE * SIDE - 1).PutY())
    assert np.allclose(check, y[-1], rtol=1e-12), "results differ"
    vectors_mib = 3 * nbins * 8 / 2 ** 20
    print("(a) DetectorEffiCorrection.Execute, %d x %d x %d pixels x %d bins (build %.1f s)"
          % (BANKS, SIDE, SIDE, BINS, build))
    print("    ours  %.3f s  %.1f Mbins/s" % (ours, nbins / ours / 1e6))
    print("    numpy %.3f s  %.1f Mbins/s   ratio numpy/ours %.2f" % (peer, nbins / peer / 1e6, peer / ours))
    print("    peak RSS before Execute %.0f MiB, after %.0f MiB (matrix vectors %.0f MiB)"
          % (before, after, vectors_mib))


def trajectories():
    rng = np.random.default_rng(2)
    angles = rng.uniform(0.2, 60.0, PIXELS)
    ecm = K.ElementContainerMatrix()
    arr = K.ElementContainerArray()
    for t in angles:
        ec = K.ElementContainer()
        ec.AddToHeader("PolarAngle", float(t))
        arr.Add(ec)
    ecm.Add(arr)
    lambdas = [4.0, 6.0, 8.0]
    times = {}
    result = None
    for threads in ("1", "2"):
        os.environ["VELKARIS_MULTH"] = threads
        c = S.CalcScanTrajectory(ecm)
        c.SetLambdaList(lambdas)
        c.SetHWbin(0.1)
        res = K.ElementContainerArray()
        t0 = time.time()
        assert c.Execute(res, 0.0, 4.0, 0.02)
        times[threads] = time.time() - t0
        result = res
    hw = np.array(result.PutPointer(0).Put("hw"))
    rows = result.PutSize()
    uc = V.VelkarisUnitConverter()
    grid = np.zeros((rows, hw.size))
    t0 = time.time()
    phi = np.radians(angles)
    for lam in lambdas:
        Ei = uc.VtoE(uc.VtoLambda() / lam)
        ki2 = uc.EtoK2(Ei)
        with np.errstate(invalid="ignore"):
            kf = np.sqrt((Ei - hw) / uc.K2toE())
        for s in range(0, PIXELS, 2000):
            c = np.cos(phi[s:s + 2000])[:, None]
            with np.errstate(invalid="ignore"):
                q = np.sqrt(ki2 + kf * kf - 2 * np.sqrt(ki2) * kf * c)
            ok = (q >= 0.0) & (q <= 4.0)
            rr, kk = np.nonzero(ok)
            np.add.at(grid, (np.floor((q[rr, kk] + 0.01) / 0.02).astype(np.int64), kk), 1)
    peer = time.time() - t0
    got = np.array([result.PutPointer(j).Put("Pixels") for j in range(rows)])
    print("(b) CalcScanTrajectory.Execute, %d pixels x 3 wavelengths, %d hw x %d Q cells" % (PIXELS, hw.size, rows))
    print("    ours 1 thread %.3f s, 2 threads %.3f s; numpy np.add.at %.3f s; ratio numpy/ours(1) %.2f, (2) %.2f"
          % (times["1"], times["2"], peer, peer / times["1"], peer / times["2"]))
    print("    counts equal to numpy's in %.6f of cells (row-edge rounding)" % np.mean(got == grid))


if __name__ == "__main__":
    os.environ.setdefault("VELKARIS_LOG_QUIET", "Y")
    efficiency()
    trajectories()
