/*
 * Exercises TulvConvDeconv and TulvConvDeconvPre on small histograms whose results can be worked
 * out by hand. A test fills an ElementContainerArray through Hist, hands its address to an
 * operation, sets parameters by key, calls execute and then reads getResult. One histogram of the
 * array acts as the resolution, picked by "res index", and the others are the data. The array is
 * shared with the operation rather than handed over, so changes made to it between runs matter to
 * some checks. Bad constructor arguments and bad indices show up as exceptions, while settings
 * refused by execute show up as stderr text and an empty result.
 */
#include "fitting/processing/TulvConvDeconv.hh"
#include "fitting/processing/TulvEqualSpacing.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Takes bin boundaries in x and one value per bin in y, so x must hold one entry more than y. The
// error is half the intensity, which makes an expected error easy to state: intensity 4 gives
// error 2. An empty label adds no header entry.
ElementContainer Hist(const std::vector<Double>& x, const std::vector<Double>& y, const std::string& label = "") {
    std::vector<Double> e(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) e[i] = 0.5 * y[i];
    ElementContainer ec;
    ec.Add("Energy", x, "meV");
    ec.Add("Intensity", y, "arb");
    ec.Add("Error", e, "arb");
    ec.SetKeys("Energy", "Intensity", "Error");
    if (!label.empty()) ec.PutHeaderPointer()->Add("Label", label);
    return ec;
}

// Runs the operation quietly and returns its result array.
ElementContainerArray Rebin(ElementContainerArray& a, Double width, UInt4 res = 0) {
    // Each capture has to be closed by its Get call before the same stream is captured again.
    // getResult stays inside the captured stretch because it writes a listing to stderr as well.
    CaptureStderr();
    CaptureStdout();
    TulvConvDeconv op(&a, EQUAL_SPACING);
    op.setParam("bin width", width);
    // With the default of 0 the first histogram added is the resolution, so callers put it first.
    op.setParam("res index", res);
    op.execute();
    ElementContainerArray out = op.getResult();
    GetCapturedStdout();
    GetCapturedStderr();
    return out;
}

}  // namespace

TEST(EqualSpacing, ValuesAreDensitiesOnTheNewGrid) {
    ElementContainerArray a;
    a.Add(Hist({0, 0.5, 1, 1.5, 2}, {0, 1, 2, 0}, "res"));
    // Uneven source: bins [0,1) 2, [1,3) 4, [3,4) 8.
    a.Add(Hist({0, 1, 3, 4}, {2, 4, 8}, "src"));
    a.Add(Hist({10, 10.5, 11}, {6, 6}, "other"));
    ElementContainerArray out = Rebin(a, 0.5);
    // Stops the test here on a wrong count, before out(0) to out(2) are used.
    ASSERT_EQ(out.PutSize(), 3u);
    // A resolution binned at the new width: only its zero ends go.
    EXPECT_EQ(out(0)->Put("Energy"), (std::vector<Double>{0.5, 1, 1.5}));
    EXPECT_EQ(out(0)->Put("Intensity"), (std::vector<Double>{1, 2}));
    // Inside one old bin: the old value and error exactly.
    EXPECT_EQ(out(1)->Put("Energy"), (std::vector<Double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}));
    // The source bin [1,3) with value 4 becomes four bins of 4 each, not four of 1. Values are
    // heights per unit of x and are not shared out between the new bins.
    EXPECT_EQ(out(1)->Put("Intensity"), (std::vector<Double>{2, 2, 4, 4, 4, 4, 8, 8}));
    // Errors follow the same rule as the values: the 2 of the bin [1,3) is repeated in its four
    // parts, with no scaling for the smaller width.
    EXPECT_EQ(out(1)->Put("Error"), (std::vector<Double>{1, 1, 2, 2, 2, 2, 4, 4}));
    // Each source keeps its own origin; headers and units come along.
    EXPECT_EQ(out(2)->Put("Energy").front(), 10.0);
    EXPECT_EQ(out(2)->PutHeaderPointer()->PutString("Label"), "other");
    EXPECT_EQ(out(2)->PutUnit("Energy"), "meV");

    // A new bin across old boundaries takes the width-weighted mean; the part
    // of the last bin beyond the data counts as zero.
    ElementContainerArray b;
    b.Add(Hist({0, 1, 2}, {1, 1}));
    b.Add(Hist({0, 1, 3, 4}, {2, 4, 8}));
    ElementContainerArray wide = Rebin(b, 1.5);
    EXPECT_EQ(wide(1)->Put("Energy"), (std::vector<Double>{0, 1.5, 3, 4.5}));
    const std::vector<Double> y = wide(1)->Put("Intensity");
    ASSERT_EQ(y.size(), 3u);
    // The new bin [0,1.5) covers 1 of the bin with value 2 and 0.5 of the bin with value 4, so (2
    // + 2) / 1.5 is about 2.667.
    EXPECT_NEAR(y[0], (2 * 1 + 4 * 0.5) / 1.5, 1e-12);
    EXPECT_NEAR(y[1], 4.0, 1e-12);
    // The new bin [3,4.5) has data only up to 4. The divisor is still the full 1.5, not the
    // covered 1, so 8 drops to about 5.333.
    EXPECT_NEAR(y[2], (8 * 1) / 1.5, 1e-12);
}

