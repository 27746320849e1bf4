/*
 * Checks the operations that change a spectrum's bins or merge two spectra. TenUnits gives ten
 * unit bins of content 1, so an expected sum is simply the overlap length. The rebinning and
 * merging calls return a new container, while HistToScat and ScatToHist change theirs in place and
 * are linked by the saved tof_hist vector: the second needs what the first stored. Refused input
 * yields an empty container or leaves the old one as it was, with a printed report unless a table
 * marks the case silent.
 */
#include "core/ElementContainer.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <limits>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;
using Strings = std::vector<std::string>;

namespace {

const Double kNaN = std::numeric_limits<Double>::quiet_NaN();

ElementContainer Spectrum(const Vec& x, const Vec& y, const Vec& e) {
    ElementContainer ec;
    ec.Add("tof", x, "ms");
    ec.Add("int", y, "counts");
    ec.Add("err", e, "counts");
    EXPECT_TRUE(ec.SetKeys("tof", "int", "err"));
    return ec;
}

// Ten unit bins 0..10 holding 1 +- 1 each.
ElementContainer TenUnits() {
    Vec x;
    for (int i = 0; i <= 10; ++i) x.push_back(i);
    return Spectrum(x, Vec(10, 1.0), Vec(10, 1.0));
}

void ExpectNear(const Vec& got, const Vec& want, const std::string& what) {
    // Ends this helper before the loop can index past got; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " [" << i << "]";
}

}  // namespace

// Takes each n-th boundary and closes with the last one, so n = 3 gives 0, 3, 6, 9 and a narrower
// bin up to 10. When n divides the bin count, the 10 is not repeated. Zero or an n beyond the bin
// count gives one bin over the full range.
TEST(ElementContainerRebin, PrepareXbinCaseTable) {
    struct Case {
        UInt4 n;
        Vec want;
    };
    const Case cases[] = {
        {3, {0, 3, 6, 9, 10}}, {5, {0, 5, 10}},        {0, {0, 10}},  {10, {0, 10}},
        {20, {0, 10}},         {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {4, {0, 4, 8, 10}},
    };
    ElementContainer ec = TenUnits();
    for (const Case& c : cases) EXPECT_EQ(ec.PrepareXbin(c.n), c.want) << "n = " << c.n;

    // Keys not set: the notice of PutX and nothing to build on.
    ElementContainer blank;
    Vec got;
    std::vector<std::string> lines = Lines(Captured([&] { got = blank.PrepareXbin(2); }));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(lines, (Strings{"ElementContainer::PutX()", "The X-key is not assigned.", "Returns a blanc std::vector."}));
}

TEST(ElementContainerRebin, ReBinBinningAveragingCaseTable) {
    const Double r2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        std::function<ElementContainer(const ElementContainer&)> op;
        Vec x, y, e;
    };
    const Vec grid{-1, 0.5, 5, 11};
    const Case cases[] = {
        {"ReBin(2)", [](const ElementContainer& s) { return s.ReBin(UInt4(2)); }, {0, 2, 4, 6, 8, 10},
         Vec(5, 2.0), Vec(5, r2)},
        {"Binning(2)", [](const ElementContainer& s) { return s.Binning(UInt4(2)); }, {0, 2, 4, 6, 8, 10},
         Vec(5, 2.0), Vec(5, r2)},
        {"Averaging(2)", [](const ElementContainer& s) { return s.Averaging(UInt4(2)); }, {0, 2, 4, 6, 8, 10},
         Vec(5, 1.0), Vec(5, 1 / r2)},
        {"ReBin(3) with a narrower last bin", [](const ElementContainer& s) { return s.ReBin(UInt4(3)); },
         {0, 3, 6, 9, 10}, {3, 3, 3, 1}, {std::sqrt(3.0), std::sqrt(3.0), std::sqrt(3.0), 1}},
        {"ReBin onto a grid reaching past both ends", [&](const ElementContainer& s) { return s.ReBin(grid); },
         grid, {0.5, 4.5, 5}, {std::sqrt(0.25), std::sqrt(0.25 + 4), std::sqrt(5.0)}},
        {"Binning onto the same grid", [&](const ElementContainer& s) { return s.Binning(grid); }, grid,
         {0.5, 4.5, 5}, {std::sqrt(0.25), std::sqrt(0.25 + 4), std::sqrt(5.0)}},
        {"Averaging onto a grid reaching past both ends",
         [&](const ElementContainer& s) { return s.Averaging(grid); }, grid, {0, 1, 0},
         {0, 1 / std::sqrt(4.5), 0}},
    };
    for (const Case& c : cases) {
        ElementContainer src = TenUnits();
        // Three values match neither X nor Y; the result must carry over the three key vectors and
        // the header but not this one.
        src.Add("extra", Vec(3, 7.0));
        src.AddToHeader("RunNumber", 42);
        ElementContainer r = c.op(src);
        EXPECT_EQ(r.PutXKey(), "tof") << c.name;
        EXPECT_EQ(r.PutYKey(), "int") << c.name;
        EXPECT_EQ(r.PutEKey(), "err") << c.name;
        EXPECT_TRUE(r.isHist()) << c.name;
        ExpectNear(r.PutX(), c.x, std::string(c.name) + " x");
        ExpectNear(r.PutY(), c.y, std::string(c.name) + " y");
        ExpectNear(r.PutE(), c.e, std::string(c.name) + " e");
        EXPECT_EQ(r.PutUnit("tof"), "ms") << c.name;
        EXPECT_EQ(r.PutUnit("err"), "counts") << c.name;
        EXPECT_EQ(r.CheckKey("extra"), 0u) << c.name;
        EXPECT_EQ(r.PutHeaderPointer()->PutInt4("RunNumber"), 42) << c.name;
        EXPECT_EQ(src.PutY(), Vec(10, 1.0)) << c.name << ": source changed";
        EXPECT_EQ(src.PutSize("tof"), 11u) << c.name << ": source changed";
    }
}

