"""Time-of-flight bins of 150,000 pixels: the conversion dictionary's
PutTofBin(pixel, type, params), pixel after pixel (bench_velkaris_tofbin, C++,
run from here), against numpy broadcasting of the same formulas over blocks
of 10,000 pixels (one row of edges per pixel, as the dictionary hands out).

Types 2 (tof 1000-20000 us by 100), 3 (rtof 1000-20000 us, ratio 0.01) and
20 (hw -10 to 40 meV by 0.5 at Ei 100 meV), each without and with the
function-type origin correction (a logistic step in the wavelength of each
edge). Pixels lie on a cylinder of 2.5 m around the sample, L1 18 m.

Usage: bench_velkaris_tofbin.py [BENCH_BINARY]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import KoltaVelkaris as V

PIXELS = 150000
BLOCK = 10000
REPEAT = 5
L1 = 18000.0
SHIFT = (5.0, 8.464, 2.08765, 1.23477, 5.32657)  # the built-in function-01 parameters

uc = V.VelkarisUnitConverter()
TL = uc.TLtoLambda(1.0, 1.0)
ETOV = uc.EtoV(1.0)


def positions():
    i = np.arange(PIXELS)
    angle = np.radians(5.0 + 130.0 * (i // 150) / 1000.0)
    return np.stack([2500.0 * np.sin(angle), -750.0 + 10.0 * (i % 150), 2500.0 * np.cos(angle)], axis=1)


def shift(lam):
    p0, p1, p2, p3, p4 = SHIFT
    return p0 / (p3 + np.exp(-p1 * (lam - p2))) + p4 * lam


def axis(code):
    d = V.WiringInfoConversionDictionary()
    params = {2: [1000, 20000, 100], 3: [1000, 20000, 0.01], 20: [100, -10, 40, 0.5]}[code]
    d.SetParams(code, params)
    return np.array(d.PutXaxis()), params


def length(P):
    return np.sqrt(P[:, 1] ** 2 + P[:, 0] ** 2 + P[:, 2] ** 2)


def numpy_block(code, x, params, P, corrected):
    # Pixel lengths only where a formula reads them, as on our side.
    if code in (2, 3):
        t = np.empty((len(P), len(x)))
        t[:] = x
        if corrected:
            L = (L1 + length(P)) / 1000.0
            t += shift(TL / (L[:, None] / x[None, :]))
        return t
    Ei = params[0]
    t = (L1 / 1000.0) / (np.sqrt(Ei) * ETOV) + (length(P) / 1000.0)[:, None] / (np.sqrt(Ei - x) * ETOV)[None, :]
    if corrected:
        # The wavelength of an hw edge is the same for every pixel.
        t += shift(TL / (np.sqrt(Ei - x) * ETOV))[None, :]
    return t


def numpy_seconds(code, corrected, P):
    x, params = axis(code)
    times = []
    for _ in range(REPEAT):
        t0 = time.perf_counter()
        for s in range(0, PIXELS, BLOCK):
            out = numpy_block(code, x, params, P[s:s + BLOCK], corrected)
        times.append(time.perf_counter() - t0)
    return min(times), out


def ours(binary):
    """Best of the binary's repetitions, from its full JSON report."""
    with tempfile.NamedTemporaryFile(suffix=".json") as f:
        subprocess.run([binary, "--benchmark_out=" + f.name, "--benchmark_out_format=json"], check=True,
                       capture_output=True, text=True)
        report = json.load(open(f.name))
    result = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]  # BM_PutTofBin/type:2/corrected:0/...
        code = int(name.split("type:")[1].split("/")[0])
        corrected = name.split("corrected:")[1].split("/")[0] == "1"
        scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
        seconds = b["real_time"] * scale
        if (code, corrected) not in result or seconds < result[(code, corrected)][0]:
            result[(code, corrected)] = (seconds, b["edges"])
    return result


def check_same(P):
    """Our edges of a few pixels against the numpy formulas."""
    d = V.WiringInfoConversionDictionary()
    d.SetL1(L1)
    d.SetPixelPosition([list(map(float, p)) for p in P[:3]])
    for corrected in (False, True):
        if corrected:
            d.SetTofShift(1)
        for code in (2, 3, 20):
            x, params = axis(code)
            ref = numpy_block(code, x, params, P[:3], corrected)
            for i in range(3):
                got = np.array(d.PutTofBin(i, code, params))
                assert np.allclose(got, ref[i], rtol=1e-12, atol=1e-9), (code, corrected, i)


def main():
    here = os.path.dirname(os.path.abspath(V.__file__))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "bench", "bench_velkaris_tofbin")
    os.environ["VELKARIS_LOG_QUIET"] = "Y"
    V.VelkarisCheckLogQuiet()
    P = positions()
    check_same(P)
    ourfig = ours(binary)
    print("PutTofBin, %d pixels (best of %d runs each); the machine is shared with other jobs" % (PIXELS, REPEAT))
    print("%-6s %-10s %8s %12s %12s %8s" % ("type", "correction", "edges", "ours ms", "numpy ms", "speedup"))
    for code in (2, 20, 3):
        for corrected in (False, True):
            mine, edges = ourfig[(code, corrected)]
            theirs, _ = numpy_seconds(code, corrected, P)
            print("%-6d %-10s %8.3gM %12.1f %12.1f %7.2fx" % (code, "yes" if corrected else "no", edges / 1e6,
                                                             mine * 1e3, theirs * 1e3, theirs / mine))


if __name__ == "__main__":
    main()
