// Projected points exported as event lists, and the lists read back into a matrix.
#include "reduction/d4matrix/tests/BlockMatrixTestSupport.hh"

#include "reduction/projection/VelkarisSqeCalc.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include <cmath>
#include <sstream>

using d4mat_test::Captured;
using d4mat_test::D4MatTest;

namespace {

typedef std::vector<Double> Vec;

// The four view coordinates of a point, then its intensity and its error. A negative e marks a
// point that ConvertToD4Mat leaves out of its list.
struct Point {
    Double v[4], y, e;
};

// One array of spectra, one point each unless given more; the intensities
// are already per bin (isHistogram 0), so the converter copies them.
ElementContainerMatrix Target(const std::vector<std::vector<Point> >& spectra, bool maskSecondArray = false) {
    ElementContainerMatrix ecm;
    ElementContainerArray eca;
    for (const auto& pts : spectra) {
        ElementContainer ec;
        Vec x, y, e, v[4];
        for (size_t i = 0; i < pts.size(); ++i) {
            x.push_back(i);
            y.push_back(pts[i].y);
            e.push_back(pts[i].e);
            for (int k = 0; k < 4; ++k) v[k].push_back(pts[i].v[k]);
        }
        // The hw column holds bin edges, so n points need n + 1 values: one point gives the edges
        // 0 and 1, while intensity, error and view vectors have one value each.
        x.push_back(pts.size());
        ec.Add("hw", x);
        ec.Add("Intensity", y);
        ec.Add("Error", e);
        ec.SetKeys("hw", "Intensity", "Error");
        const char* keys[4] = {"Vx", "Vy", "Vz", "Vw"};
        for (int k = 0; k < 4; ++k) ec.Add(keys[k], v[k], "1/Ang");
        ec.PutHeaderPointer()->Add("isHistogram", static_cast<Int4>(0));
        eca.Add(ec);
    }
    ecm.Add(eca);
    // The second array repeats the same points under a MASKED header, which is set after the first
    // Add so that the first array goes in without it. Were the masked copy counted too, an average
    // would stay the same but its error would shrink: 2.5 would become sqrt(50) / 4, about 1.77.
    if (maskSecondArray) {
        eca.AddToHeader("MASKED", static_cast<Int4>(1));
        ecm.Add(eca);
    }
    return ecm;
}

// Splits a binary list into records of six floats: four coordinates, intensity, error. i counts
// bytes and f counts floats, hence i / 4. A tail shorter than 24 bytes is left out, so a test on
// the number of records does not notice a stray end.
std::vector<std::vector<float> > Records(const std::string& bin) {
    std::vector<std::vector<float> > out;
    const float* f = reinterpret_cast<const float*>(bin.data());
    for (size_t i = 0; i + 24 <= bin.size(); i += 24) out.push_back(std::vector<float>(f + i / 4, f + i / 4 + 6));
    return out;
}

// The limits are bin centres here, so the grid has five bins centred on -1, -0.5, 0, 0.5 and 1,
// and its edges run from -1.25 to 1.25.
const Vec kAx{-1, 1, 0.5};

}  // namespace

