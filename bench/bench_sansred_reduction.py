"""The small-angle reduction chain against numpy.

CreateLambVector -> ConvertToPoint -> ConvertToQspace -> SectorAverageByAngle
(linear Q bins, one sector) on BANKS banks of SIDE x SIDE pixels with BINS
time-of-flight bins, each step timed and the peak resident memory (VmHWM)
read after it; numpy does the same on (pixel, bin) arrays, down to
np.bincount on |Q| with weights. Each configuration runs in a process of its
own, with VELKARIS_MULTH 1 and 2.

Goals: every step and the chain faster than numpy at 2 threads; peak memory
under 2x the final matrix (the matrix's own vectors, 8 bytes a value).
The "warm" lines run the three in-place steps (and numpy's) a second time
in the same process, on memory it already touched: most of a first run is
the first touch of the new vectors, which is slow and uneven on some
machines; the warm lines show the work itself.

The machine may be shared: only ratios from the same run mean anything. The
full size (4 x 192 x 192 x 400) ends near 3.8 GB; --side shrinks it.

    bench_sansred_reduction.py [--banks 4] [--side 192] [--bins 400]
"""
import argparse
import json
import math
import os
import subprocess
import sys
import time
import benchtime

HERE = os.path.dirname(os.path.abspath(__file__))


def vmhwm_mb():
    """The peak resident size in MiB; nan where the system does not tell it."""
    return benchtime.proc_status("VmHWM") / 2**20 or float("nan")


