// The gnuplot pipe and the container viewer, driven through a command that
// captures the stream instead of drawing it.
#include "facility/ContainerViewer.hh"
#include "facility/GnuplotInterface.hh"
#include "facility/tests/FacilityTestSupport.hh"

#include <fstream>
#include <sstream>

using kolta_test::Captured;
using kolta_test::Lines;
using yxa_test::TempDir;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shell empties the file when a new command starts, so a second object on the same folder
// begins a new stream and the first has to be read before that.
std::string Capture(const TempDir& dir) { return "cat > '" + dir.File("stream.txt") + "'"; }

// The number of x values decides how the viewer draws: one more than y means bin edges, the same
// number means points.
ElementContainer Spectrum(std::vector<Double> x, std::vector<Double> y, std::vector<Double> e) {
    ElementContainer ec;
    ec.Add("X", x);
    ec.Add("Y", y);
    ec.Add("E", e);
    ec.SetKeys("X", "Y", "E");
    return ec;
}

// One array of spectra whose "Counts" vectors are given.
ElementContainerMatrix Matrix(const std::vector<std::vector<std::vector<Double> > >& arrays) {
    // The outer list holds arrays, the next one spectra, the inner one counts. Spectra may differ
    // in length, and so may arrays.
    ElementContainerMatrix m;
    for (const auto& counts : arrays) {
        ElementContainerArray a;
        for (const auto& c : counts) {
            ElementContainer ec;
            ec.Add("Counts", c, "counts");
            a.Add(ec);
        }
        m.Add(a);
    }
    return m;
}

// Two tiles side by side with the values 3 and 4. The four corners of a tile are spread over two
// scans, one for either edge of the row.
const std::vector<std::string> kMapOfThreeAndFour = {
    "0 0 3.000000", "1 0 3.000000", "1 0 4.000000", "2 0 4.000000", "",
    "0 1 3.000000", "1 1 3.000000", "1 1 4.000000", "2 1 4.000000", "", "e"};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(GnuplotInterface, HistoryIsKeptShownReplayedAndSaved) {
    TempDir dir;
    std::string shown;
    {
        // The block ends the object before its stream is read.
        GnuplotInterface g(Capture(dir));
        // ExeCommand and e send a command without keeping it; ExeCommandSave sends it and adds it
        // to the history as well.
        g.ExeCommand("set xrange [0:1]");
        g.e("set mouse");
        g.ExeCommandSave("plot sin(x)");
        g.ExeCommandSave("replot cos(x)");
        // Dump prints the history but sends nothing: the expected stream has the two plot lines
        // twice, once from ExeCommandSave and once from Replot.
        shown = Captured([&] { g.Dump(); });
        g.Save(dir.File("history.gp"));
        EXPECT_EQ(Captured([&] { g.Replot(); }), shown);
        g.Clear();
        // After Clear there is nothing to print or send, so this second Replot leaves no trace in
        // the stream.
        EXPECT_EQ(Captured([&] { g.Replot(); }), "");
        g.Save(dir.File("history.gp"));  // replaces the content
        g.ExeCommandSave("x");
        g.Save(dir.File("again.gp"));
    }
    EXPECT_EQ(shown, "plot sin(x)\nreplot cos(x)\n");
    EXPECT_EQ(ReadText(dir.File("stream.txt")),
              "set xrange [0:1]\nset mouse\nplot sin(x)\nreplot cos(x)\nplot sin(x)\nreplot cos(x)\nx\n");
    EXPECT_EQ(ReadText(dir.File("history.gp")), "");
    EXPECT_EQ(ReadText(dir.File("again.gp")), "x\n");
    GnuplotInterface g(Capture(dir));
    // The folder is missing, so the file cannot be created. The failure is reported on the output
    // and does not throw.
    std::string out = Captured([&] { g.Save(dir.File("no/such/dir.gp")); });
    EXPECT_EQ(out, "Failed to open " + dir.File("no/such/dir.gp") + "\n");
}

