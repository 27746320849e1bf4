#include "facility/ContainerViewer.hh"

#include "facility/YxaPlotLines.hh"

#include <cstdio>
#include <iostream>

ContainerViewer::ContainerViewer(std::string Command) : GnuplotInterface(Command), _St(new StringTools()) {}

ContainerViewer::~ContainerViewer() { delete _St; }

void ContainerViewer::SetGrayColor() { e("set palette gray"); }

void ContainerViewer::mplot() {
    e("set mouse");
    e("set pm3d map");
    e("splot '-'");
}

void ContainerViewer::splot() {
    e("set mouse");
    e("splot '-' with pm3d");
}

std::string ContainerViewer::HistogramLines(ElementContainer& ec, bool steps) {
    const std::vector<Double> x = ec.PutX();
    const std::vector<Double> y = ec.PutY();
    const std::vector<Double> er = ec.PutE();
    size_t n = std::min(y.size(), er.size());
    const bool hist = x.size() > n;
    if (!hist) n = std::min(n, x.size());
    yxa_plot::Lines out(*_St);
    if (steps) {
        for (size_t i = 0; i < n; ++i) {
            if (hist) {
                out.Reals(x[i], y[i]);
                out.Reals(x[i + 1], y[i]);
            } else {
                out.Reals(x[i], y[i]);
            }
        }
        out.Text("e");
    }
    for (size_t i = 0; i < n; ++i) out.Reals(hist ? (x[i] + x[i + 1]) / 2.0 : x[i], y[i], er[i]);
    return out.Str();
}

void ContainerViewer::Histogram(ElementContainer ec) {
    std::string lines = "plot '-' with lines linewidth 3, '-' with err;\n";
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

void ContainerViewer::GridPlot(ElementContainerMatrix& M, const std::string& key, bool useTof, UInt4 tof) {
    yxa_plot::Lines out(*_St);
    const UInt4 arrays = M.PutSize();
    std::vector<Double> v;
    for (UInt4 a = 0; a < arrays; ++a) {
        ElementContainerArray* arr = M.PutPointer(a);
        const UInt4 m = arr == NULL ? 0 : arr->PutSize();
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
    mplot();
    GridPlot(M, key, false, 0);
}

void ContainerViewer::MapPlot(ElementContainerMatrix M, std::string key, UInt4 tof) {
    mplot();
    GridPlot(M, key, true, tof);
}

void ContainerViewer::SurfacePlot(ElementContainerMatrix M, std::string key) {
    splot();
    GridPlot(M, key, false, 0);
}

void ContainerViewer::SurfacePlot(ElementContainerMatrix M, std::string key, UInt4 tof) {
    splot();
    GridPlot(M, key, true, tof);
}