TEST(EqualSpacing, UnevenResolutionIsRebinnedWithNotices) {
    ElementContainerArray a;
    // The data come first and the resolution second here, so "res index" has to be 1 and the
    // progress message speaks of the 0-th data.
    a.Add(Hist({0, 1, 2}, {3, 3}));
    a.Add(Hist({0, 0.5, 2, 3, 4}, {0, 2, 4, 0}));  // the resolution, uneven, zero ends
    TulvConvDeconv op(&a, "Equal Spacing");
    op.setParam("res index", static_cast<UInt4>(1));
    op.setParam("bin width", 0.5);
    CaptureStderr();
    op.execute();
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Info: TulvEqualSpacing::eval(): all bin width of the resolution or the responce are not constant.\n"),
              std::string::npos) << err;
    // The 6 is the bin count of the rebinned resolution, matching the seven boundaries checked
    // below; the data from 0 to 2 would make only 4 bins of 0.5.
    EXPECT_NE(err.find("size of new bins: 6\n"), std::string::npos) << err;
    EXPECT_NE(err.find("done rebining of the resolution data\n"), std::string::npos);
    EXPECT_NE(err.find("done rebining of the 0-th. data\n"), std::string::npos);
    CaptureStderr();
    ElementContainerArray out = op.getResult();
    const std::string listed = GetCapturedStderr();
    // Position 0 means the listing starts with this line, so nothing may be written to stderr
    // ahead of it during getResult.
    EXPECT_EQ(listed.find("index resolution data  : 1\n"), 0u) << listed;
    EXPECT_NE(listed.find("current index  : 1\n"), std::string::npos);
    // Trimmed to [0.5, 3) then rebinned at 0.5 on bins centred on multiples
    // of 0.5; parts outside the old range count as zero.
    EXPECT_EQ(out(1)->Put("Energy"), (std::vector<Double>{0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25}));
    // After trimming, [0.5,2) holds 2 and [2,3) holds 4. The bin [0.25,0.75) is half covered,
    // giving 0.25 * 2 / 0.5 = 1. The bin [1.75,2.25) straddles the step, giving (0.25 * 2 + 0.25 *
    // 4) / 0.5 = 3. The last one, [2.75,3.25), is half covered by 4 and gives 2.
    EXPECT_EQ(out(1)->Put("Intensity"), (std::vector<Double>{1, 2, 2, 3, 4, 2}));
    // getResult(i) of this method carries only the array's header.
    a.PutHeaderPointer()->Add("RUN", static_cast<Int4>(7));
    // RUN was added after execute, so finding it here shows that the header is taken from the
    // array at the time of this call.
    ElementContainer one = op.getResult(0);
    EXPECT_EQ(one.PutHeaderPointer()->PutInt4("RUN"), 7);
    // The order of the two conditions matters: "Energy" is asked for only when an X key is set.
    EXPECT_TRUE(one.PutXKey().empty() || one.Put("Energy").empty());
}