TEST(GnuplotInterface, AnEndedGnuplotDropsCommandsWithoutEndingTheCaller) {
    // The shell ends at once, so nobody reads from the pipe.
    GnuplotInterface g("exit 0");
    // More than a pipe holds: the write meets the closed reader.
    const std::string lines(1 << 20, '\n');
    std::string out = Captured([&] {
        // Writing to a pipe without a reader raises SIGPIPE, whose default action would end the
        // whole test program. Reaching the check below shows that the signal is dealt with.
        g.SendLines(lines);
        g.ExeCommand("plot x");
    });
    // The message appears once although two calls were made: the second finds the pipe given up
    // and drops its command silently.
    EXPECT_EQ(out, "GnuplotInterface >> gnuplot has ended; further commands are dropped.\n");
}

TEST(ContainerViewer, HistogramAndDataFile) {
    TempDir dir;
    // Three X values for two Y values, so X holds the edges of the bins 0 to 1 and 1 to 2.
    const ElementContainer ec = Spectrum({0, 1, 2}, {5, 7}, {1, 2});
    {
        ContainerViewer v(Capture(dir));
        v.Histogram(ec);
        v.SetGrayColor();
        v.Histogram(Spectrum({0.5, 1.5}, {5, 7}, {1, 2}));  // point data at their X
        // Commands sent by Histogram are not part of the history, so the Dump below shows this
        // line alone.
        v.ExeCommandSave("kept");
        EXPECT_EQ(Captured([&] { v.Dump(); }), "kept\n");
        v.WriteGnuPlotData(ec, dir.File("data.txt"));
        std::string out = Captured([&] { v.WriteGnuPlotData(ec, dir.File("no/dir.txt")); });
        // Two lines come out: one with the path, one naming the place that failed. The call
        // returns normally.
        EXPECT_EQ(Lines(out), (std::vector<std::string>{dir.File("no/dir.txt") + " cannot open for writing.",
                                                       "WriteTextFile::WriteTextFile(std::string)."}));
    }
    const std::vector<std::string> head = {"set xlabel 'X'", "set ylabel 'Y'",
                                           "plot '-' title 'Y' with lines linewidth 3, '-' title 'E' with err;"};
    // With bin edges the line is a staircase: a bin gives two points, its value at the left and at
    // the right edge. The errors sit at the middle of the bin, (0 + 1) / 2 = 0.5. Point data need
    // no staircase, so the second plot sends its two points as they are, for the line and for the
    // errors.
    EXPECT_EQ(Lines(ReadText(dir.File("stream.txt"))),
              Joined(Joined(Joined(head, {"0.000000 5.000000", "1.000000 5.000000", "1.000000 7.000000",
                                          "2.000000 7.000000", "e", "0.500000 5.000000 1.000000",
                                          "1.500000 7.000000 2.000000", "e", "set palette gray"}),
                            head),
                     {"0.500000 5.000000", "1.500000 7.000000", "e", "0.500000 5.000000 1.000000",
                      "1.500000 7.000000 2.000000", "e", "kept"}));
    EXPECT_EQ(ReadText(dir.File("data.txt")), "0.500000 5.000000 1.000000\n1.500000 7.000000 2.000000\n");
}

// The key of a drawn line and the axis labels name the container's keys
// and units; a key read from a file cannot end the gnuplot command.
TEST(ContainerViewer, HistogramLinesAreTitledAndAxesLabelledByTheKeys) {
    // The second row has a key with a quote and a line end. The quote must be doubled and the line
    // end become a space; otherwise the rest of the key would reach gnuplot as a command of its
    // own. The unit "None" is not shown in the label.
    struct Case {
        const char* what;
        std::string x, xUnit, y, yUnit, e;
        std::vector<std::string> head;
    } cases[] = {
        {"keys with units", "TOF", "microsecond", "Intensity", "counts", "Error",
         {"set xlabel 'TOF (microsecond)'", "set ylabel 'Intensity (counts)'",
          "plot '-' title 'Intensity' with lines linewidth 3, '-' title 'Error' with err;"}},
        {"a quote and a line end in a key", "Energy", "meV", "it's\nsystem('x')", "None", "E",
         {"set xlabel 'Energy (meV)'", "set ylabel 'it''s system(''x'')'",
          "plot '-' title 'it''s system(''x'')' with lines linewidth 3, '-' title 'E' with err;"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ElementContainer ec;
        ec.Add(c.x, std::vector<Double>{0, 1, 2}, c.xUnit);
        ec.Add(c.y, std::vector<Double>{5, 7}, c.yUnit);
        ec.Add(c.e, std::vector<Double>{1, 2});
        // Without valid keys the viewer would draw the plot without labels, so the comparison
        // below would say nothing about quoting.
        ASSERT_TRUE(ec.SetKeys(c.x, c.y, c.e)) << c.what;
        {
            ContainerViewer v(Capture(dir));
            v.Histogram(ec);
        }
        std::vector<std::string> sent = Lines(ReadText(dir.File("stream.txt")));
        ASSERT_GE(sent.size(), 3u) << c.what;
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3), c.head) << c.what;
        // The eight lines after the head are four staircase points, "e", two error points and "e".
        // A split key would add a line.
        EXPECT_EQ(sent.size(), 3u + 8u) << c.what;  // one line per command: nothing was split
    }
    // A container without keys: no labels left over from an earlier plot, no key entry.
    TempDir dir;
    {
        ContainerViewer v(Capture(dir));
        // An empty container has no keys, so both labels are unset and the titles become notitle.
        // The two data blocks are empty but are still closed with "e".
        Captured([&] { v.Histogram(ElementContainer()); });  // the container says its keys are missing
    }
    EXPECT_EQ(Lines(ReadText(dir.File("stream.txt"))),
              (std::vector<std::string>{"unset xlabel", "unset ylabel",
                                        "plot '-' notitle with lines linewidth 3, '-' notitle with err;", "e", "e"}));
}

