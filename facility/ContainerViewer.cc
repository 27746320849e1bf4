/*
 * Turns the vectors of containers into gnuplot commands and inline data. Histogram and
 * WriteGnuPlotData share HistogramLines, which formats one spectrum as text for gnuplot or for a
 * file. The map and surface plots run in a fixed order: GridLabels sets the axes, mplot or splot
 * issues the plot command, and GridPlot sends the values. The order matters because gnuplot takes
 * whatever follows a plot from '-' as data until a line holding "e", so no other command may come
 * in between.
 */
#include "facility/ContainerViewer.hh"

#include "facility/YxaPlotLines.hh"

#include <cstdio>
#include <iostream>

ContainerViewer::ContainerViewer(std::string Command) : GnuplotInterface(Command), _St(new StringTools()) {}

ContainerViewer::~ContainerViewer() { delete _St; }

void ContainerViewer::SetGrayColor() { e("set palette gray"); }

// Leaves gnuplot waiting for inline data, so the caller must follow it with the rows and the
// closing "e", as GridPlot does.
void ContainerViewer::mplot() {
    e("set mouse");
    e("set pm3d map");
    e("splot '-' notitle");
}

void ContainerViewer::splot() {
    e("set mouse");
    e("splot '-' with pm3d notitle");
}

std::string ContainerViewer::HistogramLines(ElementContainer& ec, bool steps) {
    const std::vector<Double> x = ec.PutX();
    const std::vector<Double> y = ec.PutY();
    const std::vector<Double> er = ec.PutE();
    // The shorter of Y and E limits the bins. With X {0, 10, 20}, Y {5, 7} and E {1, 1}, n is 2
    // and hist is true, so x[i + 1] goes no further than x[2]. When X is no longer than n, its
    // values are points and n shrinks to its size.
    size_t n = std::min(y.size(), er.size());
    const bool hist = x.size() > n;
    if (!hist) n = std::min(n, x.size());
    yxa_plot::Lines out(*_St);
    if (steps) {
        for (size_t i = 0; i < n; ++i) {
            if (hist) {
                // Both edges of a bin get the same height, which draws its flat top: the example
                // above gives (0, 5), (10, 5), (10, 7), (20, 7).
                out.Reals(x[i], y[i]);
                out.Reals(x[i + 1], y[i]);
            } else {
                out.Reals(x[i], y[i]);
            }
        }
        // Ends the first of the two data blocks; Histogram itself adds the "e" that closes the
        // second.
        out.Text("e");
    }
    for (size_t i = 0; i < n; ++i) out.Reals(hist ? (x[i] + x[i + 1]) / 2.0 : x[i], y[i], er[i]);
    return out.Str();
}

void ContainerViewer::Histogram(ElementContainer ec) {
    using namespace yxa_plot;
    // A container whose keys were never set names them "None".
    auto named = [](const std::string& key) { return key == "None" ? std::string() : key; };
    const std::string x = named(ec.PutXKey()), y = named(ec.PutYKey());
    std::string lines = AxisLabel("x", Label(x, x.empty() ? "" : ec.PutUnit(x))) + "\n";
    lines += AxisLabel("y", Label(y, y.empty() ? "" : ec.PutUnit(y))) + "\n";
    lines += "plot '-'" + Title(y) + " with lines linewidth 3, '-'" + Title(named(ec.PutEKey())) + " with err;\n";
    lines += HistogramLines(ec, true);
    lines += "e\n";
    SendLines(lines);
}

void ContainerViewer::WriteGnuPlotData(ElementContainer ec, std::string FileName) {
    FILE* f = std::fopen(FileName.c_str(), "w");
    if (f == NULL) {
        std::cout << FileName << " cannot open for writing." << std::endl;
        std::cout << "WriteTextFile::WriteTextFile(std::string)." << std::endl;
        return;
    }
    const std::string lines = HistogramLines(ec, false);
    std::fputs(lines.c_str(), f);
    std::fclose(f);
}

void ContainerViewer::GridLabels(ElementContainerMatrix& M, const std::string& key, bool useTof, UInt4 tof,
                                 bool surface) {
    using namespace yxa_plot;
    // The unit of the first spectrum that has the key.
    std::string unit;
    for (UInt4 a = 0; a < M.PutSize() && unit.empty(); ++a) {
        ElementContainerArray* arr = M.PutPointer(a);
        for (UInt4 k = 0; arr != NULL && k < arr->PutSize() && unit.empty(); ++k) {
            ElementContainer* ec = arr->PutPointer(k);
            // A spectrum that has the key but an empty unit does not end the search; the loops go
            // on to the next one.
            if (ec != NULL && ec->PutUnitHeaderPointer()->CheckKey(key)) unit = ec->PutUnit(key);
        }
    }
    std::string value = useTof ? key + " [" + _St->UInt4ToString(tof) + "]" : "sum of " + key;
    value = Label(value, unit);
    e(AxisLabel("x", "spectrum in array"));
    e(AxisLabel("y", "array"));
    e(AxisLabel(surface ? "z" : "cb", value));
}

void ContainerViewer::GridPlot(ElementContainerMatrix& M, const std::string& key, bool useTof, UInt4 tof) {
    yxa_plot::Lines out(*_St);
    const UInt4 arrays = M.PutSize();
    std::vector<Double> v;
    for (UInt4 a = 0; a < arrays; ++a) {
        ElementContainerArray* arr = M.PutPointer(a);
        const UInt4 m = arr == NULL ? 0 : arr->PutSize();
        // A null spectrum keeps this zero, so the spectra after it stay at their own x positions.
        v.assign(m, 0.0);
        for (UInt4 k = 0; k < m; ++k) {
            ElementContainer* ec = arr->PutPointer(k);
            if (ec == NULL) continue;
            const std::vector<Double> values = ec->Put(key);
            if (useTof) {
                v[k] = tof < values.size() ? values[tof] : 0.0;
            } else {
                for (Double d : values) v[k] += d;
            }
        }
        out.Cells(v, a);
    }
    out.Text("e");
    SendLines(out.Str());
}

void ContainerViewer::MapPlot(ElementContainerMatrix M, std::string key) {
    GridLabels(M, key, false, 0, false);
    mplot();
    GridPlot(M, key, false, 0);
}

void ContainerViewer::MapPlot(ElementContainerMatrix M, std::string key, UInt4 tof) {
    GridLabels(M, key, true, tof, false);
    mplot();
    GridPlot(M, key, true, tof);
}

void ContainerViewer::SurfacePlot(ElementContainerMatrix M, std::string key) {
    GridLabels(M, key, false, 0, true);
    splot();
    GridPlot(M, key, false, 0);
}

void ContainerViewer::SurfacePlot(ElementContainerMatrix M, std::string key, UInt4 tof) {
    GridLabels(M, key, true, tof, true);
    splot();
    GridPlot(M, key, true, tof);
}