// An export that is refused returns -1 and must not leave a file behind, so the tests look for the
// file after each refused call.
TEST_F(D4MatTest, ExportRefusesNamesAndArguments) {
    VelkarisSqeCalc2 c;
    ElementContainerMatrix ecm = Target({{{{0, 0, 0, 0}, 1, 1}}});
    c.SetTarget(&ecm);
    // i0 is the position of ".txt" in the name. It is found at 3 in "out.txt.bak" and still
    // refused, because the ending has to close the name; "out.TXT" gives -1, because the search
    // minds upper and lower case.
    struct Case {
        const char* name;
        const char* tail;
    } names[] = {{"out.TXT", "length,i0,i1=7,-1,-1"},
                 {"out.txt.bak", "length,i0,i1=11,3,-1"},
                 {"data.bin", "length,i0,i1=8,-1,-1"},
                 {"a.txt.old", "length,i0,i1=9,1,-1"}};
    for (const Case& n : names) {
        std::string out = Captured([&] { EXPECT_EQ(c.ConvertToD4Mat(n.name, kAx, kAx, kAx, kAx, {0, 0, 0, 0}), -1); });
        EXPECT_NE(out.find(n.tail), std::string::npos) << n.name;
        EXPECT_NE(out.find("ConvertToD4Mat > Error, file name is invalid."), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(n.name));
    }
    // Each case spoils one argument and keeps the rest valid, so the name in the failure text
    // points at the check that let it through. The last one asks for about 2e10 bins on a single
    // axis.
    struct Arg {
        Vec ax0;
        Vec fold;
        const char* name;
    } args[] = {{{-1, 1}, {0, 0, 0, 0}, "two numbers"},
                {{-1, 1, 0}, {0, 0, 0, 0}, "zero width"},
                {{-1, 1, NAN}, {0, 0, 0, 0}, "width not a number"},
                {kAx, {0, 0, 0}, "three foldings"},
                {{0, -1, 1}, {0, 0, 0, 0}, "no bin on axis 0"},
                {{-1e6, 1e6, 1e-4}, {0, 0, 0, 0}, "too many bins on one axis"}};
    for (const Arg& a : args) {
        Captured([&] { EXPECT_EQ(c.ConvertToD4Mat(Path("r.vbin"), a.ax0, kAx, kAx, kAx, a.fold), -1) << a.name; });
        EXPECT_FALSE(std::filesystem::exists(Path("r.vbin"))) << a.name;
    }
    // 20000 / 0.5 + 1 gives 40001 bins an axis, so three such axes make about 6.4e13 cells. The
    // product has to be checked in a type wide enough to hold it.
    const Vec wide{-1e4, 1e4, 0.5};
    Captured([&] { EXPECT_EQ(c.ConvertToD4Mat(Path("r.vbin"), wide, wide, wide, kAx, {0, 0, 0, 0}), -1); });
    EXPECT_FALSE(std::filesystem::exists(Path("r.vbin"))) << "2^31 cells or more on axes 0-2";
}

TEST_F(D4MatTest, ExportBinsPointsIntoCellCentres) {
    // Points: two in the cell of (0, 0, 0, 0) with I 1, 3 and E 3, 4; one at
    // 0.1 (written at 0); one on the lower edge -1.25 (written at -1); one on
    // the upper edge of axis 0 (last bin); one with a negative error; one
    // folded from -0.3 on axis 1; one on the upper edge of axis 3 (dropped).
    ElementContainerMatrix ecm = Target({{{{0, 0, 0, 0}, 1, 3}, {{0.05, 0, 0, 0.1}, 3, 4}},
                                         {{{0.1, 0.5, 0, 0}, 5, 1}},
                                         {{{-1.25, 0, 0, 0}, 6, 1}},
                                         {{{1.25, 0, 0, 0}, 7, 1}},
                                         {{{0.5, 0.5, 0.5, 0.5}, 8, -1}},
                                         {{{0.5, -0.3, 0, 0}, 9, 1}},
                                         {{{0.5, 0, 0, 1.25}, 10, 1}}},
                                        true);
    VelkarisSqeCalc2 c;
    c.SetTarget(&ecm);
    std::string out;
    // The 1 in the folding list folds axis 1 onto its positive side: -0.3 becomes 0.3 and falls in
    // the bin centred on 0.5. The closing true asks for averages over the points of a cell instead
    // of sums.
    out = Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("a.vbin"), kAx, kAx, kAx, kAx, {0, 1, 0, 0}, true), 0); });
    EXPECT_NE(out.find("X0=-1.250000,1.250000,0.500000,5.000000"), std::string::npos);
    // The step is how many fourth-axis bins fit in one pass: 50 Mi cells over the 5 x 5 x 5 cells
    // of axes 0-2, 52428800 / 125 = 419430 after rounding down.
    EXPECT_NE(out.find("ConvertToD4Mat > Step =419430\n"), std::string::npos);
    EXPECT_NE(out.find("ConvertToD4Mat > complete."), std::string::npos);
    auto recs = Records(ReadFile(Path("a.vbin")));
    // Eight points leave five records: two share a cell, one has a negative error and one lies
    // beyond axis 3. Within a pass the records follow the order in which points first reach their
    // cells, not the grid order, so the cell at -1 comes third.
    ASSERT_EQ(recs.size(), 5u);
    // Intensity (1 + 3) / 2 = 2; the errors add in squares before the division, sqrt(9 + 16) / 2 =
    // 2.5.
    EXPECT_EQ(recs[0], (std::vector<float>{0, 0, 0, 0, 2.0f, 2.5f}));
    EXPECT_EQ(recs[1], (std::vector<float>{0, 0.5f, 0, 0, 5, 1}));
    EXPECT_EQ(recs[2], (std::vector<float>{-1, 0, 0, 0, 6, 1}));
    EXPECT_EQ(recs[3], (std::vector<float>{1, 0, 0, 0, 7, 1}));
    EXPECT_EQ(recs[4], (std::vector<float>{0.5f, 0.5f, 0, 0, 9, 1}));

    Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("s.txt"), kAx, kAx, kAx, kAx, {0, 0, 0, 0}, false), 0); });
    std::string txt = ReadFile(Path("s.txt"));
    // With the last argument false the same cell keeps its sums: 1 + 3 = 4 and sqrt(9 + 16) = 5.
    EXPECT_EQ(txt.substr(0, txt.find('\n')), "0,0,0,0,4,5");
    EXPECT_NE(txt.find("0.5,-0.5,0,0,9,1\n"), std::string::npos) << "unfolded";

    // Same arguments twice: byte-identical files.
    Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("b.vbin"), kAx, kAx, kAx, kAx, {0, 1, 0, 0}, true), 0); });
    EXPECT_EQ(ReadFile(Path("a.vbin")), ReadFile(Path("b.vbin")));

    // The list fills a matrix of the same grid.
    VelkarisD4Matrix m;
    Captured([&] {
        m.AllocateNewMat(kAx, kAx, kAx, kAx, {"a", "b", "c", "d"}, {"", "", "", ""}, dir, "m");
        ASSERT_TRUE(m.AddToMatFromBin(Path("a.vbin")));
    });
    // The averaged pair has to come back unchanged, which ties the record layout of the export to
    // the one AddToMatFromBin reads.
    EXPECT_EQ(m.PickUpInten(0, 0, 0, 0), (Vec{2.0, 2.5}));
}