// The same operation run again gives what a new one gives on the data as
// they are now, for every method and both operation classes.
TEST(ConvDeconvOperation, RunAgainSeesTheCurrentData) {
    struct Case {
        const char* name;
        TulvMethodType type;
        bool pre;
    } cases[] = {
        {"equal spacing", EQUAL_SPACING, false},
        {"equal spacing, Pre", EQUAL_SPACING, true},
        {"convolution", CONVOLUTION_BY_FFT, false},
        {"deconvolution, Pre", DECONVOLUTION_BY_FFT, true},
    };
    const std::vector<Double> x{-2, -1, 0, 1, 2, 3, 4, 5, 6};
    for (const Case& k : cases) {
        ElementContainerArray a;
        a.Add(Hist(x, {0, 0, 1, 2, 1, 0, 0, 0}, "res"));
        a.Add(Hist(x, {1, 2, 3, 4, 5, 6, 7, 8}, "first"));
        a.Add(Hist(x, {8, 0, 0, 3, 0, 0, 1, 0}, "second"));
        std::unique_ptr<TulvConvDeconv> op(k.pre ? new TulvConvDeconvPre(&a, k.type) : new TulvConvDeconv(&a, k.type));
        // The width equals the spacing of x, and it is set for the FFT cases too, so one set of
        // steps serves the whole table.
        op->setParam("bin width", 1.0);
        // Takes the operation by reference, so repeated calls execute the same object and any
        // state left from the previous run would show.
        auto run = [](TulvConvDeconv& o) {
            CaptureStderr();
            CaptureStdout();
            o.execute();
            ElementContainerArray out = o.getResult();
            GetCapturedStdout();
            GetCapturedStderr();
            return out;
        };
        // A failed ASSERT leaves only this lambda, not the test, so the remaining steps and cases
        // still run. Boundaries must match exactly, while values may differ by 1e-12.
        auto same = [&](const ElementContainerArray& p, const ElementContainerArray& q, const char* when) {
            ASSERT_EQ(p.PutSize(), 3u) << k.name << " " << when;
            ASSERT_EQ(q.PutSize(), 3u) << k.name << " " << when;
            for (UInt4 i = 0; i < 3; ++i) {
                EXPECT_EQ(p(i)->PutX(), q(i)->PutX()) << k.name << " " << when << " " << i;
                const std::vector<Double> py = p(i)->PutY(), qy = q(i)->PutY();
                ASSERT_EQ(py.size(), qy.size()) << k.name << " " << when << " " << i;
                for (std::size_t j = 0; j < py.size(); ++j)
                    EXPECT_NEAR(py[j], qy[j], 1e-12) << k.name << " " << when << " " << i << " " << j;
            }
        };
        const ElementContainerArray first = run(*op);
        same(run(*op), first, "unchanged");
        *a(1)->PutP("Intensity") = {2, 0, 0, 0, 9, 0, 0, 1};
        *a(0)->PutP("Intensity") = {0, 1, 3, 1, 0, 0, 0, 0};
        // Both the data and the resolution were overwritten in place through PutP, the resolution
        // peak moving from bin 3 to bin 2. The operation must therefore read the array again
        // instead of reusing values from its first run.
        const ElementContainerArray changed = run(*op);
        // This is the plain class even when the case uses TulvConvDeconvPre, so those cases also
        // require both classes to agree.
        TulvConvDeconv fresh(&a, k.type);
        fresh.setParam("bin width", 1.0);
        same(changed, run(fresh), "changed");
        // Guards the comparison above: without it, runs that ignored the new data could still
        // agree with each other.
        EXPECT_NE(changed(1)->PutY(), first(1)->PutY()) << k.name;
    }
}

// A refused run after a good one leaves what an operation that never ran
// gives: the array's header alone, not the earlier run's histograms.
TEST(ConvDeconvOperation, ARefusedRunLeavesNoEarlierResult) {
    const std::vector<Double> x{-2, -1, 0, 1, 2, 3, 4, 5, 6};
    for (const TulvMethodType& type : {EQUAL_SPACING, CONVOLUTION_BY_FFT, DECONVOLUTION_BY_FFT}) {
        ElementContainerArray a;
        a.Add(Hist(x, {0, 0, 1, 2, 1, 0, 0, 0}, "res"));
        a.Add(Hist(x, {1, 2, 3, 4, 5, 6, 7, 8}, "first"));
        a.AddToHeader("Run", std::string("r1"));
        TulvConvDeconv op(&a, type);
        op.setParam("bin width", 1.0);
        CaptureStderr();
        CaptureStdout();
        op.execute();
        // The count has to be taken now, because the next execute replaces the result.
        const UInt4 good = op.getResult().PutSize();
        // Only indices 0 and 1 exist, so this run is refused. The refusal does not throw, and the
        // getResult calls below still have to work.
        op.setParam("res index", static_cast<UInt4>(7));
        op.execute();
        ElementContainerArray after = op.getResult();
        // Index 1 is valid for the array and had a histogram after the first run, so an empty Y
        // shows that the old one is gone.
        const ElementContainer one = op.getResult(1);
        // Captures end before the checks, since failure reports written to a captured stream would
        // be swallowed.
        GetCapturedStdout();
        GetCapturedStderr();
        EXPECT_EQ(good, 2u) << type.name;
        EXPECT_EQ(after.PutSize(), 0u) << type.name;
        EXPECT_EQ(after.PutHeader().PutString("Run"), "r1") << type.name;
        EXPECT_TRUE(one.PutY().empty()) << type.name;
    }
}

