"""Continuous-rotation import into the in-memory four-dimensional matrix: a
synthetic run (demo size: 12,800 pixels, 4 x 10^6 events) cut into 20 time
slices, the angle steps, histogrammed in energy transfer. `ImportEcmsContRot`
reduces the cases side by side (mask, detector efficiency, pixel angles,
bin width, solid angle, ki/kf, kicker count) against a Python loop of
`SetElementContainerMatrix`, the same steps and `ImportEcmStepByStep`, both
at VELKARIS_MULTH threads (default 2). Goal: at least 1.3x faster, and the
records identical.

Usage: bench_d4matrix_controt.py [--cases N] [--tries K] [--threads T]
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python", "tests"))
import synthrun  # noqa: E402
import synthtrig  # noqa: E402
from controt_steps import reduce_case  # noqa: E402

import KoltaCore as K  # noqa: E402
import KoltaVelkaris as V  # noqa: E402
import KoltaYXA as Y  # noqa: E402

GOAL = 1.3
HW = (45.0, -10.0, 30.0, 0.2)       # Ei, energy transfer from, to, step: 200 bins
LATTICE = [4.0, 4.0, 5.0, 90.0, 90.0, 90.0]
TUBES = os.path.join(HERE, "..", "facility", "efficiency", "tests", "data", "DetectorInfo_tubes.xml")
VECTORS = ("Energy", "Intensity", "Error", "PolarAngles", "PolarAnglesW", "AzimAngles", "AzimAnglesW", "L2")


def matrix():
    d4 = V.VelkarisD4Matrix2()
    d4.SetD4MatSampleInfo(LATTICE, [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [1.0, 0.0])
    return d4


def loop(conv, d4, cases, angles, mask, effi, steps):
    d4.AllocateD4MatPseudoOnLine(len(angles))
    for i, (c, a) in enumerate(zip(cases, angles)):
        mat = K.ElementContainerMatrix()
        conv.SetElementContainerMatrix(mat, c)
        reduce_case(mat, mask, effi, steps, 1.0)
        assert d4.ImportEcmStepByStep(mat, a, str(i + 1), False) == 0
        del mat


def same_records(a, b):
    if a.PutSize() != b.PutSize():
        return False
    for i in range(a.PutSize()):
        ra, rb = a.PutD4matPointer().PutPointer(i), b.PutD4matPointer().PutPointer(i)
        if ra.PutHeaderPointer().DumpToString() != rb.PutHeaderPointer().DumpToString():
            return False
        for k in VECTORS:
            if not np.array_equal(np.array(getattr(ra, k)), np.array(getattr(rb, k))):
                return False
    return True


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cases", type=int, default=20)
    ap.add_argument("--tries", type=int, default=3)
    ap.add_argument("--threads", default=os.environ.get("VELKARIS_MULTH", "2"))
    ap.add_argument("--preset", default="demo")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="bench_controt_")
    try:
        run = synthrun.generate(os.path.join(work, "run"), args.preset, seed=3)
        info = synthtrig.add_time_slices(run, args.cases)
        synthtrig.energy_binning(run, *HW)
        os.environ.update(run.env)
        os.environ["HOME"] = run.user_dir
        os.environ["KOLTA_PATH"] = os.path.dirname(os.path.dirname(os.path.abspath(Y.__file__)))
        os.environ["VELKARIS_MULTH"] = str(args.threads)
        os.environ["VELKARIS_LOG_QUIET"] = "Y"
        V.VelkarisCheckLogQuiet()
        effi = os.path.join(work, "effi.dat")
        Y.YxaDetectorEfficiencyCorrection(TUBES, "PSD3He10atm").MakeApproximateData(
            effi, 5.0, 100.0, 190, 0.0, 90.0, 90)

        front = V.VelkarisGetNodrikHistogram()
        if not (front.SetRunNo(run.config.run_number) and front.SetCaseInfo(info) and front.LoadEventDataFiles()):
            raise SystemExit("bench: the run cannot be loaded with its cases")
        conv = front.PutEventDataConverterNodrik()
        cases = list(range(1, args.cases + 1))
        angles = [0.5 * i for i in range(args.cases)]
        kickers = list(conv.PutNumOfT0ListInCases())
        print("run: %d pixels, %d cases of %s pulses, %d energy bins, %s threads"
              % (run.config.n_pixels, args.cases, kickers[1:3], int(round((HW[2] - HW[1]) / HW[3])),
                 args.threads))

        best_team, best_loop, same = None, None, True
        for t in range(args.tries):
            team = matrix()
            t0 = time.perf_counter()
            r = team.ImportEcmsContRot(conv, cases, angles, [], run.mask_path, 0.0, 1.0, effi, 15)
            dt_team = time.perf_counter() - t0
            assert r is True
            ref = matrix()
            t0 = time.perf_counter()
            loop(conv, ref, cases, angles, run.mask_path, effi, 15)
            dt_loop = time.perf_counter() - t0
            same = same and same_records(team, ref)
            print("try %d: ImportEcmsContRot %.2f s, Python loop %.2f s" % (t + 1, dt_team, dt_loop))
            best_team = dt_team if best_team is None else min(best_team, dt_team)
            best_loop = dt_loop if best_loop is None else min(best_loop, dt_loop)
            del team, ref
        ratio = best_loop / best_team
        print("best: ImportEcmsContRot %.2f s, loop %.2f s, %.2fx (goal >= %.1fx: %s); records identical: %s"
              % (best_team, best_loop, ratio, GOAL, "met" if ratio >= GOAL else "missed", same))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
