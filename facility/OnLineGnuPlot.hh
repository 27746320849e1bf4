// Shows histograms while they are being filled: a colour map or a surface of
// the counts of a grid of histograms (total, or one time bin), and the summed
// time spectrum of one row. The rows hold the histogram pointers given to
// SetDataObj; the histograms belong to whoever made them and are read afresh
// at every plot. Each plot's lines reach gnuplot with one flush.
#ifndef YXA_ONLINEGNUPLOT_HH
#define YXA_ONLINEGNUPLOT_HH

#include "core/GslHistogram.hh"
#include "core/StringTools.hh"
#include "facility/GnuplotInterface.hh"

#include <string>
#include <vector>

class OnLineGnuPlot {
private:
    GnuplotInterface* _Gnuplot;
    StringTools* _St;
    std::vector<std::vector<GslHistogram*>*> _Rows;

public:
    OnLineGnuPlot(std::string command = "gnuplot");
    ~OnLineGnuPlot();

    void e(std::string command) { _Gnuplot->e(command); }
    void SetGrayColor() { e("set palette gray"); }
    // One row per entry of dim, holding the histograms of data at the listed
    // indices (indices past the end of data are left out).
    void SetDataObj(std::vector<GslHistogram*>* data, std::vector<std::vector<UInt4> > dim);
    // x rows of y consecutive histograms.
    void SetDataObj(std::vector<GslHistogram*>* data, UInt4 x, UInt4 y);
    void MapPlot();
    void MapPlot(UInt4 tof);
    void SurfacePlot();
    void SurfacePlot(UInt4 tof);
    // Counts of row Psd summed bin by bin, as impulses over the bin index.
    void TofVsCounts(UInt4 Psd);
    void mplot();
    void splot();

    OnLineGnuPlot(const OnLineGnuPlot&) = delete;
    OnLineGnuPlot& operator=(const OnLineGnuPlot&) = delete;

private:
    void GridPlot(bool useTof, UInt4 tof);
    // Axis labels of a map or surface: the positions, and the counts shown.
    void GridLabels(bool useTof, UInt4 tof, bool surface);
};

#endif
