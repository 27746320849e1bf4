// Draws containers through gnuplot: a spectrum as a stepped histogram with
// error bars, and one value of every spectrum of a matrix as a colour map or
// a surface (x: spectrum in its array, y: array). Data go inline after the
// plot command and end with "e"; each plot's lines reach gnuplot with one
// flush. None of these commands enters the history. The axes are labelled
// with the keys and their units, and every drawn line has a title naming
// what it shows (or none), never gnuplot's "'-'".
#ifndef YXA_CONTAINERVIEWER_HH
#define YXA_CONTAINERVIEWER_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"
#include "facility/GnuplotInterface.hh"

#include <string>

class ContainerViewer : public GnuplotInterface {
private:
    StringTools* _St;

public:
    ContainerViewer(std::string Command = "gnuplot");
    ~ContainerViewer();

    void SetGrayColor();
    // X one value longer than Y and E (histogram); point data are drawn at
    // their X values.
    void Histogram(ElementContainer ec);
    // Bin centre, value and error, one bin a line.
    void WriteGnuPlotData(ElementContainer ec, std::string FileName);
    // The sum of the key vector of every spectrum, or its element tof (0 for
    // a spectrum whose vector is shorter).
    void MapPlot(ElementContainerMatrix M, std::string key);
    void MapPlot(ElementContainerMatrix M, std::string key, UInt4 tof);
    void SurfacePlot(ElementContainerMatrix M, std::string key);
    void SurfacePlot(ElementContainerMatrix M, std::string key, UInt4 tof);
    void mplot();
    void splot();

private:
    // The lines of the histogram form: steps, then centres with errors.
    std::string HistogramLines(ElementContainer& ec, bool steps);
    void GridPlot(ElementContainerMatrix& M, const std::string& key, bool useTof, UInt4 tof);
    // Axis labels of a map or surface: the positions, and the value with its unit.
    void GridLabels(ElementContainerMatrix& M, const std::string& key, bool useTof, UInt4 tof, bool surface);
};

#endif