TEST_F(D4MatTest, ExportPassesAlongTheFourthAxis) {
    std::vector<std::vector<Point> > spectra;
    // The spectra go in from 2 down to 0, so the rising order in the file can come only from the
    // passes and not from the order of the input.
    for (int i = 2; i >= 0; --i) spectra.push_back({{{0, 0, 0, i * 1.0}, static_cast<Double>(i), 1}});
    ElementContainerMatrix ecm = Target(spectra);
    VelkarisSqeCalc2 c;
    c.SetTarget(&ecm);
    // 2049 x 2049 x 7 cells on axes 0-2 (more than half of 50 Mi): one
    // fourth-axis bin a pass, three passes in rising order.
    const Vec fine{-1, 1, 1.0 / 1024};
    std::string out = Captured([&] {
        ASSERT_EQ(c.ConvertToD4Mat(Path("p.vbin"), fine, fine, {-1.5, 1.5, 0.5}, {-0.5, 2.4, 1}, {0, 0, 0, 0}), 0);
    });
    // 2049 x 2049 x 7 is 29388807 cells, which goes into 52428800 once.
    EXPECT_NE(out.find("ConvertToD4Mat > Step =1\n"), std::string::npos);
    size_t passes = 0;
    for (size_t p = out.find("ConvertToD4Mat > hw ="); p != std::string::npos; p = out.find("ConvertToD4Mat > hw =", p + 1))
        ++passes;
    EXPECT_EQ(passes, 3u);
    auto recs = Records(ReadFile(Path("p.vbin")));
    ASSERT_EQ(recs.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recs[i][3], static_cast<float>(i)) << "passes in rising order";
}

TEST_F(D4MatTest, RawExportWithoutCrystalParameters) {
    ElementContainerMatrix ecm = Target({{{{0.3, 0.2, 0.1, 5}, 1, 0.5}, {{0.4, 0.2, 0.1, 6}, 2, -1}}, {{{9, 9, 9, 9}, 3, 1}}});
    // A spectrum without view vectors is skipped with a warning.
    ElementContainer bare;
    // The bare spectrum has the three usual columns but no Vx to Vw. It joins the first array, so
    // the warning must not stop the export of the spectra around it.
    bare.Add("hw", Vec{0, 1});
    bare.Add("Intensity", Vec{1});
    bare.Add("Error", Vec{1});
    bare.SetKeys("hw", "Intensity", "Error");
    ecm.PutPointer(0)->Add(bare);
    VelkarisSqeCalc2 c;
    c.SetTarget(&ecm);
    std::string out = Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("raw.txt")), 0); });
    EXPECT_NE(out.find("ConvertToD4Mat >> complete."), std::string::npos);
    EXPECT_NE(out.find("skipped"), std::string::npos);
    // The short form of the call writes coordinates as they are, without grid or folding. The
    // point with error -1 is missing here as well, so two of three points remain.
    EXPECT_EQ(ReadFile(Path("raw.txt")), "0.3,0.2,0.1,5,1,0.5\n9,9,9,9,3,1\n");
    // The older calculator without the bin correction takes the spectra as they are.
    VelkarisSqeCalc old;
    old.SetTarget(&ecm);
    Captured([&] { ASSERT_EQ(old.ConvertToD4Mat(Path("raw.vbin"), true, false), 0); });
    EXPECT_EQ(Records(ReadFile(Path("raw.vbin"))).size(), 2u);
}

