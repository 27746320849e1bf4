# To join python/tests/test_gnuplot.py once the core module binds GslHistogram.
import KoltaCore as K
import KoltaYXA as Y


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
        "set mouse", "set pm3d map", "splot '-'",
        "0 0 3.000000", "1 0 3.000000", "1 0 4.000000", "2 0 4.000000", "",
        "0 1 3.000000", "1 1 3.000000", "1 1 4.000000", "2 1 4.000000", "", "e",
        "set mouse", "plot '-' with impulse", "3.000000", "1.000000", "3.000000", "e"]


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
