import shutil

import pytest

import KoltaCore as K
import KoltaYXA as Y


def spectrum(x, y, e):
    ec = K.ElementContainer()
    ec.Add("X", K.VecDouble(x))
    ec.Add("Y", K.VecDouble(y))
    ec.Add("E", K.VecDouble(e))
    assert ec.SetKeys("X", "Y", "E")
    return ec


def test_history_and_stream(tmp_path, capfd):
    stream = tmp_path / "stream.txt"
    g = Y.GnuplotInterface("cat > '%s'" % stream)
    g.ExeCommand("set mouse")
    g.ExeCommandSave("plot sin(x)")
    g.e("set grid")
    g.Dump()
    assert capfd.readouterr().out == "plot sin(x)\n"
    g.Save(str(tmp_path / "h.gp"))
    g.Replot()
    assert capfd.readouterr().out == "plot sin(x)\n"
    g.Clear()
    g.Replot()
    assert capfd.readouterr().out == ""
    del g  # ends the capturing command
    assert stream.read_text() == "set mouse\nplot sin(x)\nset grid\nplot sin(x)\n"
    assert (tmp_path / "h.gp").read_text() == "plot sin(x)\n"


def test_container_viewer_histogram(tmp_path):
    stream = tmp_path / "stream.txt"
    v = Y.ContainerViewer("cat > '%s'" % stream)
    ec = spectrum([0, 1, 2], [5, 7], [1, 2])
    v.Histogram(ec)
    v.WriteGnuPlotData(ec, str(tmp_path / "data.txt"))
    del v
    assert stream.read_text().splitlines() == [
        "set xlabel 'X'", "set ylabel 'Y'",
        "plot '-' title 'Y' with lines linewidth 3, '-' title 'E' with err;",
        "0.000000 5.000000", "1.000000 5.000000", "1.000000 7.000000", "2.000000 7.000000", "e",
        "0.500000 5.000000 1.000000", "1.500000 7.000000 2.000000", "e"]
    assert (tmp_path / "data.txt").read_text() == "0.500000 5.000000 1.000000\n1.500000 7.000000 2.000000\n"


@pytest.mark.skipif(shutil.which("gnuplot") is None, reason="gnuplot is not installed")
def test_real_gnuplot_draws_a_png(tmp_path):
    png = tmp_path / "spectrum.png"
    v = Y.ContainerViewer("gnuplot")
    v.e("set terminal png size 400,300")
    v.e("set output '%s'" % png)
    v.Histogram(spectrum([0, 1, 2, 3], [5, 7, 3], [1, 2, 1]))
    v.e("set output")
    del v  # waits for gnuplot to end
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

def test_viewer_labels_a_reduced_spectrum_by_its_keys_and_units(tmp_path):
    # A spectrum as the converters make it: the legend names the intensity,
    # not gnuplot's "'-'", and both axes carry the key and its unit.
    ec = K.ElementContainer()
    ec.Add("TOF", K.VecDouble([0, 10, 20]), "microsecond")
    ec.Add("Intensity", K.VecDouble([3, 4]), "counts")
    ec.Add("Error", K.VecDouble([1, 2]), "counts")
    assert ec.SetKeys("TOF", "Intensity", "Error")
    stream = tmp_path / "stream.txt"
    v = Y.ContainerViewer("cat > '%s'" % stream)
    v.Histogram(ec)
    del v
    sent = stream.read_text().splitlines()
    assert sent[:3] == [
        "set xlabel 'TOF (microsecond)'", "set ylabel 'Intensity (counts)'",
        "plot '-' title 'Intensity' with lines linewidth 3, '-' title 'Error' with err;"]
    assert not any("'-' with" in line for line in sent)


def test_online_plot_of_script_histograms(tmp_path):
    bins = K.VecDouble([0, 10, 20, 30])
    hists = [K.GslHistogram(bins, 4, 2) for _ in range(2)]
    for x in (5, 5, 25):
        hists[0].Increment(x)
    for x in (5, 15, 25, 25):
        hists[1].Increment(x)
    table = Y.GslHistogramPtrVector(hists)
    stream = tmp_path / "stream.txt"
    p = Y.OnLineGnuPlot("cat > '%s'" % stream)
    p.SetDataObj(table, 1, 2)
    p.MapPlot()
    p.TofVsCounts(0)
    del p
    assert stream.read_text().splitlines() == [
        "set xlabel 'histogram in row'", "set ylabel 'row'", "set cblabel 'counts'",
        "set mouse", "set pm3d map", "splot '-' notitle",
        "0 0 3.000000", "1 0 3.000000", "1 0 4.000000", "2 0 4.000000", "",
        "0 1 3.000000", "1 1 3.000000", "1 1 4.000000", "2 1 4.000000", "", "e",
        "set mouse", "set xlabel 'time bin'", "set ylabel 'counts'",
        "plot '-' title 'counts of row 0' with impulse", "3.000000", "1.000000", "3.000000", "e"]


def test_histogram_base_is_abstract():
    try:
        Y.EventDataToHistogramBase()
    except (AttributeError, TypeError) as e:
        assert "abstract" in str(e)
    else:
        raise AssertionError("an abstract class was constructed")
    for name in ("Allocate", "SetPsdParam", "PutPixelPosition", "SetTofBin", "SetTofBin_DeltaT_Const",
                 "SetTofBin_DeltaToverT_Const", "Increment", "Reset", "PutHist", "PutBin", "PutSum",
                 "PutGslHistogram", "PutGslHistogramVec", "PutElementContainerMatrix", "PutPsdId", "PutPixelId"):
        assert hasattr(Y.EventDataToHistogramBase, name), name