def geometry(banks, side):
    import numpy as np
    pitch = 5.0
    pos = []
    for b in range(banks):
        ox = (b % 2 - 0.5) * side * pitch
        oy = (b // 2 - 0.5) * side * pitch
        x = ox + (np.arange(side) - side / 2 + 0.5) * pitch
        y = oy + (np.arange(side) - side / 2 + 0.5) * pitch
        gx, gy = np.meshgrid(x, y, indexing="ij")
        pos.append(np.stack([gx.ravel(), gy.ravel(), np.full(gx.size, 4000.0)], axis=1))
    return pos


def run_chain(banks, side, bins, warm=False):
    import numpy as np
    import KoltaCore as K
    import KoltaSansred as S

    tof = np.linspace(5000.0, 45000.0, bins + 1).tolist()
    rng = np.random.default_rng(7)
    ecm = K.ElementContainerMatrix()
    h = ecm.PutHeaderPointer()
    h.Add("L1", 18000.0)
    h.Add("BANKIDLIST", K.VecInt4(list(range(banks))))
    h.Add("BANKNAMELIST", K.StringVector(["B%d" % b for b in range(banks)]))
    h.Add("RUNNUMBER", "SAS000001")
    counts = rng.poisson(5.0, bins).astype(float).tolist()
    errs = [math.sqrt(c) for c in counts]
    for b, pos in enumerate(geometry(banks, side)):
        for i in range(side):
            arr = K.ElementContainerArray()
            arr.AddToHeader("BANKID", b)
            arr.AddToHeader("DETID", b * side + i)
            for j in range(side):
                ec = K.ElementContainer()
                ec.Add("TOF", tof, "microsecond")
                ec.Add("Intensity", counts, "counts")
                ec.Add("Error", errs, "counts")
                ec.SetKeys("TOF", "Intensity", "Error")
                ec.PutHeaderPointer().Add("PixelPosition", K.VecDouble(pos[i * side + j].tolist()))
                arr.Add(ec)
            ecm.Add(arr)
    out = {"build_hwm_mb": vmhwm_mb()}
    steps = [("CreateLambVector", lambda: S.CreateLambVector(ecm).Execute()),
             ("ConvertToPoint", lambda: S.ConvertToPoint(ecm).Execute()),
             ("ConvertToQspace", lambda: S.ConvertToQspace(ecm).Execute())]
    for name, f in steps:
        t, c = time.perf_counter(), time.process_time()
        f()
        out[name] = (time.perf_counter() - t, vmhwm_mb(), time.process_time() - c)
    t, c = time.perf_counter(), time.process_time()
    sa = S.SectorAverageByAngle(ecm)
    sa.AddSectAngle(-45.0, 45.0)
    sa.SetQRange(0, 0.002, 0.2, 0.002)
    sa.Execute()
    iq = sa.PutAverage()
    out["SectorAverageByAngle"] = (time.perf_counter() - t, vmhwm_mb(), time.process_time() - c)
    # Values held by the matrix at the end: TOF, Lambda, Qx, Qy, Qz per edge;
    # Intensity, Error, Lamb per bin.
    out["matrix_mb"] = banks * side * side * (5 * (bins + 1) + 3 * bins) * 8 / 1e6
    out["iq_sum"] = float(np.nansum(np.array(iq.PutList("Intensity"))))
    if warm:
        # The three steps again on the same matrix, their vectors removed:
        # the memory they take was touched by this process before, which
        # leaves the work itself (the first touch of fresh memory is slow
        # and uneven on some machines).
        for i in range(ecm.PutSize()):
            arr = ecm(i)
            for j in range(arr.PutSize()):
                ec = arr(j)
                for k in ("Lamb", "Lambda", "Qx", "Qy", "Qz"):
                    ec.Remove(k)
        S.ConvertToPoint(ecm).Execute(True)
        done = [d for d in h.PutStringVector("DATAPROCESSED") if d not in ("CreateLambVector", "ConvertToQspace")]
        h.OverWrite("DATAPROCESSED", K.StringVector(done))
        for name, f in steps:
            t, c = time.perf_counter(), time.process_time()
            f()
            out["warm " + name] = (time.perf_counter() - t, vmhwm_mb(), time.process_time() - c)
    return out


def run_numpy(banks, side, bins):
    import numpy as np
    rng = np.random.default_rng(7)
    tof = np.linspace(5000.0, 45000.0, bins + 1)
    counts = rng.poisson(5.0, bins).astype(float)
    pos = np.concatenate(geometry(banks, side))
    n = pos.shape[0]
    y = np.broadcast_to(counts, (n, bins)).copy()
    e = np.sqrt(y)
    out = {}
    cpu = {}
    t, c = time.perf_counter(), time.process_time()
    r = np.sqrt((pos ** 2).sum(axis=1))
    L = (18000.0 + r) / 1000.0
    lam_edges = 0.003956034009741267 * tof[None, :] / L[:, None]
    lamb = (lam_edges[:, 1:] + lam_edges[:, :-1]) / 2
    out["CreateLambVector"] = time.perf_counter() - t
    cpu["CreateLambVector"] = time.process_time() - c
    t, c = time.perf_counter(), time.process_time()
    w = np.diff(tof)
    y /= w
    e /= w
    out["ConvertToPoint"] = time.perf_counter() - t
    cpu["ConvertToPoint"] = time.process_time() - c
    t, c = time.perf_counter(), time.process_time()
    d = pos / r[:, None]
    k = 2 * np.pi / lam_edges
    qx = k * (0.0 - d[:, 0:1])
    qy = k * (0.0 - d[:, 1:2])
    qz = k * (1.0 - d[:, 2:3])
    out["ConvertToQspace"] = time.perf_counter() - t
    cpu["ConvertToQspace"] = time.process_time() - c
    t, c = time.perf_counter(), time.process_time()
    az = np.degrees(np.arctan2(pos[:, 1], pos[:, 0]))
    sel = (az >= -45.0) & (az <= 45.0)
    mx = (qx[sel, 1:] + qx[sel, :-1]) / 2
    my = (qy[sel, 1:] + qy[sel, :-1]) / 2
    mz = (qz[sel, 1:] + qz[sel, :-1]) / 2
    q = np.sqrt(mx * mx + my * my + mz * mz).ravel()
    edges0, dq = 0.002 - 0.001, 0.002
    idx = np.floor((q - edges0) / dq).astype(np.int64)
    nb = int(math.floor((0.2 - edges0) / dq)) + 1
    ok = (idx >= 0) & (idx < nb) & (e[sel].ravel() >= 0)
    N = np.bincount(idx[ok], minlength=nb)
    s = np.bincount(idx[ok], weights=y[sel].ravel()[ok], minlength=nb)
    s2 = np.bincount(idx[ok], weights=(e[sel].ravel()[ok]) ** 2, minlength=nb)
    with np.errstate(invalid="ignore", divide="ignore"):
        _ = (s / N, np.sqrt(s2) / N, lamb.shape)
    out["SectorAverageByAngle"] = time.perf_counter() - t
    cpu["SectorAverageByAngle"] = time.process_time() - c
    out["hwm_mb"] = vmhwm_mb()
    out["cpu"] = cpu
    return out


def run_numpy_twice(banks, side, bins):
    """The numpy steps, then again in the same process (memory it touched
    before), as the chain's warm pass."""
    out = run_numpy(banks, side, bins)
    again = run_numpy(banks, side, bins)
    for n in ("CreateLambVector", "ConvertToPoint", "ConvertToQspace"):
        out["warm " + n] = again[n]
        out["cpu"]["warm " + n] = again["cpu"][n]
    return out


def child(kind, banks, side, bins):
    sys.path.insert(0, os.path.join(HERE, "..", "build", "python"))
    res = run_chain(banks, side, bins, warm=True) if kind == "chain" else run_numpy_twice(banks, side, bins)
    print(json.dumps(res))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--banks", type=int, default=4)
    ap.add_argument("--side", type=int, default=192)
    ap.add_argument("--bins", type=int, default=400)
    ap.add_argument("--child", default="")
    a = ap.parse_args()
    if a.child:
        child(a.child, a.banks, a.side, a.bins)
        return
    args = ["--banks", str(a.banks), "--side", str(a.side), "--bins", str(a.bins)]
    print("size: %d banks x %d x %d pixels x %d bins" % (a.banks, a.side, a.side, a.bins))
    num = json.loads(subprocess.run([sys.executable, __file__, "--child", "numpy"] + args,
                                    capture_output=True, text=True, check=True).stdout.splitlines()[-1])
    names = ["CreateLambVector", "ConvertToPoint", "ConvertToQspace", "SectorAverageByAngle"]
    for th in ("1", "2"):
        env = dict(os.environ, VELKARIS_MULTH=th, VELKARIS_LOG_QUIET="Y")
        r = subprocess.run([sys.executable, __file__, "--child", "chain"] + args, capture_output=True, text=True,
                           env=env, check=True)
        res = json.loads(r.stdout.splitlines()[-1])
        total_c = sum(res[n][0] for n in names)
        total_n = sum(num[n] for n in names)
        print("VELKARIS_MULTH=%s  matrix %.0f MB, before the chain %.0f MB" % (th, res["matrix_mb"], res["build_hwm_mb"]))
        for n in names:
            print("  %-22s %8.3f s (cpu %7.3f s)  numpy %8.3f s (cpu %7.3f s)  ratio %5.2f (cpu %5.2f)  peak %7.0f MB"
                  % (n, res[n][0], res[n][2], num[n], num["cpu"][n], res[n][0] / num[n],
                     res[n][2] / num["cpu"][n], res[n][1]))
        cpu_c = sum(res[n][2] for n in names)
        cpu_n = sum(num["cpu"][n] for n in names)
        print("  %-22s %8.3f s (cpu %7.3f s)  numpy %8.3f s (cpu %7.3f s)  ratio %5.2f (cpu %5.2f)  peak/matrix %.2f"
              " (goal < 2)" % ("chain", total_c, cpu_c, total_n, cpu_n, total_c / total_n, cpu_c / cpu_n,
                               res["SectorAverageByAngle"][1] / res["matrix_mb"]))
        for n in names[:3]:
            w = "warm " + n
            print("  %-22s %8.3f s (cpu %7.3f s)  numpy %8.3f s (cpu %7.3f s)  ratio %5.2f (cpu %5.2f)"
                  % (w, res[w][0], res[w][2], num[w], num["cpu"][w], res[w][0] / num[w], res[w][2] / num["cpu"][w]))
    print("numpy peak %.0f MB" % num["hwm_mb"])


if __name__ == "__main__":
    main()