TEST(ElementContainerRebin, BoundariesFromAnotherSpectrum) {
    ElementContainer src = TenUnits();
    ElementContainer other;
    other.Add("edges", Vec{0, 5, 10});
    const std::string key = "edges";
    ExpectNear(src.ReBin(other, key).PutY(), {5, 5}, "ReBin");
    ExpectNear(src.Binning(other, key).PutY(), {5, 5}, "Binning");
    ExpectNear(src.Averaging(other, key).PutY(), {1, 1}, "Averaging");
    EXPECT_EQ(other.Put("edges"), (Vec{0, 5, 10}));

    // A name other does not store: its lookup notice, then too few boundaries.
    ElementContainer r;
    std::vector<std::string> lines = Lines(Captured([&] { r = src.ReBin(other, std::string("nothing")); }));
    EXPECT_EQ(r.PutSize(), 0u);
    EXPECT_EQ(r.PutXKey(), "None");
    ASSERT_GE(lines.size(), 3u);
    // The report names the overload taking a vector, which shows that the failed lookup is passed
    // on to it.
    EXPECT_EQ(lines[lines.size() - 3], "ElementContainer::ReBin(std::vector<Double>)");
    EXPECT_EQ(lines.back(), "Anyway, an empty container is returned.");
}

// Bad input must end in an empty container without keys, not in a half-filled one. A NaN compares
// false with everything, so a plain test for descending values would let it through; it is tried
// in the middle and at the end.
TEST(ElementContainerRebin, WhatGivesAnEmptySpectrum) {
    struct Case {
        const char* name;
        std::function<void(ElementContainer&)> spoil;
        Vec grid;
        bool silent;
        std::string lastLine;
    };
    // Removing err unsets the error key, and adding a vector of that name again does not bring it
    // back. Shortening int through PutP leaves the keys as they are, so ten bins face nine
    // intensities.
    const Case cases[] = {
        {"error key unset", [](ElementContainer& s) { s.Remove("err"); s.Add("err", Vec(10, 1.0)); }, {0, 5, 10},
         true, ""},
        {"one boundary", [](ElementContainer&) {}, {0}, false, "Anyway, an empty container is returned."},
        {"no boundary", [](ElementContainer&) {}, {}, false, "Anyway, an empty container is returned."},
        {"Y vector shortened behind the keys", [](ElementContainer& s) { s.PutP("int")->pop_back(); }, {0, 5, 10},
         false, "The vectors are too short for the numbers of bins; nothing is set."},
        {"a NaN boundary", [](ElementContainer&) {}, {0, kNaN, 3}, false, "Anyway, an empty container is returned."},
        {"a NaN last boundary", [](ElementContainer&) {}, {0, 3, kNaN}, false,
         "Anyway, an empty container is returned."},
        {"descending boundaries", [](ElementContainer&) {}, {3, 2, 0}, false,
         "Anyway, an empty container is returned."},
        {"one step down", [](ElementContainer&) {}, {0, 5, 4, 10}, false, "Anyway, an empty container is returned."},
    };
    for (const Case& c : cases) {
        // ReBin and Averaging must refuse the same input with the same last line, so one table
        // serves both.
        for (bool average : {false, true}) {
            ElementContainer src = TenUnits();
            c.spoil(src);
            ElementContainer r;
            std::string out = Captured([&] { r = average ? src.Averaging(c.grid) : src.ReBin(c.grid); });
            EXPECT_EQ(r.PutSize(), 0u) << c.name;
            EXPECT_EQ(r.PutEKey(), "None") << c.name;
            if (c.silent) {
                EXPECT_EQ(out, "") << c.name;
            } else {
                ASSERT_FALSE(out.empty()) << c.name;
                EXPECT_EQ(Lines(out).back(), c.lastLine) << c.name;
            }
        }
    }
}