// A resolution binned evenly at another width than "bin width" is rebinned
// to that width, on bins centred on multiples of it: x = 0 stays a centre and
// the area stays.
TEST(EqualSpacing, ResolutionOfAnotherWidthTakesTheNewWidth) {
    struct Case {
        const char* name;
        Double resWidth;
        std::vector<Double> edges;   // expected new boundaries
        std::vector<Double> values;  // and values
    } cases[] = {
        {"narrower", 0.25, {-0.75, -0.25, 0.25, 0.75}, {1.25, 4, 1.25}},
        {"wider", 1.0, {-2.75, -2.25, -1.75, -1.25, -0.75, -0.25, 0.25, 0.75, 1.25, 1.75, 2.25, 2.75},
         {0.5, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0.5}},
    };
    for (const Case& k : cases) {
        std::vector<Double> x;  // five bins, the middle one centred on 0
        // For i = 2 and i = 3 this gives -0.5 and +0.5 times the width, which puts the middle bin
        // around x = 0.
        for (int i = 0; i <= 5; ++i) x.push_back((i - 2.5) * k.resWidth);
        const std::vector<Double> y{1, 3, 5, 3, 1};
        ElementContainerArray a;
        a.Add(Hist(x, y, "res"));
        // A flat histogram already at the target width. It is needed because an operation refuses
        // an array holding a single histogram; its own result is not checked beyond the count.
        a.Add(Hist({-3, -2.5, -2, -1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2, 2.5, 3}, std::vector<Double>(12, 1.0)));
        ElementContainerArray out = Rebin(a, 0.5);
        ASSERT_EQ(out.PutSize(), 2u) << k.name;
        const std::vector<Double> nx = out(0)->Put("Energy"), ny = out(0)->Put("Intensity");
        ASSERT_EQ(nx.size(), k.edges.size()) << k.name;
        for (std::size_t i = 0; i < nx.size(); ++i) EXPECT_NEAR(nx[i], k.edges[i], 1e-12) << k.name << " " << i;
        ASSERT_EQ(ny.size(), k.values.size()) << k.name;
        Double area = 0.0;
        for (std::size_t i = 0; i < ny.size(); ++i) {
            EXPECT_NEAR(ny[i], k.values[i], 1e-12) << k.name << " " << i;
            area += ny[i] * 0.5;
        }
        // 13 is the sum 1 + 3 + 5 + 3 + 1. In the wider case the new values add up to 26, and 26 *
        // 0.5 gives the same 13.
        EXPECT_NEAR(area, 13.0 * k.resWidth, 1e-12) << k.name;
    }
}

// Each refused setting must produce its message and leave an empty result. NaN has its own row
// because it compares false with any number, so a test for width <= 0 alone would let it through.
// A width of 1e-8 over the range 0 to 2 would need 200 million bins. Index 2 is the first one past
// the two histograms.
TEST(EqualSpacing, RefusedSettingsChangeNothing) {
    ElementContainerArray a;
    a.Add(Hist({0, 1, 2}, {1, 1}));
    a.Add(Hist({0, 1, 3}, {2, 4}));
    struct Case {
        const char* name;
        Double width;
        UInt4 res;
        const char* message;
    } cases[] = {
        {"zero width", 0.0, 0, "the bin width must be a finite positive number"},
        {"negative width", -1.0, 0, "the bin width must be a finite positive number"},
        {"not a number", std::numeric_limits<Double>::quiet_NaN(), 0, "the bin width must be a finite positive number"},
        {"grid too large", 1e-8, 0, "the bin width makes more than 10000000 bins of the 0-th. data.\n"},
        {"resolution index", 1.0, 2, "the index for the  resolution in src is out of range.\n"},
    };
    for (const Case& k : cases) {
        // A new operation per case keeps one row's settings from reaching the next.
        TulvConvDeconv op(&a, EQUAL_SPACING);
        op.setParam("bin width", k.width);
        op.setParam("res index", k.res);
        CaptureStderr();
        op.execute();
        const std::string err = GetCapturedStderr();
        EXPECT_NE(err.find(k.message), std::string::npos) << k.name << "\n" << err;
        EXPECT_EQ(op.getResult().PutSize(), 0u) << k.name;
    }
    // Looks for the second part of the index message, which names the allowed range; 2 is the
    // number of histograms in the array.
    CaptureStderr();
    TulvConvDeconv op(&a, EQUAL_SPACING);
    op.setParam("res index", static_cast<UInt4>(2));
    op.execute();
    EXPECT_NE(GetCapturedStderr().find("it must be  0 <= index < 2 \n"), std::string::npos);
}

