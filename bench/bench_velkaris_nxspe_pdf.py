"""NXSPE writing and reading against h5py, and the magnetic G(r) transform
against numpy.

1. SetData + Save of a matrix of PIXELS x BINS energy bins, compressed and
   plain, against h5py writing the same data sets (same gzip filter, same
   chunks: one chunk per table below 2 GiB); Read of the file against h5py
   reading it into numpy. Time ratios, file sizes, and the peak resident size
   of each side measured in a child process of its own.
2. The magnetic transform of one slice of Q_POINTS points onto R_POINTS r
   values against numpy's np.sin(np.outer(r, Q)) @ (Q*I*dQ).

Usage: bench_velkaris_nxspe_pdf.py [PIXELS [BINS [Q_POINTS [R_POINTS]]]]
       (default 100000 1000 10000 2000)
"""
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

PIXELS, BINS, QN, RN = 10**5, 1000, 10**4, 2000


def child(kind, path, comp):
    """One measured operation; prints seconds and peak RSS (MiB)."""
    import h5py
    import KoltaCore as C
    import KoltaVelkaris as V

    rng = np.random.default_rng(0)
    if kind in ("ours_save", "h5py_save"):
        y = rng.uniform(0, 100, (PIXELS, BINS))
        e = np.sqrt(y)
        x = np.linspace(-10, 40, BINS + 1)
    t0 = time.perf_counter()
    if kind == "ours_save":
        m = C.ElementContainerMatrix()
        m.AddToHeader("INSTRUMENT", "XYZ")
        m.AddToHeader("Ei", 45.0)
        xs = C.VecDouble(list(x))
        for a in range(0, PIXELS, 100):
            arr = C.ElementContainerArray()
            for k in range(a, min(PIXELS, a + 100)):
                ec = C.ElementContainer()
                ec.Add("Energy", xs, "meV")
                ec.Add("Intensity", C.VecDouble(y[k]), "counts")
                ec.Add("Error", C.VecDouble(e[k]), "counts")
                ec.SetKeys("Energy", "Intensity", "Error")
                ec.AddToHeader("PixelPosition", C.VecDouble([1000.0, 2000.0, 3000.0]))
                ec.AddToHeader("PixelPolarAngle", C.VecDouble([30.0, 0.5]))
                ec.AddToHeader("PixelAzimAngle", C.VecDouble([10.0, 0.5]))
                arr.Add(ec)
            m.Add(arr)
        t0 = time.perf_counter()  # the matrix build is not what is measured
        io = V.NxspeFileIO()
        assert io.SetData(m)
        assert io.Save(path, "YXAuser", comp)
    elif kind == "h5py_save":
        n = PIXELS
        chunk = (min(n, max(1, (2**31 // 8) // BINS)), BINS)
        kw = dict(compression="gzip", compression_opts=6, chunks=chunk) if comp else {}
        with h5py.File(path, "w") as f:
            g = f.create_group("Entry1/data")
            for name in ("azimuthal", "azimuthal_width", "polar", "polar_width", "distance"):
                g[name] = np.full(n, 1.0)
            g["energy"] = x
            g.create_dataset("data", data=y, **kw)
            g.create_dataset("error", data=e, **kw)
    elif kind == "ours_read":
        m = C.ElementContainerMatrix()
        assert V.NxspeFileIO().Read(m, path, 100)
    elif kind == "h5py_read":
        with h5py.File(path, "r") as f:
            d = f["Entry1/data/data"][()]
            er = f["Entry1/data/error"][()]
            assert d.shape == er.shape
    dt = time.perf_counter() - t0
    print(dt, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)


def run_child(kind, path, comp):
    out = subprocess.run([sys.executable, __file__, "--child", kind, path, str(comp), str(PIXELS), str(BINS)],
                         check=True, capture_output=True, text=True).stdout.split()
    return float(out[-2]), float(out[-1])


def transform_bench():
    import KoltaCore as C
    import KoltaVelkaris as V

    Q = np.linspace(0.05, 8.0, QN)
    S = 1 + np.exp(-((Q - 1.5) ** 2))
    E = np.full(QN, 0.03)
    dr = 0.02
    pdf = V.DrelkinDymPDF()
    pdf.SetRRange(dr, dr * RN + dr / 2)
    arr = C.ElementContainerArray()
    ec = C.ElementContainer()
    ec.Add("Q", C.VecDouble(Q), "1/Ang")
    ec.Add("S", C.VecDouble(S), "arb")
    ec.Add("dS", C.VecDouble(E), "arb")
    ec.SetKeys("Q", "S", "dS")
    arr.Add(ec)
    pdf.SetSlicedData(arr)
    t0 = time.perf_counter()
    pdf.Execute(False)
    ours = time.perf_counter() - t0
    res = pdf.PutResult(False).PutPointer(0)
    G = np.array(res.PutY())
    # numpy: the same integrand, then the transform
    Qmax, Smax = Q[-3:].mean(), S[-3:].mean()
    u = np.sum((Q - Qmax) ** 2 * (S - Smax)) / np.sum((Q - Qmax) ** 4)
    WF = Qmax * np.sin(np.pi * Q / Qmax) / np.pi / Q
    s = Q * 0.25 / math.pi
    f = -0.0219 + 0.0043 * np.exp(0.609 * s * s) + 0.422 * np.exp(-17.684 * s * s) + 0.5948 * np.exp(-6.005 * s * s)
    I = WF * 74.84 * Q * ((S - Smax) - u * (Q - Qmax) ** 2) / f**2
    r = dr * np.arange(RN)
    t0 = time.perf_counter()
    Gn = 2 / np.pi * (np.sin(np.outer(r, Q[:-1])) @ (Q[:-1] * I[:-1] * np.diff(Q)))
    peer = time.perf_counter() - t0
    rel = np.max(np.abs(G - Gn)) / np.max(np.abs(Gn))
    print(f"magnetic transform {QN} Q -> {RN} r: ours {ours*1e3:.1f} ms (incl. integrand), "
          f"numpy {peer*1e3:.1f} ms, ratio {ours/peer:.2f}, max rel. difference {rel:.2e}")


def main():
    global PIXELS, BINS, QN, RN
    args = [int(a) for a in sys.argv[1:]]
    PIXELS, BINS, QN, RN = (args + [PIXELS, BINS, QN, RN][len(args):])[:4]
    with tempfile.TemporaryDirectory() as d:
        for comp in (1, 0):
            a, b = os.path.join(d, f"ours{comp}.nxspe"), os.path.join(d, f"h5py{comp}.h5")
            ts, ms = run_child("ours_save", a, comp)
            hs, hm = run_child("h5py_save", b, comp)
            tr, mr = run_child("ours_read", a, comp)
            hr, hrm = run_child("h5py_read", a, comp)
            label = "compressed" if comp else "plain"
            print(f"{PIXELS} x {BINS} {label}: SetData+Save {ts:.2f} s vs h5py {hs:.2f} s (ratio {ts/hs:.2f}); "
                  f"Read {tr:.2f} s vs h5py {hr:.2f} s (ratio {tr/hr:.2f})")
            print(f"  sizes {os.path.getsize(a)/2**20:.1f} MiB vs {os.path.getsize(b)/2**20:.1f} MiB; "
                  f"peak RSS save {ms:.0f} vs {hm:.0f} MiB, read {mr:.0f} vs {hrm:.0f} MiB")
    transform_bench()


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        kind, path, comp = sys.argv[2], sys.argv[3], int(sys.argv[4])
        PIXELS, BINS = int(sys.argv[5]), int(sys.argv[6])
        child(kind, path, comp)
    else:
        main()
