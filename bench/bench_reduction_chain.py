"""The main road of a chopper-spectrometer run on 1.3 x 10^5 pixels x 1000
time-of-flight bins: pixel angles (CalcPhi), a 1,000-token text mask,
time of flight to energy transfer with re-binning onto 500 bins, ki/kf,
energy-bin width, Bose factor and a powder average into 200 bands, against
the same chain written with numpy on (pixel, bin) arrays.

Each side runs in a child process of its own, so its peak memory (the
child's maximum resident set) can be set against the size of the matrix's
own vectors; ours runs with 1 and with 2 threads (OMP_THREAD_LIMIT and
VELKARIS_MULTH), numpy beside it in the same run. The powder spectra of both
sides are compared at the end, so the peer computes the same numbers:
re-binning shares each time-of-flight bin out by the length of its overlap
(errors by the square of the share), and the powder mean takes only unmasked
pixels.

Usage: bench_reduction_chain.py [DETECTORS [PIXELS [BINS]]]   (default 130 1000 1000)
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from benchtime import peak_rss

MN, HBAR, J2MEV, MEV2J, KB = 1.674927471e-27, 1.0545718e-34, 6.241509125883257e21, 1.6021766208000002e-22, 1.38064852e-23
EI, L1, RADIUS, T = 45.0, 18000.0, 2500.0, 300.0
NEW_BINS = 500
BANDS = 200
MASK_TOKENS = 1000


def geometry(detectors, pixels):
    """Vertical tubes on a circle of 2.5 m, scattering angles 3..132 deg."""
    phi = np.radians(np.linspace(3.0, 132.0, detectors))
    h = np.linspace(-500.0, 500.0, pixels)
    pos = np.empty((detectors, pixels, 3))
    pos[:, :, 0] = RADIUS * np.sin(phi)[:, None]
    pos[:, :, 1] = h[None, :]
    pos[:, :, 2] = RADIUS * np.cos(phi)[:, None]
    return pos.reshape(-1, 3)


def tof_edges(bins):
    return np.linspace(6800.0, 8800.0, bins + 1)


def template_counts(pixels, bins):
    rng = np.random.default_rng(7)
    y = rng.poisson(40.0, size=(pixels, bins)).astype(float)
    return y, np.sqrt(y + 1.0)


def scale(d, detectors):
    return 1.0 + d / detectors


def new_bins():
    return np.linspace(-20.0, 40.0, NEW_BINS + 1)


def k2_of(ei):
    return ei / (HBAR * HBAR / (MN + MN) * 1e20 * J2MEV)


def q_grid(detectors):
    """startQ, endQ and deltaQ of BANDS + 1 band boundaries (floor((endQ -
    startQ) / deltaQ) grid points) over the pixels' angles."""
    k = math.sqrt(k2_of(EI))
    qlo, qhi = 2 * k * math.sin(math.radians(2.9) / 2), 2 * k * math.sin(math.radians(132.5) / 2)
    dq = (qhi - qlo) / BANDS
    return qlo, qlo + (BANDS + 1.5) * dq, dq


def mask_tokens(detectors, pixels):
    rng = np.random.default_rng(3)
    d = rng.integers(0, detectors, MASK_TOKENS)
    p = rng.integers(0, pixels, MASK_TOKENS)
    return [f"{a}.{b}" for a, b in zip(d, p)]


# ---- ours ---------------------------------------------------------------------