TEST(ConvDeconvOperation, ArgumentsAreCheckedAndTheFFTRuns) {
    ElementContainerArray a;
    std::vector<Double> x(9), centred(9), delta(8, 0.0), s{1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 9; ++i) x[i] = i;
    for (int i = 0; i < 9; ++i) centred[i] = i - 4;
    // A single unit value in the bin starting at x = 0, with bins of width 1, has area 1 and no
    // shift, so convolving with it must give the data back.
    delta[4] = 1.0;
    a.Add(Hist(centred, delta));  // its bin 4 holds x = 0
    a.Add(Hist(x, s));
    ElementContainerArray single;
    single.Add(Hist(x, s));
    EXPECT_THROW(TulvConvDeconv(nullptr, CONVOLUTION_BY_FFT), std::invalid_argument);
    EXPECT_THROW(TulvConvDeconv(&single, CONVOLUTION_BY_FFT), std::invalid_argument);
    EXPECT_THROW(TulvConvDeconv(&a, UNKNOWN_METHOD_TYPE), std::invalid_argument);
    EXPECT_THROW(TulvConvDeconv(&a, NEW_LEVMAR), std::invalid_argument);
    // Method names are case sensitive: this spelling is refused, while "Convolution By FFT" is
    // accepted further down.
    EXPECT_THROW(TulvConvDeconv(&a, std::string("convolution by fft")), std::invalid_argument);
    // The cast selects the constructor that takes a method pointer.
    EXPECT_THROW(TulvConvDeconv(&a, static_cast<TulvMultiDataMethod*>(nullptr)), std::invalid_argument);
    TulvConvDeconv bare(&a);
    // An operation can be built without a method, but it cannot be executed.
    EXPECT_THROW(bare.execute(), std::runtime_error);
    // Bounds are inclusive bin indices: eight bins end at index 7.
    EXPECT_EQ(bare.getUpperBoundID(), (std::vector<UInt4>{7, 7}));  // whole range

    TulvConvDeconv op(&a, CONVOLUTION_BY_FFT);
    TulvConvDeconvPre pre(&a, std::string("Convolution By FFT"));
    EXPECT_EQ(op.getResult().PutSize(), 0u);  // before execute: header only
    EXPECT_THROW(op.setDomain(1, 2.0, 99.0), std::out_of_range);
    // The upper limit 99 lies beyond the data, and the failed setDomain must leave the earlier
    // bound of 8 in place.
    EXPECT_EQ(op.getUpperBound(1), 8.0);  // unchanged
    // getDomain answers a bad index with a domain of no bins, whereas getLowerBound throws for the
    // same index.
    EXPECT_EQ(op.getDomain(7).getNumberOfBin(), 0u);
    EXPECT_THROW(op.getLowerBound(7), std::out_of_range);
    EXPECT_THROW(op.getResultComponents(2), std::out_of_range);
    CaptureStderr();
    op.execute();
    pre.execute();
    GetCapturedStderr();
    ElementContainerArray r = op.getResult(), q = pre.getResult();
    ASSERT_EQ(r.PutSize(), 2u);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(r(1)->Put("Intensity")[i], s[i], 1e-12);
    EXPECT_EQ(q(1)->Put("Intensity"), r(1)->Put("Intensity"));
    EXPECT_EQ(op.chiSq(), 0.0);

    // setParam: add, replace, element changes of absent keys refused.
    CaptureStderr();
    op.setParam("new key", 2.5);
    op.setParam("new key", 3.5);
    // The form with an index changes one element of an existing entry, so an absent key is
    // reported and not created.
    op.setParam("absent", static_cast<UInt4>(3), 1.5);
    op.setParam("funcs", std::string("+-*"));
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(op.getParam().getDouble("new key"), 3.5);
    EXPECT_NE(err.find("no data with key absent"), std::string::npos) << err;
    EXPECT_NE(err.find("fail to craete function list: +-*\n"), std::string::npos) << err;
    // The unreadable function string was reported above, and no entry may be stored under its key.
    EXPECT_FALSE(op.getParam().contain("funcs"));
    op.setParam("funcs", std::vector<std::string>{"g+c", "l"});
    // One row per string: "g+c" and "l" make two.
    EXPECT_EQ(op.getParam().getFuncMatrix("funcs").size(), 2u);
}