// An empty bin between equal boundaries is a bin of no width, not an error.
TEST(ElementContainerRebin, EqualNeighbouringBoundariesGiveAnEmptyBin) {
    // The step from 5 to 5 is allowed, while the step from 5 to 4 in the table above is refused.
    ElementContainer r = TenUnits().ReBin(Vec{0, 5, 5, 10});
    ExpectNear(r.PutY(), {5, 0, 5}, "content");
    ExpectNear(r.PutX(), {0, 5, 5, 10}, "boundaries");
}

// Weights are 1 / e^2: for 10 +- 1 and 20 +- 2 they are 1 and 0.25, giving (10 + 5) / 1.25 = 12
// with error 1 / sqrt(1.25). A negative error marks a masked value; a masked value or one with
// zero error drops out and leaves the partner unchanged. With neither usable the content is 0, and
// the error is -1 if both are masked and 0 otherwise. A NaN error also gives 0 and prints the
// inputs.
TEST(ElementContainerRebin, MergeWithWeightCaseTable) {
    struct Case {
        const char* name;
        Double y0, e0, y1, e1, ry, re;
        bool printed;
    };
    const Case cases[] = {
        {"both errors 1", 10, 1, 20, 1, 15, 1 / std::sqrt(2.0), false},
        {"weights by inverse variance", 10, 1, 20, 2, (10 + 20 / 4.0) / 1.25, 1 / std::sqrt(1.25), false},
        {"masked here", 10, -1, 20, 2, 20, 2, false},
        {"masked there", 10, 3, 20, -1, 10, 3, false},
        {"zero error here", 10, 0, 20, 2, 20, 2, false},
        {"masked in both", 10, -1, 20, -1, 0, -1, false},
        {"zero errors in both", 10, 0, 20, 0, 0, 0, false},
        {"zero and masked", 10, 0, 20, -1, 0, 0, false},
        {"NaN error", 10, kNaN, 20, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        // The first bin is 5 +- 1 on both sides, so it must give 5 +- 1 / sqrt(2) whatever happens
        // in the second.
        ElementContainer a = Spectrum({0, 1, 2}, {5, c.y0}, {1, c.e0});
        ElementContainer b = Spectrum({0, 1, 2}, {5, c.y1}, {1, c.e1});
        ElementContainer r;
        std::string out = Captured([&] { r = a.MergeWithWeight(b); });
        ExpectNear(r.PutY(), {5, c.ry}, c.name);
        ExpectNear(r.PutE(), {1 / std::sqrt(2.0), c.re}, c.name);
        EXPECT_EQ(r.PutX(), (Vec{0, 1, 2})) << c.name;
        EXPECT_EQ(r.PutUnit("int"), "None") << c.name;
        if (c.printed) {
            EXPECT_EQ(out, "y0=10, e0=nan, y1=20, e1=1, ry=0, re=0, n5\n") << c.name;
        } else {
            EXPECT_EQ(out, "") << c.name;
        }
    }
}

// Three bins against two: the merge gives up as a whole instead of returning the two bins they
// share.
TEST(ElementContainerRebin, MergeWithWeightStopsOnAShorterPartner) {
    ElementContainer a = Spectrum({0, 1, 2, 3}, {1, 1, 1}, {1, 1, 1});
    ElementContainer b = Spectrum({0, 1, 2}, {1, 1}, {1, 1});
    ElementContainer r;
    std::vector<std::string> lines = Lines(Captured([&] { r = a.MergeWithWeight(b); }));
    EXPECT_EQ(r.PutSize(), 0u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ElementContainer::MergeWithWeight(ElementContainer&)");
}

// Going to points replaces boundaries by centres and divides content and error by the bin width:
// the first bin, 0 to 2, turns 4 +- 2 into 2 +- 1 at position 1. The old boundaries and their unit
// are kept as tof_hist, and ScatToHist uses them to multiply the widths back in.
TEST(ElementContainerRebin, HistogramToPointsAndBack) {
    ElementContainer ec = Spectrum({0, 2, 3}, {4, 4}, {2, 1});
    EXPECT_EQ(Captured([&] { ec.HistToScat(); }), "");
    EXPECT_FALSE(ec.isHist());
    EXPECT_EQ(ec.PutX(), (Vec{1, 2.5}));
    EXPECT_EQ(ec.PutUnit("tof"), "None");
    EXPECT_EQ(ec.PutY(), (Vec{2, 4}));
    EXPECT_EQ(ec.PutE(), (Vec{1, 1}));
    EXPECT_EQ(ec.Put("tof_hist"), (Vec{0, 2, 3}));
    EXPECT_EQ(ec.PutUnit("tof_hist"), "ms");
    EXPECT_EQ(ec.PutEKey(), "err");

    // This refused call must change nothing; a second division by the widths would show in the
    // contents restored below.
    EXPECT_EQ(Captured([&] { ec.HistToScat(); }), "This is NOT histogram type data.\n");

    EXPECT_EQ(Captured([&] { ec.ScatToHist(); }), "");
    EXPECT_TRUE(ec.isHist());
    EXPECT_EQ(ec.PutX(), (Vec{0, 2, 3}));
    EXPECT_EQ(ec.PutUnit("tof"), "ms");
    EXPECT_EQ(ec.PutY(), (Vec{4, 4}));
    EXPECT_EQ(ec.PutE(), (Vec{2, 1}));
    // The way back uses up the saved boundaries, which leaves the name free for another
    // HistToScat.
    EXPECT_EQ(ec.CheckKey("tof_hist"), 0u);

    EXPECT_EQ(Captured([&] { ec.ScatToHist(); }), "This is histogram type data.\n");
}

// ScatToHist relies on boundaries stored under the X key plus _hist. Points that did not come from
// a histogram lack them, and their centres alone are not turned into bins.
TEST(ElementContainerRebin, PointsWithoutSavedBoundariesStay) {
    ElementContainer points = Spectrum({1, 2}, {3, 4}, {1, 1});
    EXPECT_EQ(Lines(Captured([&] { points.ScatToHist(); })),
              (Strings{"This coordinate type data cannot return to a histogram type data.",
                       "Is a vector object named tof_hist in this container ?"}));
    EXPECT_FALSE(points.isHist());
    EXPECT_EQ(points.PutY(), (Vec{3, 4}));

    // Boundaries saved for more bins than the intensities hold are not
    // followed past the end of Y.
    points.Add("tof_hist", Vec{0, 1, 2, 3, 4});
    // Five boundaries mean four bins, but Y has two values.
    std::vector<std::string> lines = Lines(Captured([&] { points.ScatToHist(); }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ElementContainer::ScatToHist()");
    EXPECT_EQ(points.PutY(), (Vec{3, 4}));

    // A histogram whose Y was shortened behind its keys is left alone.
    ElementContainer hist = Spectrum({0, 1, 2}, {3, 4}, {1, 1});
    hist.PutP("int")->pop_back();
    lines = Lines(Captured([&] { hist.HistToScat(); }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ElementContainer::HistToScat()");
    EXPECT_TRUE(hist.isHist());
    // X still holds the boundaries, so the sizes have to be checked before centres replace them.
    EXPECT_EQ(hist.PutX(), (Vec{0, 1, 2}));
}