TEST(ContainerViewer, MapAndSurfacePlots) {
    TempDir dir;
    // One array of two spectra, whose counts add up to 1 + 2 = 3 and 4, the values in
    // kMapOfThreeAndFour.
    const ElementContainerMatrix m = Matrix({{{1, 2}, {4}}});
    const std::vector<std::string> mplot = {"set mouse", "set pm3d map", "splot '-' notitle"};
    const std::vector<std::string> splot = {"set mouse", "splot '-' with pm3d notitle"};
    const std::vector<std::string> position = {"set xlabel 'spectrum in array'", "set ylabel 'array'"};
    // Builds the command lines that come before the data: the position labels, then the label of
    // the value, then the plot commands.
    auto labels = [&](const std::string& value, const std::vector<std::string>& plot) {
        return Joined(Joined(position, {value}), plot);
    };
    {
        ContainerViewer v(Capture(dir));
        // Without an element number the counts of a spectrum are summed. The value is labelled on
        // the colour bar for a map and on the z axis for a surface.
        v.MapPlot(m, "Counts");
        v.SurfacePlot(m, "Counts");
        v.MapPlot(ElementContainerMatrix(), "Counts");
        // Element 1: 2 for the first spectrum, 0 for the one that has no element 1.
        v.MapPlot(Matrix({{{1, 2}, {4}}, {{5, 6}}}), "Counts", 1);
        // An unknown key is reported, but the plot is still drawn with 0 for both spectra, so the
        // grid keeps its shape.
        std::string out = Captured([&] { v.SurfacePlot(m, "Missing", 0); });
        EXPECT_NE(out, "");
    }
    std::vector<std::string> want = Joined(labels("set cblabel 'sum of Counts (counts)'", mplot), kMapOfThreeAndFour);
    want = Joined(want, Joined(labels("set zlabel 'sum of Counts (counts)'", splot), kMapOfThreeAndFour));
    // The empty matrix has no container to take a unit from, so the label ends after the key.
    want = Joined(want, Joined(labels("set cblabel 'sum of Counts'", mplot), {"e"}));
    // The first array gives tiles of 2 and 0. The second has one spectrum, whose element 1 is 6,
    // so its row between 1 and 2 is one tile wide.
    want = Joined(want, Joined(labels("set cblabel 'Counts [1] (counts)'", mplot), {"0 0 2.000000", "1 0 2.000000", "1 0 0.000000", "2 0 0.000000", "",
                                       "0 1 2.000000", "1 1 2.000000", "1 1 0.000000", "2 1 0.000000", "",
                                       "0 1 6.000000", "1 1 6.000000", "", "0 2 6.000000", "1 2 6.000000", "", "e"}));
    want = Joined(want, Joined(labels("set zlabel 'Missing [0]'", splot), {"0 0 0.000000", "1 0 0.000000", "1 0 0.000000", "2 0 0.000000", "",
                                       "0 1 0.000000", "1 1 0.000000", "1 1 0.000000", "2 1 0.000000", "", "e"}));
    EXPECT_EQ(Lines(ReadText(dir.File("stream.txt"))), want);
}