def ours(detectors, pixels, bins, workdir):
    import KoltaCore as C
    import KoltaVelkaris as V

    pos = geometry(detectors, pixels)
    tof = tof_edges(bins).tolist()
    y, e = template_counts(pixels, bins)
    template = C.ElementContainerArray()
    template.AddToHeader("TYPE", "PSD")
    template.AddToHeader("MASKED", 0)
    for p in range(pixels):
        ec = C.ElementContainer()
        ec.Add("TOF", tof, "micro-sec")
        ec.Add("Intensity", y[p].tolist(), "counts")
        ec.Add("Error", e[p].tolist(), "counts")
        ec.SetKeys("TOF", "Intensity", "Error")
        ec.AddToHeader("MASKED", 0)
        ec.AddToHeader("PIXELID", 0)
        ec.AddToHeader("PixelPosition", C.VecDouble([0.0, 0.0, 0.0]))
        template.Add(ec)
    m = C.ElementContainerMatrix()
    for d in range(detectors):
        m.Add(template)
        arr = m.PutPointer(d)
        arr.MulMySelf(scale(d, detectors))
        arr.AddToHeader("DETID", d)
        for p in range(pixels):
            h = arr.PutPointer(p).PutHeaderPointer()
            h.OverWrite("PIXELID", d * pixels + p)
            h.OverWrite("PixelPosition", C.VecDouble(pos[d * pixels + p].tolist()))
    del template
    for key, value in (("Ei", EI), ("L1", L1), ("KICKERCOUNT", 1000)):
        m.AddToHeader(key, value)
    m.AddToHeader("TypicalPixelSize", C.VecDouble([25.4, 1.0, 25.4]))
    m.AddToHeader("DATAPROCESSED", C.StringVector(["EVENTS TO TOF"]))
    maskfile = os.path.join(workdir, "mask.txt")
    startq, endq, dq = q_grid(detectors)

    ie = V.VelkarisReductionInEla(m)
    conv = V.TofToEnergyTransfer()
    conv.SetTarget(m)
    powder = C.ElementContainerMatrix()
    steps = [
        ("CalcPhi", lambda: ie.CalcPhi()),
        ("mask (1,000 tokens)", lambda: V.VelkarisSetMask(m, maskfile).Execute()),
        ("Tof2EnergyTransfer + rebin", lambda: conv.Tof2EnergyTransfer(0.0, new_bins())),
        ("KiKfCorrect", lambda: ie.KiKfCorrect()),
        ("dHWCorrect", lambda: ie.dHWCorrect()),
        ("BoseFactorCorrect", lambda: ie.BoseFactorCorrect(T)),
        ("ToPowder (200 bands)", lambda: ie.ToPowder(powder, dq, startq, endq)),
    ]
    times = {}
    for name, run in steps:
        t0 = time.perf_counter()
        ok = run()
        times[name] = time.perf_counter() - t0
        if ok is not True:
            raise SystemExit(f"ours: {name} failed")
    arr = powder.PutPointer(0)
    ys = np.array([arr.PutPointer(i).PutY() for i in range(arr.PutSize())])
    es = np.array([arr.PutPointer(i).PutE() for i in range(arr.PutSize())])
    np.save(os.path.join(workdir, "ours_y.npy"), ys)
    np.save(os.path.join(workdir, "ours_e.npy"), es)
    return times


# ---- numpy ----------------------------------------------------------------------

def rebin_rows(src, y, e, dst):
    """Sums y onto dst edges by overlap share, errors by squared share;
    src: (R, n+1) ascending edges per row, dst: (m+1,) common edges.
    Gathers go through flat indices and the running sums are taken on
    contiguous arrays: numpy's cumsum into a strided view and its 2-D fancy
    indexing were most of the time of a first version (2.2 s a chunk of
    4096 rows against 0.9 s, the same numbers)."""
    R, n = y.shape
    m1 = dst.shape[0]
    span = max(src.max(), dst.max()) - min(src.min(), dst.min()) + 1.0
    base = (np.arange(R) * (n + 1))[:, None]
    off = (np.arange(R) * span)[:, None]
    j = np.searchsorted((src + off).ravel(), (dst[None, :] + off).ravel(), side="right").reshape(R, m1)
    j -= base + 1                                           # source bin of each edge, -1 below, n above
    inside = (j >= 0) & (j < n)
    jc = np.clip(j, 0, n - 1)
    flat = jc + base                                        # into the (R, n + 1) arrays
    sflat = src.reshape(-1)
    lo = sflat[flat]
    w = sflat[flat + 1] - lo
    frac = np.where(inside, (dst[None, :] - lo) / w, np.where(j >= n, 1.0, 0.0))
    cy = np.empty((R, n + 1))
    cy[:, 0] = 0.0
    cy[:, 1:] = np.cumsum(y, axis=1)
    ce = np.empty((R, n + 1))
    ce[:, 0] = 0.0
    ce[:, 1:] = np.cumsum(e * e, axis=1)
    bins = jc + (np.arange(R) * n)[:, None]                 # into the (R, n) arrays
    yj = y.reshape(-1)[bins]
    ej = e.reshape(-1)[bins]
    # cumulative content at each edge: the bins below it and its share of its own
    at = cy.reshape(-1)[flat] + frac * yj
    yo = np.diff(at, axis=1)
    a, b = jc[:, :-1], jc[:, 1:]
    ia, ib = inside[:, :-1], inside[:, 1:]
    fa, fb = frac[:, :-1], frac[:, 1:]
    ea, eb = ej[:, :-1], ej[:, 1:]
    same = (a == b) & ia & ib
    left = np.where(ia, (1.0 - fa) * ea, 0.0)
    right = np.where(ib, fb * eb, 0.0)
    first = np.minimum(np.where(ia, a + 1, np.where(j[:, :-1] < 0, 0, n)), n)
    cef = ce.reshape(-1)
    cfirst = cef[first + base]
    full = np.where(j[:, 1:] >= n, ce[:, -1:] - cfirst,
                    np.where(b >= first, cef[np.minimum(b, n) + base] - cfirst, 0.0))
    err2 = np.where(same, ((fb - fa) * ea) ** 2, left * left + full + right * right)
    return yo, np.sqrt(err2)


