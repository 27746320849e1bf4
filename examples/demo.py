"""The suite's main job on data it makes itself. It grows with the suite.

Simulated time-of-flight events for a small instrument (2 detectors x 4
pixels) are histogrammed into spectra, the spectra are gathered into arrays
and a matrix, re-binned and added, and written to files.

Then a whole synthetic run of a small chopper spectrometer (12,800 pixels,
a few million raw Nodrik events with an elastic and an inelastic line) is
converted by the Nodrik converter into a matrix of time-of-flight spectra,
checked bin by bin against the run's truth, and taken down the reduction's
main road: pixel angles, mask, energy transfer, ki/kf and bin-width
corrections, a NeXus file and two pictures.

Last, the same run gets a trigger network that splits its pulses into two
cases; the Nodrik run-number front end converts it by run number, case by
case, masked and with pixel angles, and the two cases' summed spectra are
drawn in one picture.
"""
import argparse
import math
import os
import sys
import time

import numpy as np

import KoltaCore as K
import KoltaVelkaris as V
import KoltaYXA as Y

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python", "tests"))
import synthrun  # noqa: E402
import synthtrig  # noqa: E402

N_DETECTORS = 2
N_PIXELS = 4
N_EVENTS = 20000
TOF_BINS = 200          # 0 .. 20000 microseconds in 100 us bins


def say(text):
    print(f"demo: {text}", flush=True)


