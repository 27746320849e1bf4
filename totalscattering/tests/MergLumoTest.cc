/*
 * Checks the helper functions, the mask file syntax and the merge on small matrices built in
 * memory. MakeMatrix gives intensities that depend on the array and pixel index, so a sum shows
 * which pixels went into it. Mask files are written to temporary files by MaskFile, and Quiet
 * captures what the code prints so that messages can be compared. A merge changes the matrix it is
 * given, so tests build a fresh one unless a repeated run is the point.
 */
#include "totalscattering/MergLumo.hh"

#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<Double>;
using Position = std::function<Vec(UInt4 array, UInt4 pixel)>;

// A matrix of n arrays of m pixels: PSDID 10 + array index, PIXELID
// 1000 array + pixel, a time-of-flight histogram of four bins.
ElementContainerMatrix MakeMatrix(UInt4 n, UInt4 m, Position pos, Double L1 = 18000.0, bool record = true) {
    // record = false leaves out "DATAPROCESSED", to cover a matrix that has no processing record
    // yet.
    HeaderBase h;
    h.Add("L1", L1);
    if (record) h.Add("DATAPROCESSED", std::vector<std::string>{"Histogram"});
    ElementContainerMatrix ecm(h);
    for (UInt4 i = 0; i < n; ++i) {
        ElementContainerArray eca;
        // Offset from the array index, so that code mixing up detector numbers and indices fails
        // the tests.
        eca.AddToHeader("PSDID", static_cast<Int4>(10 + i));
        for (UInt4 j = 0; j < m; ++j) {
            ElementContainer ec;
            // Five bin edges for the four intensities and errors below.
            ec.Add("TOF", Vec{10000, 12000, 14000, 16000, 18000}, "microsecond");
            // Bin 0 identifies the pixel and bin 2 the array: pixel 3 of array 1 holds 4, 2, 4, 4.
            ec.Add("Intensity", Vec{1.0 + j, 2.0, 3.0 + i, 4.0}, "neutrons");
            ec.Add("Error", Vec{1, 1, 2, 2}, "neutrons");
            ec.SetKeys("TOF", "Intensity", "Error");
            ec.AddToHeader("PIXELID", static_cast<Int4>(1000 * i + j));
            ec.AddToHeader("PixelPosition", pos(i, j));
            eca.Add(ec);
        }
        ecm.Add(eca);
    }
    return ecm;
}

// Every pixel 2000 mm from the sample, at a scattering angle growing with
// its index.
Vec Spread(UInt4 i, UInt4 j) {
    // Array 2, pixel 4 lies at 20 + 20 + 12 = 52 degrees, the widest angle of a 3 by 5 matrix.
    const Double tt = (20.0 + 10.0 * i + 3.0 * j) * M_PI / 180.0;
    return {2000.0 * std::sin(tt), 0.0, 2000.0 * std::cos(tt)};
}