def numpy_chain(detectors, pixels, bins, workdir):
    pos = geometry(detectors, pixels)
    tof = tof_edges(bins)
    ty, te = template_counts(pixels, bins)
    sc = np.repeat(scale(np.arange(detectors), detectors), pixels)
    y = np.tile(ty, (detectors, 1)) * sc[:, None]
    e = np.tile(te, (detectors, 1)) * sc[:, None]
    masked = np.zeros(len(pos), dtype=bool)
    maskfile = os.path.join(workdir, "mask.txt")
    startq, endq, dq = q_grid(detectors)
    new = new_bins()
    times = {}

    t0 = time.perf_counter()
    x, yy, z = pos[:, 0], pos[:, 1], pos[:, 2]
    r = np.sqrt(x * x + yy * yy + z * z)
    theta = np.arccos(z / r)
    rho2 = x * x + yy * yy
    phi = np.where(yy != 0, np.sign(yy) * np.arccos(x / np.sqrt(rho2)), np.where(x >= 0, 0.0, np.pi))
    dx, dy, dz = 25.4 / 2, 1.0 / 2, 25.4 / 2
    dtheta = np.degrees(np.sqrt(dz * dz + (z * z / (r * r)) * (dx * dx + dy * dy + dz * dz)) / r / np.abs(np.sin(theta)))
    with np.errstate(divide="ignore", invalid="ignore"):
        dphi = np.degrees(np.sqrt(((yy * yy * dx) ** 2 + (2 * x * yy * dy) ** 2) / (np.sin(phi) ** 2 * rho2**3)))
    polar, azim = np.degrees(theta), np.degrees(phi)
    times["CalcPhi"] = time.perf_counter() - t0

    t0 = time.perf_counter()
    with open(maskfile) as f:
        for line in f:
            if line.startswith("#"):
                continue
            for tok in line.split():
                parts = [s for s in tok.split(".") if s]
                if len(parts) == 1:
                    d = int(parts[0])
                    if d < detectors:
                        masked[d * pixels:(d + 1) * pixels] = True
                elif len(parts) == 2:
                    d, p = int(parts[0]), int(parts[1])
                    if d < detectors and p < pixels:
                        masked[d * pixels + p] = True
    times["mask (1,000 tokens)"] = time.perf_counter() - t0

    t0 = time.perf_counter()
    vi = math.sqrt(EI) / math.sqrt(MN / 2 * J2MEV)
    t2 = tof * 1e-6 - (L1 / 1000.0) / vi
    yo = np.empty((len(pos), NEW_BINS))
    eo = np.empty((len(pos), NEW_BINS))
    chunk = 4096
    for s in range(0, len(pos), chunk):
        l2 = r[s:s + chunk, None] / 1000.0
        hw = EI - J2MEV * (MN / 2) * (l2 / t2[None, :]) ** 2
        yo[s:s + chunk], eo[s:s + chunk] = rebin_rows(hw, y[s:s + chunk], e[s:s + chunk], new)
    del y, e
    y, e = yo, eo
    times["Tof2EnergyTransfer + rebin"] = time.perf_counter() - t0

    c = (new[:-1] + new[1:]) / 2.0
    t0 = time.perf_counter()
    f = np.sqrt(EI / (EI - c))
    y *= f
    e *= f
    times["KiKfCorrect"] = time.perf_counter() - t0

    t0 = time.perf_counter()
    w = np.abs(np.diff(new))
    y /= w
    e /= w
    times["dHWCorrect"] = time.perf_counter() - t0

    t0 = time.perf_counter()
    with np.errstate(divide="ignore"):
        div = np.abs(1.0 / (1.0 - np.exp(-c * MEV2J / T / KB)))
    zero = c == 0.0
    div[zero] = 1.0
    y /= div
    e /= div
    y[:, zero] = 0.0
    e[:, zero] = 0.0
    times["BoseFactorCorrect"] = time.perf_counter() - t0

    t0 = time.perf_counter()
    k2 = k2_of(EI)
    count = int(math.floor((endq - startq) / dq))
    q = startq + np.arange(count) * dq
    wq = 1.0 - q * q / (2.0 * k2)
    bounds = np.degrees(np.arccos(wq[np.abs(wq) <= 1.0]))
    order = np.argsort(polar, kind="stable")
    sorted_polar = polar[order]
    lo = np.searchsorted(sorted_polar, bounds[:-1], side="left")
    hi = np.searchsorted(sorted_polar, bounds[1:], side="right")
    members = [np.sort(order[a:b]) for a, b in zip(lo, hi)]
    ys, es = [], []
    for rows in members:
        rows = rows[~masked[rows]]
        if len(rows) == 0:
            continue
        yb, eb = y[rows], e[rows]
        ok = eb >= 0
        cnt = ok.sum(axis=0)
        if cnt.sum() == 0:
            continue
        with np.errstate(divide="ignore", invalid="ignore"):
            ys.append(np.where(cnt > 0, np.where(ok, yb, 0.0).sum(axis=0) / cnt, 0.0))
            es.append(np.where(cnt > 0, np.sqrt(np.where(ok, eb * eb, 0.0).sum(axis=0)) / cnt, 0.0))
    times["ToPowder (200 bands)"] = time.perf_counter() - t0
    np.save(os.path.join(workdir, "numpy_y.npy"), np.array(ys))
    np.save(os.path.join(workdir, "numpy_e.npy"), np.array(es))
    return times