def pixel_spectrum(det, pix, edges):
    """Histogram Gaussian time-of-flight events of one pixel into a spectrum."""
    peak = 6000.0 + 1500.0 * det + 400.0 * pix
    events = K.GaussianEventData(peak, 600.0, 0, 20000, 1000 * det + pix + 1).Generate(N_EVENTS)
    hist = K.GslHistogram(edges, len(edges))
    hist.Increment(events)
    counts = hist.PutHistogramList()

    h = K.HeaderBase()
    h.Add("DETID", det)
    h.Add("PIXELID", pix)
    h.Add("PeakTOF", peak)
    ec = K.ElementContainer(h)
    ec.Add("TOF", list(edges), "microsecond")
    ec.Add("Intensity", counts, "counts")
    ec.Add("Error", [math.sqrt(c) for c in counts], "counts")
    ec.SetKeys("TOF", "Intensity", "Error")
    return ec


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default="demo-output", help="folder for the output files")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)

    edges = K.VecDouble([100.0 * i for i in range(TOF_BINS + 1)])

    # Events -> spectra -> arrays -> matrix.
    mat = K.ElementContainerMatrix()
    mat.AddToHeader("RUNNUMBER", 1)
    mat.AddToHeader("INSTRUMENT", "DEMO")
    for det in range(N_DETECTORS):
        arr = K.ElementContainerArray()
        arr.AddToHeader("DETID", det)
        for pix in range(N_PIXELS):
            arr.Add(pixel_spectrum(det, pix, edges))
        mat.Add(arr)
    say(f"histogrammed {N_DETECTORS * N_PIXELS * N_EVENTS} simulated events into "
        f"{N_DETECTORS * N_PIXELS} spectra of {TOF_BINS} bins")
    say(f"gathered them into a matrix of {mat.PutSize()} detector arrays "
        f"of {mat(0).PutSize()} spectra each")

    first = mat(0, 0)
    say("header tables of the first spectrum:")
    first.PutHeaderPointer().Dump()

    # Re-binning onto a coarser grid keeps the total counts.
    coarse = first.ReBin(K.VecDouble([1000.0 * i for i in range(21)]))
    say(f"re-binned the first spectrum from {TOF_BINS} to {len(coarse.PutY())} bins: "
        f"total {sum(first.PutY()):.0f} -> {sum(coarse.PutY()):.0f} counts")

    # Adding spectra on different grids meets on a common grid.
    total = mat(0, 1) + coarse
    say(f"added spectrum (0,1) and the re-binned spectrum: {len(total.PutY())} bins, "
        f"{total.Sum():.0f} counts, unit {total.PutUnit(total.PutYKey())}")

    # Files: a text table numpy.loadtxt reads, and the raw intensities.
    text = os.path.join(out, "spectrum_0_0.txt")
    first.SaveTextFile(text)
    raw = os.path.join(out, "intensity_0_0.bin")
    first.SaveToBinFile("Intensity", raw)
    say(f"wrote {text} (columns TOF, Intensity, Error) and {raw} (raw doubles)")
    # The whole matrix's intensities in one raw file, read back by its size list.
    bin_path = os.path.join(out, "matrix_intensity.bin")
    sizes = mat.SaveToBinFilePy("Intensity", bin_path)
    back = K.ElementContainerMatrix()
    back.ReadBinFile(bin_path, sizes, "Intensity")
    same = all(list(back(i, j, "Intensity")) == list(mat(i, j, "Intensity"))
               for i in range(N_DETECTORS) for j in range(N_PIXELS))
    say(f"saved the matrix's intensities to {bin_path} and read them back "
        f"({'identical' if same else 'DIFFERENT'})")

    # The whole matrix as a NeXus file, read back with its headers and units.
    nxs = os.path.join(out, "demo_matrix.nxs")
    ok = K.NeXusFileIO().Write(mat, nxs, "demo", 1)
    from_nxs = K.NeXusFileIO().ReadElementContainerMatrix(nxs)
    same = ok and from_nxs.PutSize() == mat.PutSize() and \
        list(from_nxs(1, 2).PutY()) == list(mat(1, 2).PutY()) and \
        from_nxs(1, 2).PutHeaderPointer().PutInt4("PIXELID") == 2
    say(f"wrote the matrix as NeXus file {nxs} and read it back "
        f"({'identical' if same else 'DIFFERENT'})")

    # And as a binary serialisation archive; it is complete once its writer is gone.
    arc = os.path.join(out, "demo_matrix.arc")
    writer = K.WriteSerializationFileBinary(arc)
    writer.Save(mat)
    del writer
    from_arc = K.ReadSerializationFileBinary(arc).LoadElementContainerMatrix()
    same = list(from_arc(0, 3).PutE()) == list(mat(0, 3).PutE())
    say(f"saved the matrix as archive {arc} and loaded it back "
        f"({'identical' if same else 'DIFFERENT'})")

    # Search the matrix by header: the spectra of pixels 1 to 2.
    search = K.SearchInHeader(mat)
    search.Search("PIXELID", 1, 2)
    picked = search.PutResultAsArray()
    say(f"header search PIXELID in [1, 2] found {picked.PutSize()} spectra")

    # A picture of the first spectrum through gnuplot.
    png = os.path.join(out, "spectrum_0_0.png")
    viewer = Y.ContainerViewer("gnuplot")
    viewer.e("set terminal png size 800,600")
    viewer.e(f"set output '{png}'")
    viewer.Histogram(first)
    viewer.e("set output")
    del viewer                      # closing the pipe lets gnuplot finish the file
    say(f"drew the first spectrum through gnuplot into {png}")

    run = synthetic_run(out)
    trigger_cases(out, run)
    say(f"output folder {out}")


def draw(ec, png, title):
    """One spectrum as a PNG through gnuplot; the viewer labels the axes and
    the lines with the spectrum's keys and units."""
    viewer = Y.ContainerViewer("gnuplot")
    viewer.e("set terminal png size 900,600")
    viewer.e(f"set output '{png}'")
    viewer.e(f"set title '{title}'")
    viewer.Histogram(ec)
    viewer.e("set output")
    del viewer                      # closing the pipe lets gnuplot finish the file


