"""The suite's main job on data it makes itself. It grows with the suite.

Simulated time-of-flight events for a small instrument (2 detectors x 4
pixels) are histogrammed into spectra, the spectra are gathered into arrays
and a matrix, re-binned and added, and written to files.
"""
import argparse
import math
import os

import KoltaCore as K
import KoltaYXA as Y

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
    say(f"output folder {out}")


if __name__ == "__main__":
    main()