TEST_F(D4MatTest, RawAndBinnedRecordsInBothFileForms) {
    // 0.1234565 sits between two six-digit texts: as a double it prints
    // 0.123456, rounded to a float 0.123457. The raw list writes the values
    // themselves, the binned one its single-precision cells.
    ElementContainerMatrix ecm = Target({{{{0.1234565, -0.5, 0.1, 3}, 0.1234565, 2}, {{1, 2, 3, 4}, 5, -1}},
                                         {{{-0.75, 0.5, 0, 0.5}, 7, 0.5}}});
    VelkarisSqeCalc2 c;
    c.SetTarget(&ecm);
    Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("raw.vbin")), 0); });
    // A binary record stores floats in both forms, so the expected values are float literals;
    // comparing with the double 0.1234565 would fail.
    EXPECT_EQ(Records(ReadFile(Path("raw.vbin"))),
              (std::vector<std::vector<float> >{{0.1234565f, -0.5f, 0.1f, 3, 0.1234565f, 2}, {-0.75f, 0.5f, 0, 0.5f, 7, 0.5f}}));
    Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("raw.txt")), 0); });
    EXPECT_EQ(ReadFile(Path("raw.txt")), "0.123456,-0.5,0.1,3,0.123456,2\n-0.75,0.5,0,0.5,7,0.5\n");

    // Axis 3 keeps the first point only (one bin around 3).
    Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("one.txt"), kAx, kAx, kAx, {2.5, 3.5, 1}, {0, 0, 0, 0}, false), 0); });
    // The coordinates are replaced by cell centres, 0.1234565 by 0 and 0.1 by 0, while the
    // intensity shows the rounding to single precision as 0.123457.
    EXPECT_EQ(ReadFile(Path("one.txt")), "0,-0.5,0,3,0.123457,2\n");
    Captured([&] { ASSERT_EQ(c.ConvertToD4Mat(Path("one.vbin"), kAx, kAx, kAx, {2.5, 3.5, 1}, {0, 0, 0, 0}, false), 0); });
    EXPECT_EQ(Records(ReadFile(Path("one.vbin"))), (std::vector<std::vector<float> >{{0, -0.5f, 0, 3, 0.1234565f, 2}}));
}

TEST_F(D4MatTest, ExportOpenFailuresNameTheirForm) {
    ElementContainerMatrix ecm = Target({{{{0, 0, 0, 0}, 1, 1}}});
    VelkarisSqeCalc2 c;
    c.SetTarget(&ecm);
    const std::string missing = Path("no-such-folder");
    // The four messages differ in small ways, ">>" for the binned call and ">" for the raw one,
    // and each is followed directly by the path and a line end. The table fixes these texts, so a
    // change of wording has to be made here too.
    struct Case {
        const char* file;
        bool binned;
        const char* message;
    } cases[] = {{"/a.vbin", true, "VelkarisSqeCalc2:: ConvertToD4Mat >> Cannot open file="},
                 {"/a.txt", true, "VelkarisSqeCalc2:: ConvertToD4Mat >> Error, cannot open file."},
                 {"/a.vbin", false, "VelkarisSqeCalc2:: ConvertToD4Mat > Cannot open file="},
                 {"/a.txt", false, "VelkarisSqeCalc2:: ConvertToD4Mat > Cannot open file."}};
    for (const Case& k : cases) {
        const std::string path = missing + k.file;
        std::string out = Captured([&] {
            EXPECT_EQ(k.binned ? c.ConvertToD4Mat(path, kAx, kAx, kAx, kAx, {0, 0, 0, 0}) : c.ConvertToD4Mat(path), -1)
                << path;
        });
        EXPECT_NE(out.find(std::string(k.message) + path + "\n"), std::string::npos) << k.binned << " " << path << out;
        // A failed open must return before the closing message; a log with "complete" in it would
        // read as a finished export.
        EXPECT_EQ(out.find("complete"), std::string::npos) << path;
    }
}
