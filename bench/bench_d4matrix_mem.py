"""In-memory four-dimensional matrix: a 2-D slice (200 x 200 bins, two axes
integrated) and a 1-D cut (one Y bin) of R records of P pixels x B bins,
memory-saving and stored, against numpy histogramdd and bincount on flat
indices of the same float32 points (memory-saving: numpy projects too, with
einsum). Seconds at the thread count of VELKARIS_MULTH (run once with 1 and
once with 2), peak RSS against the records' size.

Usage: bench_d4matrix_mem.py [R [P [B]]]   (default 20 100000 100; the
       records are built through Python containers, so a smaller P is
       quicker to set up)
"""
import math
import resource
import sys

import numpy as np

import KoltaCore as C
import KoltaVelkaris as V
from benchtime import timed

EI = 45.0
VIEW = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
LATTICE = [4.0, 4.0, 5.0, 90.0, 90.0, 90.0]


def scan(run, npix, nbins):
    rng = np.random.default_rng(run)
    edges = C.VecDouble(np.linspace(-5, 35, nbins + 1).tolist())
    m = C.ElementContainerMatrix()
    arr = C.ElementContainerArray()
    for i in range(npix):
        y = rng.uniform(1, 50, nbins)
        ec = C.ElementContainer()
        ec.Add("Energy", edges, "meV")
        ec.Add("Intensity", C.VecDouble(y.tolist()), "counts")
        ec.Add("Error", C.VecDouble(np.sqrt(y).tolist()), "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        pol, az = 3.0 + 130.0 * (i / npix), -60.0 + 120.0 * ((i * 7919) % npix) / npix
        ec.AddToHeader("PixelPosition", C.VecDouble([2.0 * math.cos(0.01 * i), 0.1, 2.0 * math.sin(0.01 * i)]))
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([pol, 0.5]))
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([az, 1.5]))
        arr.Add(ec)
    m.Add(arr)
    m.AddToHeader("RUNNUMBER", str(run))
    m.AddToHeader("Ei", EI)
    return m


def main():
    a = [int(x) for x in sys.argv[1:]]
    R, P, B = (a + [20, 100000, 100][len(a):])[:3]
    d4 = V.VelkarisD4Matrix2()
    d4.SetD4MatSampleInfo(LATTICE, [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [1.0, 0.0])
    t_imp = 0.0
    for r in range(R):
        m = scan(r, P, B)
        dt, _ = timed(lambda: d4.ImportEcmStepByStep(m, 2.0 * r, "r%d" % r))
        t_imp += dt
        del m
    npts = R * P * B
    rec_mb = npts * 12 / 1e6 + R * P * 24 / 1e6
    assert d4.Projection(VIEW)
    lim = list(d4.GetAxLimit())
    xr = [lim[0], lim[1], (lim[1] - lim[0]) / 200]
    wr = [lim[6], lim[7], (lim[7] - lim[6]) / 200]
    yr, zr = [lim[2], lim[3] + 1], [lim[4], lim[5] + 1]
    types, fold, units = ["X", "T", "T", "Y"], [-1, -1, -1, -1], ["a", "b", "c", "d"]
    cut_w = [wr[0], wr[0] + wr[2], wr[2]]
    res = {}
    for mode in ("memsave", "stored"):
        if mode == "stored":
            d4.SetMemorySaving(False)
            assert d4.Projection(VIEW)
        res[mode + " 2d"], e2 = timed(lambda: d4.Slice2d(xr, yr, zr, wr, types, fold, units))
        res[mode + " 1d"], _ = timed(lambda: d4.Slice2d(xr, yr, zr, cut_w, types, fold, units))
        assert e2.PutSize() > 0

    # numpy peers on the stored float32 points
    recs = [d4.PutD4matPointer().PutPointer(i) for i in range(R)]
    pts = [np.concatenate([np.array(getattr(r, k), np.float32) for r in recs]) for k in ("Vx", "Vy", "Vz", "Vw")]
    inten = np.concatenate([np.array(r.Intensity, np.float32) for r in recs])
    xe = np.arange(200 + 1) * xr[2] + xr[0]
    we = np.arange(200 + 1) * wr[2] + wr[0]

    def hdd():
        return np.histogramdd(np.stack([pts[0], pts[3]], 1), bins=[xe, we], weights=inten)

    def bc(x, w):
        ix = ((x - xr[0]) / xr[2]).astype(np.int64)
        iw = ((w - wr[0]) / wr[2]).astype(np.int64)
        ok = (ix >= 0) & (ix < 200) & (iw >= 0) & (iw < 200)
        return np.bincount(ix[ok] * 200 + iw[ok], weights=inten[ok], minlength=40000)

    res["numpy histogramdd 2d"], _ = timed(hdd)
    res["numpy bincount 2d"], _ = timed(lambda: bc(pts[0], pts[3]))
    M = np.eye(4)

    def project_and_count():
        q = np.stack(pts)  # stands in for the lab-frame Q of the same points
        v = np.einsum("ij,jn->in", M, q)
        return bc(v[0].astype(np.float32), v[3].astype(np.float32))

    res["numpy einsum+bincount 2d"], _ = timed(project_and_count)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("points %d (%d records x %d pixels x %d bins), records %.0f MB, import %.1f s"
          % (npts, R, P, B, rec_mb, t_imp))
    for k, v in res.items():
        print("%-28s %8.3f s" % (k, v))
    print("peak RSS %.0f MB" % peak)


if __name__ == "__main__":
    main()