# ---- driver -----------------------------------------------------------------------

def child(side, detectors, pixels, bins, workdir):
    fn = ours if side == "ours" else numpy_chain
    times = fn(detectors, pixels, bins, workdir)
    print(json.dumps({"times": times, "peak_gb": peak_rss() / 2**30}))


def run(side, threads, sizes, workdir):
    env = dict(os.environ, OMP_THREAD_LIMIT=str(threads), VELKARIS_MULTH=str(threads), VELKARIS_LOG_QUIET="Y",
               OMP_NUM_THREADS=str(threads), OPENBLAS_NUM_THREADS=str(threads))
    out = subprocess.run([sys.executable, __file__, "--child", side, *map(str, sizes), workdir],
                         env=env, check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
        return
    args = [int(a) for a in sys.argv[1:4]]
    detectors, pixels, bins = (args + [130, 1000, 1000][len(args):])[:3]
    sizes = (detectors, pixels, bins)
    matrix_gb = detectors * pixels * (3 * bins + 1) * 8 / 1024.0**3
    print(f"matrix: {detectors} x {pixels} pixels x {bins} bins; its vectors {matrix_gb:.2f} GiB")
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "mask.txt"), "w") as f:
            tokens = mask_tokens(detectors, pixels)
            for i in range(0, len(tokens), 10):
                f.write(" ".join(tokens[i:i + 10]) + "\n")
        for threads in (1, 2):
            mine = run("ours", threads, sizes, workdir)
            peer = run("numpy", threads, sizes, workdir)
            print(f"\n{threads} thread(s)")
            print(f"  {'step':28s} {'ours (s)':>10s} {'numpy (s)':>10s} {'numpy/ours':>11s}")
            for step in mine["times"]:
                a, b = mine["times"][step], peer["times"][step]
                print(f"  {step:28s} {a:10.3f} {b:10.3f} {b / a:11.2f}")
            ta, tb = sum(mine["times"].values()), sum(peer["times"].values())
            print(f"  {'whole chain':28s} {ta:10.3f} {tb:10.3f} {tb / ta:11.2f}")
            print(f"  peak memory (GiB)            {mine['peak_gb']:10.2f} {peer['peak_gb']:10.2f}")
            print(f"  peak / matrix size           {mine['peak_gb'] / matrix_gb:10.2f} {peer['peak_gb'] / matrix_gb:10.2f}")
            oy, ny = np.load(os.path.join(workdir, "ours_y.npy")), np.load(os.path.join(workdir, "numpy_y.npy"))
            oe, ne = np.load(os.path.join(workdir, "ours_e.npy")), np.load(os.path.join(workdir, "numpy_e.npy"))
            same = oy.shape == ny.shape and np.allclose(oy, ny, rtol=1e-9, atol=1e-12) and \
                np.allclose(oe, ne, rtol=1e-9, atol=1e-12)
            print(f"  powder spectra {oy.shape[0]} x {oy.shape[1] if oy.ndim > 1 else 0} (bands with pixels): "
                  f"{'equal to numpy within 1e-9' if same else 'DIFFER from numpy'}")


if __name__ == "__main__":
    main()