// Owns a temporary file for as long as the object lives; the path must not be used after that.
class MaskFile {
public:
    explicit MaskFile(const std::string& body) {
        // A writable array, because mkstemp replaces the X characters in place.
        char name[] = "/tmp/jov_mask_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        ::close(fd);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(path_) << body;
    }
    ~MaskFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A set forgets order and repeats; the order of the list is checked in a test of its own.
std::set<std::string> Pixels(const std::list<std::vector<std::string> >& list) {
    std::set<std::string> out;
    for (const auto& e : list) out.insert(e[0] + "." + e[1]);
    return out;
}

// The expected list for a mask: the full n by m grid less the masked "array.pixel" names.
std::set<std::string> AllBut(UInt4 n, UInt4 m, const std::set<std::string>& masked) {
    std::set<std::string> out;
    for (UInt4 i = 0; i < n; ++i)
        for (UInt4 j = 0; j < m; ++j) {
            const std::string k = std::to_string(i) + "." + std::to_string(j);
            if (masked.count(k) == 0) out.insert(k);
        }
    return out;
}

// Returns what f prints to standard output, which also keeps it out of the test log.
std::string Quiet(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(JovFunctionsTest, DelayNormAndDot) {
    // The zero time checks the limit of no wavelength, where the first delay term vanishes.
    std::vector<Double> tof = {10000.0, 0.0};
    const std::vector<Double> out = tofDelay(tof, 20000.0);
    // lambda = 1.978 A: delay 17.60 + 0.70 (the two terms) and the fixed 2.4.
    EXPECT_NEAR(out[0], 9979.30, 0.01);
    // The exponential is about 2441, so the delay is only 0.002 and the result about -2.402;
    // negative times are passed through.
    EXPECT_NEAR(out[1], -5.0 / (std::exp(3.0 * 2.6) + 0.7) - 2.4, 1e-12);
    EXPECT_EQ(norm({}), 0.0);
    EXPECT_DOUBLE_EQ(norm({3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(dot({1, 2, 3, 100}, {4, 5, 6, 100}), 32.0) << "first three elements only";
    EXPECT_DOUBLE_EQ(dot({1, 2}, {4, 5, 6}), 14.0) << "a missing element counts as 0";
}

TEST(UnMaskTest, MaskTokensRemoveDetectorsPixelsAndRanges) {
    // Detector numbers run from 10 to 18 and pixels from 0 to 11.
    ElementContainerMatrix ecm = MakeMatrix(9, 12, Spread);
    // body uses detector numbers while masked uses array indices, so "13.10" in a body corresponds
    // to "3.10" in the set.
    struct Case {
        const char* name;
        std::string body;
        std::set<std::string> masked;  // array.pixel
        bool warns;
    };
    std::set<std::string> detector0;
    for (int j = 0; j < 12; ++j) detector0.insert("0." + std::to_string(j));
    // What "11 13.10 15.2-4" removes: pixels 2 to 4 of array 5, pixel 10 of array 3 and, added
    // below, all of array 1.
    std::set<std::string> mixed = {"5.2", "5.3", "5.4", "3.10"};
    for (int j = 0; j < 12; ++j) mixed.insert("1." + std::to_string(j));  // PSDID 11
    // Each body starts with a title line, as the reader drops the first line. Tokens that are
    // malformed after the point must vanish silently; only those without a detector number warn.
    const Case cases[] = {
        {"title only", "title\n", {}, false},
        {"detector, pixel and range", "title\n11 13.10 15.2-4\n", mixed, false},
        {"CRLF lines", "title\r\n11 13.10 15.2-4\r\n", mixed, false},
        {"lone # line is a comment", "title\n# 11 13.10\n", {}, false},
        {"#3 is detector 0: no array carries it", "title\n#3 word\n", {}, true},
        {"P. masks the detector", "title\n10.\n", detector0, false},
        {"reversed range removes nothing", "title\n12.5-3\n", {}, false},
        {"range end clamped to the last pixel", "title\n12.10-4000000000\n", {"2.10", "2.11"}, false},
        {"range without two numbers ignored", "title\n12.5- 12.-7\n", {}, false},
        {"range ends that are no numbers ignored", "title\n12.a-b 12.2-x 12.y-3 12.1-2-3\n", {}, false},
        {"pixel text must be the plain index", "title\n12.07 12.7\n", {"2.7"}, false},
        {"more than one point ignored", "title\n12.1.2\n", {}, false},
        {"unknown detector harmless, twice harmless", "title\n99 12.1 12.1\n", {"2.1"}, false},
        {"empty lines skipped", "title\n\n   \n12.0\n", {"2.0"}, false},
    };
    MergLumo merge;
    for (const Case& c : cases) {
        MaskFile f(c.body);
        std::list<std::vector<std::string> > list;
        const std::string out = Quiet([&] { list = merge.UnMask(ecm, f.path()); });
        // Comparing the whole remaining set also catches pixels removed by mistake.
        EXPECT_EQ(Pixels(list), AllBut(9, 12, c.masked)) << c.name;
        EXPECT_EQ(out.find("warning") != std::string::npos, c.warns) << c.name << ": " << out;
    }
}

TEST(UnMaskTest, OrderIdentifiersAndUnusualMatrices) {
    ElementContainerMatrix ecm = MakeMatrix(3, 4, Spread);
    // Two arrays carry PSDID 10: only the first is masked.
    ecm.PutPointer(2)->PutHeaderPointer()->OverWrite("PSDID", static_cast<Int4>(10));
    MaskFile f("t\n10\n");
    MergLumo merge;
    const std::list<std::vector<std::string> > list = merge.UnMask(ecm, f.path());
    // 12 pixels less the 4 of array 0; array 2, which has the same number, stays.
    ASSERT_EQ(list.size(), 8u);
    // Array index, pixel index and identifier of the first pixel after the masked array.
    std::vector<std::string> want = {"1", "0", "1000"};
    EXPECT_EQ(list.front(), want);
    want = {"2", "3", "2003"};
    EXPECT_EQ(list.back(), want);

    // A file that cannot be read masks nothing.
    EXPECT_EQ(merge.UnMask(ecm, "/nonexistent/dir/mask.txt").size(), 12u);
    // An empty matrix gives an empty list.
    ElementContainerMatrix empty;
    EXPECT_TRUE(merge.UnMask(empty, f.path()).empty());
    // An array shorter than array 0 lists only the pixels it has.
    ElementContainerMatrix ragged = MakeMatrix(2, 4, Spread);
    // Appended last, because the size of array 0 sets the pixel limit for the matrix.
    ElementContainerArray shortArray;
    shortArray.AddToHeader("PSDID", 50);
    // No histogram is needed: UnMask reads only the identifier of a pixel.
    ElementContainer one;
    one.AddToHeader("PIXELID", 77);
    shortArray.Add(one);
    ragged.Add(shortArray);
    const auto r = merge.UnMask(ragged, "/nonexistent");
    // Two arrays of 4 pixels and the single one make 9.
    ASSERT_EQ(r.size(), 9u);
    want = {"2", "0", "77"};
    EXPECT_EQ(r.back(), want);
}

TEST(LsintMergTest, StepCountsAndPixelSharing) {
    struct Case {
        UInt4 steps;
        UInt4 containers;
    };
    // 0 steps makes the step width infinite, and the pixels then share the one container that
    // exists.
    for (Case c : {Case{1, 1}, Case{0, 1}, Case{10, 11}, Case{3, 4}}) {
        // Built anew for each case, since a merge leaves its pixels corrected and keyed on d.
        ElementContainerMatrix ecm = MakeMatrix(3, 5, Spread);
        MaskFile f("t\n");
        ElementContainerArray out;
        Quiet([&] { out = MergLumo().LsintMerg(ecm, c.steps, f.path()); });
        ASSERT_EQ(out.PutSize(), c.containers) << "Steps " << c.steps;
        std::size_t total = 0;
        for (UInt4 s = 0; s < out.PutSize(); ++s)
            total += out.PutPointer(s)->PutHeaderPointer()->PutInt4Vector("MergedPixels").size();
        EXPECT_EQ(total, 15u) << "every unmasked pixel in exactly one step, Steps " << c.steps;
        if (c.steps == 10) {
            // The greatest L sin(theta) lands in the last step.
            const auto last = out.PutPointer(10)->PutHeaderPointer()->PutInt4Vector("MergedPixels");
            // L sin(theta) runs from 20000 sin(10) = 3473 to 20000 sin(26) = 8767, so the width is
            // 529.4. The next lower pixel, at 49 degrees, has 8294 and falls in step 9, leaving
            // 2004 alone in step 10.
            ASSERT_EQ(last.size(), 1u);
            EXPECT_EQ(last[0], 2004);
        }
    }
}

TEST(LsintMergTest, WorkedPixelAndSums) {
    // Every pixel at 2 theta = 90 degrees, L1 + L2 = 20000 mm, on a circle
    // around the beam: all share L sin(theta) and d edges.
    auto ring = [](UInt4 i, UInt4 j) {
        // A different azimuth for each pixel; L2 and 2theta do not depend on it.
        const Double phi = 0.3 * (i * 4 + j);
        // Rounding in L2 is far below the resolution of a double near 20000, so it vanishes once
        // L1 is added and the values of L sin(theta) are equal.
        return Vec{2000.0 * std::cos(phi), 2000.0 * std::sin(phi), 0.0};
    };
    ElementContainerMatrix ecm = MakeMatrix(2, 4, ring, 18000.0);
    // Masks pixel 1 of array 0, leaving seven of the eight.
    MaskFile f("t\n10.1\n");
    ElementContainerArray out;
    const std::string log = Quiet([&] { out = MergLumo().LsintMerg(ecm, 5, f.path()); });
    // The step width is 0 here, so the pixels gather in step 0 while the other five containers are
    // still made.
    ASSERT_EQ(out.PutSize(), 6u);
    ElementContainer* first = out.PutPointer(0);
    const auto merged = first->PutHeaderPointer()->PutInt4Vector("MergedPixels");
    // Identifiers appear in list order: array by array, pixel by pixel.
    EXPECT_EQ(merged, (std::vector<Int4>{0, 2, 3, 1000, 1001, 1002, 1003}));
    for (UInt4 s = 1; s < 6; ++s)
        EXPECT_TRUE(out.PutPointer(s)->PutHeaderPointer()->PutInt4Vector("MergedPixels").empty()) << "step " << s;
    // 20000 sin(45 degrees), the value of one pixel; the sum over the seven is checked in the
    // result's header further down.
    EXPECT_NEAR(first->PutHeaderPointer()->PutDouble("Lsintheta"), 14142.1356, 1e-3);
    const Vec tof = first->Put("TOF");
    EXPECT_NEAR(tof[0], 9979.30, 0.01);
    const Vec d = first->Put("D_VALUE");
    // 9979.30 * 3.956 * 0.5 / 14142.14.
    EXPECT_NEAR(d[0], 1.39576, 1e-5);
    EXPECT_EQ(first->PutXKey(), "TOF");
    // Intensities: the plain sum of the seven pixels, errors in quadrature.
    const Vec y = first->Put("Intensity");
    const Vec e = first->Put("Error");
    ASSERT_EQ(y.size(), 4u);
    // Bin 0 holds 1 + pixel index: 8 from array 0 without pixel 1, and 10 from array 1, 18 in all.
    EXPECT_NEAR(y[0], (1 + 3 + 4) + (1 + 2 + 3 + 4), 1e-9);
    // Bin 2 holds 3 + array index: three pixels of 3 and four of 4 make 25.
    EXPECT_NEAR(y[2], 3 * 3 + 4 * 4, 1e-9);
    // Seven errors of 2 give the square root of 28, about 5.29.
    EXPECT_NEAR(e[2], std::sqrt(7 * 4.0), 1e-9);
    // Result header: the record extended, per-step sums; the matrix's record kept.
    HeaderBase* h = out.PutHeaderPointer();
    EXPECT_EQ(h->PutStringVector("DATAPROCESSED"),
              (std::vector<std::string>{"Histogram", "DelayTime", "LsintMrg"}));
    EXPECT_EQ(ecm.PutHeaderPointer()->PutStringVector("DATAPROCESSED"), (std::vector<std::string>{"Histogram"}));
    EXPECT_NEAR(h->PutDoubleVector("Lsintheta")[0], 7 * 14142.1356, 1e-2);
    EXPECT_NEAR(h->PutDoubleVector("L2")[0], 7 * 2000.0, 1e-6);
    EXPECT_NEAR(h->PutDoubleVector("ttheta")[0], 7 * M_PI / 2, 1e-9);
    // An empty step contributes a zero, so the vectors keep one value per step.
    EXPECT_EQ(h->PutDoubleVector("L2")[3], 0.0);
    EXPECT_NE(log.find("Total no of pix: 7"), std::string::npos) << log;
    EXPECT_NE(log.find("No of Pix of each step:7 0 "), std::string::npos) << log;
    EXPECT_NE(log.find("PSD : 0 1\n"), std::string::npos) << log;

    // The pixel itself was corrected once; a second run leaves it alone.
    ElementContainer* pix = ecm(0, 0);
    // The input pixel stays keyed on d, unlike the merged step.
    EXPECT_EQ(pix->PutXKey(), "D_VALUE");
    const Vec once = pix->Put("TOF");
    // The pixels now carry "D_VALUE", which makes the second merge skip the delay correction.
    Quiet([&] { MergLumo().LsintMerg(ecm, 5, f.path()); });
    EXPECT_EQ(pix->Put("TOF"), once);
    EXPECT_NEAR(once[0], 9979.30, 0.01);
}

TEST(LsintMergTest, SinglePixelStepsAndEdgeInputs) {
    ElementContainerMatrix ecm = MakeMatrix(1, 2, Spread);
    // Leaves only pixel 0 of the two.
    MaskFile f("t\n10.1\n");
    ElementContainerArray out;
    Quiet([&] { out = MergLumo().LsintMerg(ecm, 1, f.path()); });
    ASSERT_EQ(out.PutSize(), 1u);
    // A step of one pixel is copied from it and never rebinned, so exact equality can be asked
    // for.
    EXPECT_EQ(out.PutPointer(0)->Put("Intensity"), (Vec{1, 2, 3, 4})) << "one pixel: its intensity unchanged";

    // Everything masked: the empty steps and the header, zero sums.
    ElementContainerMatrix all = MakeMatrix(2, 2, Spread, 18000.0, false);
    // Names both detectors of the matrix.
    MaskFile every("t\n10 11\n");
    Quiet([&] { out = MergLumo().LsintMerg(all, 3, every.path()); });
    ASSERT_EQ(out.PutSize(), 4u);
    EXPECT_EQ(out.PutHeaderPointer()->PutStringVector("DATAPROCESSED"),
              (std::vector<std::string>{"DelayTime", "LsintMrg"}));
    // 3 steps give 4 containers, and the header vectors have that length even with nothing merged.
    EXPECT_EQ(out.PutHeaderPointer()->PutDoubleVector("L2"), (Vec{0, 0, 0, 0}));
    EXPECT_TRUE(out.PutPointer(1)->PutHeaderPointer()->PutInt4Vector("MergedPixels").empty());

    // Step counts beyond the limit are refused before anything is made.
    ElementContainerMatrix twelve = MakeMatrix(3, 4, Spread), none;
    // For the largest value Steps + 1 would wrap round to 0, so the limit has to be tested before
    // the container count is formed.
    for (UInt4 steps : {MergLumo::kMaxSteps + 1, 100000000u, std::numeric_limits<UInt4>::max() - 1,
                        std::numeric_limits<UInt4>::max()}) {
        // The empty matrix shows that the refusal does not depend on the contents of the input.
        for (ElementContainerMatrix* m : {&twelve, &none}) {
            const std::string log = Quiet([&] { out = MergLumo().LsintMerg(*m, steps, f.path()); });
            EXPECT_EQ(out.PutSize(), 0u) << steps;
            EXPECT_EQ(log, "MergLumo::LsintMerg >> the number of steps " + std::to_string(steps) +
                               " is too large (at most " + std::to_string(MergLumo::kMaxSteps) + ").\n");
        }
    }
    EXPECT_FALSE(twelve(0, 0)->CheckKey("D_VALUE")) << "a refused merge leaves the pixels alone";
}

TEST(LsintMergTest, PixelsWithoutAPlaceAreSkipped) {
    // Pixels at 2 theta = 90 degrees on a ring around the beam, except pixel 1
    // of array 0 (no "PixelPosition"), pixel 2 (on the beam) and pixel 3
    // (a position of two values).
    auto ring = [](UInt4 i, UInt4 j) {
        const Double phi = 0.3 * (i * 4 + j);
        // 2theta is 0 here, so L sin(theta) is 0 and could not serve as a divisor for d.
        if (i == 0 && j == 2) return Vec{0.0, 0.0, 2000.0};
        // Its length of 2000 and computed angle of 90 degrees look valid, so only the check on the
        // number of elements can reject it.
        if (i == 0 && j == 3) return Vec{2000.0, 0.0};
        return Vec{2000.0 * std::cos(phi), 2000.0 * std::sin(phi), 0.0};
    };
    ElementContainerMatrix ecm = MakeMatrix(2, 4, ring, 18000.0);
    ecm(0, 1)->PutHeaderPointer()->Erase("PixelPosition");
    // Taken after the position is erased and before the merge, as the reference for the skipped
    // pixels.
    const ElementContainerMatrix before = ecm;
    MaskFile f("t\n");
    ElementContainerArray out;
    const std::string log = Quiet([&] { out = MergLumo().LsintMerg(ecm, 3, f.path()); });
    ASSERT_EQ(out.PutSize(), 4u);
    ElementContainer* first = out.PutPointer(0);
    // The five usable pixels share one L sin(theta) and end up in step 0; the three others are in
    // no step.
    EXPECT_EQ(first->PutHeaderPointer()->PutInt4Vector("MergedPixels"), (std::vector<Int4>{0, 1000, 1001, 1002, 1003}));
    const Vec y = first->Put("Intensity"), e = first->Put("Error");
    ASSERT_EQ(y.size(), 4u);
    // 1 from pixel 0 of array 0 and 10 from array 1.
    EXPECT_NEAR(y[0], 1 + (1 + 2 + 3 + 4), 1e-9);
    EXPECT_NEAR(y[2], 3 + 4 * 4, 1e-9);
    EXPECT_NEAR(e[2], std::sqrt(5 * 4.0), 1e-9);
    // A skipped pixel that got in would bring infinite or NaN values to the axis.
    for (double v : first->Put("D_VALUE")) EXPECT_TRUE(std::isfinite(v));
    // Five path lengths of 2000; the skipped pixels add nothing to the sum.
    EXPECT_NEAR(out.PutHeaderPointer()->PutDoubleVector("L2")[0], 5 * 2000.0, 1e-6);
    // Skipped pixels must keep their original times and keys and gain no d axis.
    for (UInt4 j = 1; j < 4; ++j) {
        ElementContainer* pix = ecm(0, j);
        EXPECT_EQ(pix->CheckKey("D_VALUE"), 0u) << "pixel " << j;
        EXPECT_EQ(pix->Put("TOF"), before(0, j)->Put("TOF")) << "pixel " << j;
        EXPECT_EQ(pix->PutXKey(), "TOF") << "pixel " << j;
    }
    // The message gives the array and pixel index, the identifier and the reason, so a user can
    // find the pixel.
    EXPECT_NE(log.find("MergLumo::LsintMerg >> pixel 1 of array 0 (PIXELID 1) skipped: no usable \"PixelPosition\"\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("MergLumo::LsintMerg >> pixel 2 of array 0 (PIXELID 2) skipped: on the beam (2theta 0)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("MergLumo::LsintMerg >> pixel 3 of array 0 (PIXELID 3) skipped: no usable \"PixelPosition\"\n"),
              std::string::npos)
        << log;
    // The total counts the merged pixels, not those that passed the mask.
    EXPECT_NE(log.find("Total no of pix: 5\n"), std::string::npos) << log;
}
