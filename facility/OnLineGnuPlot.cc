/*
 * Sends the current contents of histograms to gnuplot as commands followed by inline data.
 * SetDataObj stores rows of lent histogram pointers. A map or surface plot then sends axis labels,
 * the splot command and one value per histogram, in that order, because gnuplot takes what follows
 * a plot of '-' as its data. TofVsCounts does the same with the summed spectrum of one row.
 */
#include "facility/OnLineGnuPlot.hh"

#include "facility/YxaPlotLines.hh"

OnLineGnuPlot::OnLineGnuPlot(std::string command) : _Gnuplot(new GnuplotInterface(command)), _St(new StringTools()) {}

OnLineGnuPlot::~OnLineGnuPlot() {
    delete _Gnuplot;
    for (std::vector<GslHistogram*>* row : _Rows) delete row;
    delete _St;
}

// Rows are added after those of earlier calls, so a second call extends the grid. The pointers are
// copied now: a histogram put into data later under the same index is not picked up.
void OnLineGnuPlot::SetDataObj(std::vector<GslHistogram*>* data, std::vector<std::vector<UInt4> > dim) {
    for (const std::vector<UInt4>& indices : dim) {
        std::vector<GslHistogram*>* row = new std::vector<GslHistogram*>();
        for (UInt4 i : indices)
            if (data != NULL && i < data->size()) row->push_back((*data)[i]);
        _Rows.push_back(row);
    }
}

// With x = 2 and y = 3 the rows take the indices 0 1 2 and 3 4 5.
void OnLineGnuPlot::SetDataObj(std::vector<GslHistogram*>* data, UInt4 x, UInt4 y) {
    std::vector<std::vector<UInt4> > dim(x);
    for (UInt4 i = 0; i < x; ++i)
        for (UInt4 k = 0; k < y; ++k) dim[i].push_back(i * y + k);
    SetDataObj(data, dim);
}

void OnLineGnuPlot::mplot() {
    e("set mouse");
    e("set pm3d map");
    e("splot '-' notitle");
}

void OnLineGnuPlot::splot() {
    e("set mouse");
    e("set pm3d");
    e("splot '-' with pm3d notitle");
}

void OnLineGnuPlot::GridPlot(bool useTof, UInt4 tof) {
    yxa_plot::Lines out(*_St);
    std::vector<Double> v;
    for (size_t r = 0; r < _Rows.size(); ++r) {
        const std::vector<GslHistogram*>& row = *_Rows[r];
        v.assign(row.size(), 0.0);
        for (size_t k = 0; k < row.size(); ++k) {
            GslHistogram* h = row[k];
            if (h == NULL) continue;  // a pixel without time bins counts nothing
            if (!useTof) {
                v[k] = h->PutHistogramSum();
            } else {
                const std::vector<Double> counts = h->PutHistogram();
                // A bin past the end of this histogram plots as 0, so histograms of different
                // lengths can share a grid.
                v[k] = tof < counts.size() ? counts[tof] : 0.0;
            }
        }
        out.Cells(v, static_cast<UInt4>(r));
    }
    // Ends the inline data; without it gnuplot would read the next commands as data.
    out.Text("e");
    _Gnuplot->SendLines(out.Str());
}

void OnLineGnuPlot::GridLabels(bool useTof, UInt4 tof, bool surface) {
    e(yxa_plot::AxisLabel("x", "histogram in row"));
    e(yxa_plot::AxisLabel("y", "row"));
    e(yxa_plot::AxisLabel(surface ? "z" : "cb", useTof ? "counts in bin " + _St->UInt4ToString(tof) : "counts"));
}

void OnLineGnuPlot::MapPlot() {
    GridLabels(false, 0, false);
    mplot();
    GridPlot(false, 0);
}

void OnLineGnuPlot::MapPlot(UInt4 tof) {
    GridLabels(true, tof, false);
    mplot();
    GridPlot(true, tof);
}

void OnLineGnuPlot::SurfacePlot() {
    GridLabels(false, 0, true);
    splot();
    GridPlot(false, 0);
}

void OnLineGnuPlot::SurfacePlot(UInt4 tof) {
    GridLabels(true, tof, true);
    splot();
    GridPlot(true, tof);
}

void OnLineGnuPlot::TofVsCounts(UInt4 Psd) {
    std::vector<Double> sums;
    // A row number out of range leaves sums empty, and only the end line follows the plot command.
    if (Psd < _Rows.size()) {
        for (GslHistogram* h : *_Rows[Psd]) {
            if (h == NULL) continue;
            const std::vector<Double> counts = h->PutHistogram();
            // The sum grows to the longest spectrum, and bins are added by index whatever their
            // time bounds are.
            if (counts.size() > sums.size()) sums.resize(counts.size(), 0.0);
            for (size_t i = 0; i < counts.size(); ++i) sums[i] += counts[i];
        }
    }
    e("set mouse");
    e(yxa_plot::AxisLabel("x", "time bin"));
    e(yxa_plot::AxisLabel("y", "counts"));
    e("plot '-'" + yxa_plot::Title("counts of row " + _St->UInt4ToString(Psd)) + " with impulse");
    yxa_plot::Lines out(*_St);
    for (Double s : sums) out.Real(s);
    out.Text("e");
    _Gnuplot->SendLines(out.Str());
}