def synthetic_run(out):
    """A synthetic run from raw events to energy-transfer spectra."""
    run = synthrun.generate(os.path.join(out, "synthetic-run"), "demo", seed=1)
    s, cfg = run.summary, run.config
    say(f"wrote synthetic run {s['run_name']} under {run.root}: {s['num_pixels']} pixels, "
        f"{s['events_generated']} raw neutron events in {len(s['event_files'])} event files "
        f"({s['event_bytes'] / 1e6:.1f} MB), Ei {cfg.ei_mev} meV, lines at 0 and {cfg.hw_mev} meV")
    os.environ.update(run.env)
    os.environ["VELKARIS_LOG_QUIET"] = "Y"          # the converter's progress lines
    V.VelkarisCheckLogQuiet()

    # Raw events -> matrix of time-of-flight spectra, in two calls.
    started = time.perf_counter()
    conv = V.VelkarisEventDataConverterNodrik()
    if not conv.LoadParamFiles(run.wiring_path, run.detector_path):
        raise SystemExit("demo: the run's wiring and detector files cannot be read")
    conv.SetHistAllocation()
    loaded = conv.LoadEventDataFiles(cfg.run_number)
    mat = K.ElementContainerMatrix()
    filled = conv.SetElementContainerMatrix(mat)
    seconds = time.perf_counter() - started
    if loaded != 0 or filled != 0:
        raise SystemExit(f"demo: conversion failed ({loaded}, {filled})")
    say(f"converted it with the Nodrik converter in {seconds:.2f} s ({conv._NumOfMulTh} threads): "
        f"{mat.PutSize()} detector arrays of {mat(0).PutSize()} pixels, "
        f"{len(mat(0, 0).PutY())} time-of-flight bins each")

    # Bin by bin against the truth the generator wrote.
    truth = run.load_truth()
    n = cfg.pixels_per_tube
    bad = 0
    for d in range(mat.PutSize()):
        for k in range(n):
            if not np.array_equal(mat(d, k).PutY(), truth["counts"][d * n + k]):
                bad += 1
    total = sum(mat(d, k).PutHeaderPointer().PutDouble("TotalCounts")
                for d in range(mat.PutSize()) for k in range(n))
    if bad:
        raise SystemExit(f"demo: {bad} pixels differ from the truth")
    say(f"checked all {s['num_pixels']} pixels x {s['num_bins']} bins against the truth: identical "
        f"({total:.0f} counts, {s['events_counted']} expected)")

    # One pixel's time-of-flight spectrum, before the main road changes it.
    pixel = int(np.argmax(truth["counts"].sum(axis=1)))
    one = K.ElementContainer(mat(pixel // n, pixel % n))
    tof_png = os.path.join(out, "synthetic_pixel_%d_tof.png" % pixel)
    draw(one, tof_png, f"pixel {pixel}: counts per time-of-flight bin")
    say(f"drew pixel {pixel}'s time-of-flight spectrum into {tof_png}")

    # The main road: pixel angles, the run's mask, energy transfer,
    # ki/kf and bin width.
    mat.AddToHeader("Ei", float(cfg.ei_mev))
    ie = V.VelkarisReductionInEla(mat)
    mask = V.VelkarisSetMask(mat, run.mask_path)
    hw_edges = [-10.0 + 0.5 * i for i in range(81)]          # -10 .. 30 meV
    tof2hw = V.TofToEnergyTransfer()
    tof2hw.SetTarget(mat)
    steps = [("pixel angles", ie.CalcPhi), ("mask", mask.Execute),
             ("energy transfer", lambda: tof2hw.Tof2EnergyTransfer(0.0, hw_edges)),
             ("ki/kf", ie.KiKfCorrect), ("bin width", ie.dHWCorrect)]
    for name, step in steps:
        if step() is not True:
            raise SystemExit(f"demo: main-road step '{name}' failed")
    record = list(mat.PutHeaderPointer().PutStringVector("DATAPROCESSED"))
    say("ran the main road: " + ", ".join(name for name, _ in steps) + "; the matrix records " +
        " | ".join(record))

    nxs = os.path.join(out, "synthetic_run_energy_transfer.nxs")
    if not K.NeXusFileIO().Write(mat, nxs, "demo", 1):
        raise SystemExit(f"demo: cannot write {nxs}")
    say(f"wrote the reduced matrix as NeXus file {nxs}")

    # The summed energy-transfer spectrum of the pixels not masked.
    y = np.zeros(len(hw_edges) - 1)
    e2 = np.zeros_like(y)
    used = 0
    for d in range(mat.PutSize()):
        if mat(d).PutHeaderPointer().PutInt4("MASKED"):
            continue
        for k in range(mat(d).PutSize()):
            ec = mat(d, k)
            if ec.PutHeaderPointer().PutInt4("MASKED"):
                continue
            y += np.array(ec.PutY())
            e2 += np.square(ec.PutE())
            used += 1
    summed = K.ElementContainer()
    summed.Add("Energy", hw_edges, "meV")
    summed.Add("Intensity", y.tolist(), "counts/meV")
    summed.Add("Error", np.sqrt(e2).tolist(), "counts/meV")
    summed.SetKeys("Energy", "Intensity", "Error")
    hw_png = os.path.join(out, "synthetic_energy_transfer_sum.png")
    draw(summed, hw_png, f"sum of {used} pixels, Ei = {cfg.ei_mev} meV")
    centres = 0.5 * (np.array(hw_edges[1:]) + np.array(hw_edges[:-1]))
    elastic = centres[np.argmax(np.where(np.abs(centres) < 5.0, y, -np.inf))]
    inelastic = centres[np.argmax(np.where(np.abs(centres - cfg.hw_mev) < 5.0, y, -np.inf))]
    say(f"drew the summed energy-transfer spectrum of {used} unmasked pixels into {hw_png}: "
        f"peaks at {elastic:+.2f} and {inelastic:+.2f} meV (lines put at 0 and {cfg.hw_mev:+.2f})")
    return run


def trigger_cases(out, run):
    """The run split into two trigger cases, converted by run number."""
    cfg = run.config
    case_info = synthtrig.add_trigger(run)
    say(f"gave the run a trigger network: pulses in blocks of three alternate between case 1 and "
        f"case 2 ({case_info})")

    started = time.perf_counter()
    front = V.VelkarisGetNodrikHistogram()
    if not (front.SetRunNo(cfg.run_number) and front.SetCaseInfo(case_info) and front.LoadEventDataFiles()):
        raise SystemExit("demo: the front end cannot load the run with its cases")
    cases = list(front.PutListOfCases())
    truth, kickers = synthtrig.case_truth(run)
    summed = []
    for case in cases:
        mat = K.ElementContainerMatrix()
        if not front.SetElementContainerMatrix(mat, case):
            raise SystemExit(f"demo: the front end cannot fill case {case}")
        h = mat.PutHeaderPointer()
        got = np.array([list(mat(d, k).PutY()) for d in range(mat.PutSize()) for k in range(mat(d).PutSize())])
        if not np.array_equal(got, truth[case - 1]) or h.PutInt4("KICKERCOUNT") != kickers[case - 1]:
            raise SystemExit(f"demo: case {case} differs from the events counted again with numpy")
        # The sum over the pixels the run's mask leaves, per pulse of the case.
        y = np.zeros(got.shape[1])
        for d in range(mat.PutSize()):
            for k in range(mat(d).PutSize()):
                if not mat(d, k).PutHeaderPointer().PutInt4("MASKED"):
                    y += np.array(mat(d, k).PutY())
        ec = K.ElementContainer()
        ec.Add("TOF", list(mat(0, 0).PutX()), "microsecond")
        ec.Add("Intensity", (y / h.PutInt4("KICKERCOUNT")).tolist(), "counts/pulse")
        ec.Add("Error", (np.sqrt(y) / h.PutInt4("KICKERCOUNT")).tolist(), "counts/pulse")
        ec.SetKeys("TOF", "Intensity", "Error")
        summed.append(ec)
        say(f"case {case}: {h.PutInt4('KICKERCOUNT')} pulses, {int(got.sum())} counts, masked and with "
            f"pixel angles; identical to the events counted again with numpy")
    say(f"converted both cases by run number in {time.perf_counter() - started:.2f} s")

    viewer = Y.ContainerViewer("gnuplot")
    files = []
    for case, ec in zip(cases, summed):
        dat = os.path.join(out, f"synthetic_case_{case}_sum.dat")
        viewer.WriteGnuPlotData(ec, dat)
        files.append((case, dat))
    png = os.path.join(out, "synthetic_cases_sum.png")
    viewer.e("set terminal png size 900,600")
    viewer.e(f"set output '{png}'")
    viewer.e("set title 'summed time-of-flight spectra of the two trigger cases'")
    viewer.e("set xlabel 'TOF (microsecond)'")
    viewer.e("set ylabel 'Intensity (counts/pulse)'")
    viewer.e("plot " + ", ".join(f"'{dat}' using 1:2 with histeps title 'case {case}'" for case, dat in files))
    viewer.e("set output")
    del viewer                      # closing the pipe lets gnuplot finish the file
    say(f"drew both cases' summed spectra into {png}")


if __name__ == "__main__":
    main()
