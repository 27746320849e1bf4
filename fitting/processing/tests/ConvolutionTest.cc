/*
 * Checks the complex sequence tool, the GSL transform wrapper and the FFT convolution and
 * deconvolution built on histograms. Small builders make histograms with known axes, and the
 * methods are taken through check, import, evaluation and export in that order. Expected values
 * come from direct cyclic sums or from shifts worked out by hand, so they do not depend on a
 * transform. Much of the checking concerns where the resolution's axis is zero, because that bin
 * decides how far a source is moved. Error and progress texts are captured and compared too, which
 * makes their wording part of what is tested.
 */
#include "fitting/processing/TulvConvolutionByFFT.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <gsl/gsl_complex_math.h>
#include <numeric>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Makes the protected checkSrc overloads public so that a test can call one directly; checkDest is
// still reached through the public methods.
struct Tool : TulvVectorComplexTool {
    using TulvVectorComplexTool::checkSrc;
};

// Builds one more x value than y values, so x holds bin boundaries. Histogram({0, 1, 0}, -1.5) has
// the boundaries -1.5, -0.5, 0.5 and 1.5, which puts x = 0 in the middle bin. A negative dx gives
// a descending axis. The errors are a tenth of |y|, and the LABEL header holds the number of bins
// so that a test can see whether the header survives the export.
ElementContainer Histogram(const std::vector<Double>& y, Double x0 = 0.0, Double dx = 1.0) {
    std::vector<Double> x(y.size() + 1), e(y.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = x0 + dx * static_cast<Double>(i);
    for (std::size_t i = 0; i < y.size(); ++i) e[i] = 0.1 * std::fabs(y[i]);
    ElementContainer ec;
    ec.Add("TOF", x, "microsecond");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", e, "counts");
    ec.SetKeys("TOF", "Intensity", "Error");
    ec.PutHeaderPointer()->Add("LABEL", static_cast<Int4>(y.size()));
    return ec;
}

// Centre and sigma are in units of the index, not of an axis. The values add up to about area as
// long as the peak lies well inside the range and sigma is not much below 1.
std::vector<Double> Gaussian(std::size_t n, Double centre, Double sigma, Double area = 1.0) {
    std::vector<Double> g(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Double d = (static_cast<Double>(i) - centre) / sigma;
        g[i] = area * std::exp(-0.5 * d * d) / (sigma * std::sqrt(2 * M_PI));
    }
    return g;
}

// Plain cyclic convolution with the resolution's element c as zero shift.
std::vector<Double> CyclicConvolution(const std::vector<Double>& s, const std::vector<Double>& r, std::size_t c) {
    const std::size_t n = s.size();
    std::vector<Double> y(n, 0.0);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < r.size(); ++j) {
            // Element c of the resolution moves nothing, elements before it move a source down and
            // those after it move it up.
            const long shift = static_cast<long>(j) - static_cast<long>(c);
            // The remainder of a negative number is negative in C++, hence the added n and the
            // second remainder. With n = 90, k = 2, j = 12 and c = 7 the shift is 5, the
            // difference -3, and the value read is s[87].
            y[k] += r[j] * s[static_cast<std::size_t>(((static_cast<long>(k) - shift) % static_cast<long>(n) + n) % n)];
        }
    return y;
}

// Runs a method over the array in the operations' order; the array returned
// holds every histogram as exported.
ElementContainerArray RunMethod(TulvMultiDataMethod& m, ElementContainerArray& a, TulvParamSet& p, bool* ok = nullptr) {
    // The check and the import both take one domain per histogram, the resolution included.
    std::vector<TulvDomain> domains(a.PutSize());
    // Both streams are captured because the methods write to each. A capture must be ended before
    // the next one of the same stream starts, so a caller must not hold one open around this call.
    CaptureStderr();
    CaptureStdout();
    const bool checked = m.checkParam(a, domains, p);
    // Import and evaluation depend on a passed check. After a refusal they are skipped and the
    // export still runs, so a caller should look at ok before reading the result.
    if (checked) {
        m.toInnerForm(a, domains, p);
        m.eval();
    }
    // Ends the captures and drops the text; a test that compares messages has to run the steps
    // itself.
    GetCapturedStdout();
    GetCapturedStderr();
    if (ok) *ok = checked;
    ElementContainerArray out;
    m.toElementContainerArray(a, out);
    return out;
}

}  // namespace

TEST(VectorComplexTool, InitialisersWriteTheirPartAndKeepTheRest) {
    Tool t;
    gsl_vector_complex* z = gsl_vector_complex_alloc(5);
    // The value 9+9i occurs in none of the sources, so an element that was not written can be told
    // from one that was cleared.
    gsl_vector_complex_set_all(z, gsl_complex_rect(9, 9));
    t.initGslVectorComplex(TulvVectorComplexTool::IMAG, std::vector<Double>{1, 2, 3}, z);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(GSL_REAL(gsl_vector_complex_get(z, i)), 0.0);
        EXPECT_EQ(GSL_IMAG(gsl_vector_complex_get(z, i)), i < 3 ? i + 1.0 : 0.0);
    }
    gsl_vector_complex_set_all(z, gsl_complex_rect(9, 9));
    // The shorter real vector sets the length to 2, so the 5 is not written and element 2 keeps
    // its 9.
    t.initGslVectorComplex(std::vector<Double>{1, 2}, std::vector<Double>{3, 4, 5}, z);
    EXPECT_EQ(GSL_IMAG(gsl_vector_complex_get(z, 1)), 4.0);
    EXPECT_EQ(GSL_REAL(gsl_vector_complex_get(z, 2)), 9.0);  // beyond the pair: kept
    gsl_vector* g = gsl_vector_alloc(2);
    gsl_vector_set(g, 0, 7);
    gsl_vector_set(g, 1, 8);
    t.initGslVectorComplex(TulvVectorComplexTool::REAL, g, z);  // a longer destination is fine
    EXPECT_EQ(GSL_REAL(gsl_vector_complex_get(z, 1)), 8.0);
    // This element still held 9+9i after the pair was written, so a zero here shows that the
    // single-part form cleared the tail again.
    EXPECT_EQ(GSL_REAL(gsl_vector_complex_get(z, 4)), 0.0);

    const Double p[4] = {1, 2, 3, 4};
    std::complex<Double>* a = t.createArrayComplex(TulvVectorComplexTool::REAL, p, 4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[3], std::complex<Double>(4, 0));
    delete[] a;
    std::vector<std::complex<Double> >* v = t.createVectorComplex(std::vector<Double>{1, 2}, std::vector<Double>{5, 6});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ((*v)[1], std::complex<Double>(2, 6));
    // Reads back the second component of the pair put in above, which closes the round trip from
    // real to complex and back.
    std::vector<Double>* im = t.getPartAsVector(TulvVectorComplexTool::IMAG, *v);
    EXPECT_EQ(*im, (std::vector<Double>{5, 6}));
    delete im;
    delete v;
    // A vector pair with a short imaginary part raises; nothing leaks.
    EXPECT_THROW(t.createVectorComplex(std::vector<Double>{1, 2, 3}, std::vector<Double>{1}), std::out_of_range);
    // The same rule for the creator that allocates through GSL, whose memory is obtained in
    // another way.
    EXPECT_THROW(t.createGslVectorComplex(std::vector<Double>{1, 2, 3}, std::vector<Double>{1}), std::out_of_range);
    gsl_vector_free(g);
    gsl_vector_complex_free(z);
}

// Each case names one bad call and the texts it must produce. The strings are compared letter for
// letter, so they have to follow the messages exactly as the tool spells them.
TEST(VectorComplexTool, BadArgumentsWriteTwoLinesAndChangeNothing) {
    Tool t;
    const std::string pre = "Error: TulvVectorComplexTool::";
    struct Case {
        const char* name;
        std::function<bool()> call;  // true when the result is null or the destination untouched
        // The first text must stand directly after the common prefix, at the very start of the
        // output; the second may stand anywhere in it.
        std::string first, second;
    };
    std::vector<std::complex<Double> > none;
    // Holds 5+5i so that a write to the destination would show.
    std::complex<Double> keep[2] = {{5, 5}, {5, 5}};
    const Double two[2] = {1, 2};
    gsl_vector* g3 = gsl_vector_calloc(3);
    gsl_vector* g4 = gsl_vector_calloc(4);
    std::vector<Case> cases = {
        {"array creator, null source", [&] { return t.createArrayComplex(TulvVectorComplexTool::REAL, nullptr, 4) == nullptr; },
         "checkSrc(const Double*, UInt4): TulvVectorComplexTool: ", "invalid argument: the pointer to the source is NULL\n"},
        {"gsl creator, empty vector",
         [&] { return t.createGslVectorComplex(TulvVectorComplexTool::REAL, std::vector<Double>()) == nullptr; },
         "checkSrc(const std::vector<Double>&)", "invalid argument: the source is empty\n"},
        {"pair of gsl sizes 3 and 4", [&] { return t.createArrayComplex(g3, g4) == nullptr; },
         "checkSrc(const gsl_vector*, const gsl_vector*)",
         "invalid argument: the the sies of the real part is not eqal to the size of the imagenary part.\n"},
        {"array pair, null imaginary",
         [&] {
             // The real part is valid here, so the test also shows that it is not written before
             // the missing imaginary part is noticed.
             t.initArrayComplex(two, nullptr, 2, keep);
             return keep[0] == std::complex<Double>(5, 5);
         },
         "checkSrc(const Double*, const Double*)", "invalid argument: the pointer to the imagenary part is NULL.\n"},
        {"vector destination of capacity 0",
         [&] {
             std::vector<std::complex<Double> > d;
             t.initVectorComplex(TulvVectorComplexTool::REAL, std::vector<Double>{1}, d);
             return d.empty();
         },
         "checkDest(gsl_vector_complex*, const UInt4)", "invalid argument: the capacity to the destination is equal to 0.\n"},
        {"imaginary part of an empty complex vector",
         [&] { return t.getPartAsVector(TulvVectorComplexTool::IMAG, none) == nullptr; },
         "checkSrc(const std::vector< std::complex<Double> >&)", "invalid gaument: the souce is empty.\n"},
    };
    // The endings of the operations' lines, matched to the cases by position: a case added or
    // moved above needs the same change here.
    const char* seconds[] = {"invalid source\n", "invalid surce\n", "invalid source\n", "invalid source\n",
                             "invalid destination\n", "invalid source\n"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CaptureStderr();
        EXPECT_TRUE(cases[i].call()) << cases[i].name;
        const std::string err = GetCapturedStderr();
        // Position 0 means that nothing is written ahead of the check's own line.
        EXPECT_EQ(err.find(pre + cases[i].first), 0u) << cases[i].name << "\n" << err;
        EXPECT_NE(err.find(cases[i].second), std::string::npos) << cases[i].name << "\n" << err;
        const std::size_t firstEnd = err.find('\n');
        ASSERT_NE(firstEnd, std::string::npos);
        const std::string second = err.substr(firstEnd + 1);
        // Compares just the tail of what follows the first newline; the text in front of the
        // ending is left open.
        EXPECT_EQ(second.substr(second.size() - std::string(seconds[i]).size()), seconds[i]) << cases[i].name;
    }
    // Two vectors of sizes 3 and 4 pass: the fourth imaginary value is ignored.
    EXPECT_TRUE(t.checkSrc(std::vector<Double>{1, 2, 3}, std::vector<Double>{1, 2, 3, 4}));
    gsl_vector_free(g3);
    gsl_vector_free(g4);
}

TEST(GslFFTComplex, TablesOnlyForOtherLengthsAndExactInverse) {
    // 1000 is not a power of two, so this length needs the tables that are set up for it.
    TulvGslFFTComplex f(1000);
    gsl_vector_complex* z = gsl_vector_complex_calloc(1000);
    for (std::size_t i = 0; i < 1000; ++i) gsl_vector_complex_set(z, i, gsl_complex_rect(std::sin(0.1 * i), 0));
    gsl_vector_complex* w = gsl_vector_complex_alloc(1000);
    // The transforms overwrite their argument, so the source values are copied for the comparison.
    gsl_vector_complex_memcpy(w, z);
    EXPECT_EQ(f.forward(z), 0);
    // The inverse includes the division by the length. Without it the values would come back 1000
    // times too large.
    EXPECT_EQ(f.inverse(z), 0);
    for (std::size_t i = 0; i < 1000; ++i)
        EXPECT_NEAR(GSL_REAL(gsl_vector_complex_get(z, i)), GSL_REAL(gsl_vector_complex_get(w, i)), 1e-12);
    // Tables for 1000 do not serve 999: refused, vector unchanged.
    gsl_vector_complex* odd = gsl_vector_complex_calloc(999);
    // A single 1 makes both outcomes easy to see: it must still be there after the refusal, and
    // its transform is known exactly.
    gsl_vector_complex_set(odd, 3, gsl_complex_rect(1, 0));
    EXPECT_NE(f.forward(odd), 0);
    EXPECT_EQ(GSL_REAL(gsl_vector_complex_get(odd, 3)), 1.0);
    // A new length replaces the tables, after which the vector refused before is accepted.
    f.setDataLength(999);
    EXPECT_EQ(f.getDataLength(), 999u);
    EXPECT_EQ(f.forward(odd), 0);
    // A 1 at index 3 transforms to exp(-2 pi i 3k / 999), which is 1 at k = 0.
    EXPECT_NEAR(GSL_REAL(gsl_vector_complex_get(odd, 0)), std::cos(0.0), 1e-12);
    // Powers of two need no tables whatever the object's length.
    TulvGslFFTComplex none(0);
    gsl_vector_complex* p2 = gsl_vector_complex_calloc(8);
    gsl_vector_complex_set(p2, 0, gsl_complex_rect(1, 0));
    // A 1 at index 0 transforms to 1 in all eight elements, element 5 among them.
    EXPECT_EQ(none.forward(p2), 0);
    EXPECT_EQ(GSL_REAL(gsl_vector_complex_get(p2, 5)), 1.0);
    // Unlike inverse, backward does not divide by the length: the eight ones add up to 8 at index
    // 0.
    EXPECT_EQ(none.backward(p2), 0);
    EXPECT_EQ(GSL_REAL(gsl_vector_complex_get(p2, 0)), 8.0);
    gsl_vector_complex_free(p2);
    gsl_vector_complex_free(odd);
    gsl_vector_complex_free(w);
    gsl_vector_complex_free(z);
}

TEST(ConvolutionByFFT, DeltaAtZeroKeepsSourcesForEvenAndOddLengths) {
    // A power of two, an odd length and an even length that is no power of two, so that transforms
    // with and without tables are covered, as is the rounding down of n / 2.
    for (std::size_t n : {64u, 63u, 100u}) {
        ElementContainerArray a;
        std::vector<Double> delta(n, 0.0);
        delta[n / 2] = 1.0;
        // For n = 63 the division gives 31, the axis starts at -31 and bin 31 begins exactly at 0.
        a.Add(Histogram(delta, -static_cast<Double>(n / 2)));  // bin n/2 holds x = 0
        // The peak is off the middle and, for these lengths, off the integers, so a mirrored or
        // shifted result would differ from the source.
        const std::vector<Double> s = Gaussian(n, n / 3.0, 2.5, 100.0);
        a.Add(Histogram(s));
        TulvConvolutionByFFT m;
        // The default takes histogram 0 as the resolution, which is why the delta is added first.
        TulvParamSet p = m.setDefaultParam(a);
        bool ok = false;
        ElementContainerArray out = RunMethod(m, a, p, &ok);
        ASSERT_TRUE(ok) << n;
        ASSERT_EQ(out.PutSize(), 2u);
        const std::vector<Double> y = out(1)->PutY();
        ASSERT_EQ(y.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(y[i], s[i], 1e-9) << n << " " << i;
        // Compared exactly, without a tolerance: the resolution must not come back through a
        // transform.
        EXPECT_EQ(out(0)->PutY(), delta);  // the resolution as imported
        EXPECT_EQ(out(1)->PutXKey(), "TOF");
        EXPECT_EQ(out(1)->PutUnit("Intensity"), "counts");
        EXPECT_EQ(out(1)->PutHeaderPointer()->PutInt4("LABEL"), static_cast<Int4>(n));
    }
}

TEST(ConvolutionByFFT, MatchesThePlainCyclicSumAndItsSumRule) {
    const std::size_t n = 90;
    ElementContainerArray a;
    std::vector<Double> s(n, 0.0);
    s[10] = 5;
    s[40] = 2;
    // The resolution reaches 7 bins to either side, so the contribution of this line runs past bin
    // 89 and goes on in bins 0 to 2.
    s[85] = 1;  // wraps around
    a.Add(Histogram(s));
    const std::vector<Double> res = Gaussian(15, 7.0, 1.5);  // shorter: padded with zeros
    a.Add(Histogram(res, -7.5));                            // centre on x = 0
    TulvConvolutionByFFT m;
    TulvParamSet p = m.setDefaultParam(a);
    // The source was added first this time, so the resolution's index has to be set. The export
    // keeps the order of the input, which makes out(0) the result.
    p.replace("res index", static_cast<UInt4>(1));
    ElementContainerArray out = RunMethod(m, a, p);
    ASSERT_EQ(out.PutSize(), 2u);
    // Its element 7, the bin of x = 0, is the zero shift, whatever the padding.
    const std::vector<Double> expected = CyclicConvolution(s, res, 7);
    const std::vector<Double> y = out(0)->PutY(), e = out(0)->PutE();
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(y[i], expected[i], 1e-9) << i;
    // The sum of a cyclic convolution is the product of the two sums. Here that is 8 times a
    // resolution sum close to 1, and nothing may be lost at the edges or in the padding.
    EXPECT_NEAR(std::accumulate(y.begin(), y.end(), 0.0),
                std::accumulate(s.begin(), s.end(), 0.0) * std::accumulate(res.begin(), res.end(), 0.0), 1e-9);
    for (Double v : e) EXPECT_GE(v, 0.0);
    EXPECT_EQ(out(1)->PutY(), res);  // resolution exported as given
}

TEST(DeconvolutionByFFT, UndoesAConvolutionAndPrintsItsCounts) {
    const std::size_t n = 128;
    const std::vector<Double> truth = Gaussian(n, 50.0, 6.0, 1000.0);
    const std::vector<Double> res = Gaussian(n, 64.0, 1.0);
    ElementContainerArray a;
    // The axis starts at -64, so bin 64 begins at 0 and is the zero shift. It has to agree with
    // the n / 2 passed to the direct sum in the next line.
    a.Add(Histogram(res, -64.0));
    a.Add(Histogram(CyclicConvolution(truth, res, n / 2)));
    TulvDeconvolutionByFFT m;
    TulvParamSet p = m.setDefaultParam(a);
    std::vector<TulvDomain> domains(2);
    // The steps are run by hand here because RunMethod throws away the output that is compared
    // below.
    CaptureStdout();
    CaptureStderr();
    ASSERT_TRUE(m.checkParam(a, domains, p));
    m.toInnerForm(a, domains, p);
    m.eval();
    const std::string err = GetCapturedStderr();
    // The whole stream is compared, so a count printed twice would fail. There is one x more than
    // y because x holds boundaries.
    EXPECT_EQ(GetCapturedStdout(), "\nNumOfY=128\nNumOfX=129\n");
    EXPECT_EQ(err, "data size: 128, data index: 0\n\n");
    ElementContainer back;
    m.toElementContainer(a, 1, back);
    const std::vector<Double> y = back.PutY();
    // The tolerance is a millionth of the area. For a sigma of 1 the resolution's transform falls
    // to about exp(-pi^2 / 2) = 0.007 at the highest frequency, so undoing it enlarges rounding
    // errors more than a hundredfold.
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(y[i], truth[i], 1e-6 * 1000) << i;
    // Far from the peak the truth is practically 0, where rounding alone could give values just
    // below it; the export must not show any.
    for (Double v : y) EXPECT_GE(v, 0.0);
}

TEST(ConvolutionBase, ChecksGroupsAndExportBeforeEval) {
    TulvConvolutionByFFT m;
    // Three domains fit the largest arrays used below, and the same vector serves all the checks.
    std::vector<TulvDomain> d(3);
    ElementContainerArray one;
    one.Add(Histogram({1, 2}));
    TulvParamSet p = m.setDefaultParam(one);
    EXPECT_EQ(p.getInt4("convolution type"), 1);
    EXPECT_EQ(p.getUInt4("res index"), 0u);
    EXPECT_EQ(p.getDouble("width threshold"), 1e-9);
    CaptureStderr();
    // A lone histogram is taken as the resolution, which leaves no source.
    EXPECT_FALSE(m.checkParam(one, d, p));
    EXPECT_NE(GetCapturedStderr().find("too few source data\n"), std::string::npos);

    ElementContainerArray a;
    a.Add(Histogram({0, 1, 0}));
    a.Add(Histogram(std::vector<Double>(100, 1.0)));
    a.Add(Histogram(std::vector<Double>(128, 1.0), 5.0, -1.0));  // descending, constant step
    // The valid indices are 0 to 2. An index past the end is reported with the same text as a
    // missing source.
    p.replace("res index", static_cast<UInt4>(3));
    CaptureStderr();
    EXPECT_FALSE(m.checkParam(a, d, p));
    EXPECT_NE(GetCapturedStderr().find("too few source data\n"), std::string::npos);
    p.replace("res index", static_cast<UInt4>(0));
    // This type draws a warning but does not fail the check, so the steps below go on with it.
    p.replace("convolution type", static_cast<Int4>(0));
    CaptureStderr();
    EXPECT_TRUE(m.checkParam(a, d, p));
    EXPECT_NE(GetCapturedStderr().find("Warning: TulvConvolutionBase::checkParam"), std::string::npos);
    // One value has no neighbour to differ from, so it passes as constant. In the next line the
    // steps are 1 and 1.5, which is far beyond the threshold.
    EXPECT_TRUE(m.checkBinWidth({3.0}, 1e-9));
    EXPECT_FALSE(m.checkBinWidth({0, 1, 2.5}, 1e-9));

    // Before eval: x of each source, empty y and e.
    m.toInnerForm(a, d, p);
    ElementContainer first;
    CaptureStdout();
    m.toElementContainer(a, 1, first);
    GetCapturedStdout();
    // The 100 bins of histogram 1 have 101 boundaries, and these are available as soon as the data
    // are imported.
    EXPECT_EQ(first.Put("TOF").size(), 101u);
    EXPECT_TRUE(first.Put("Intensity").empty());
    EXPECT_THROW(
        {
            ElementContainer none;
            m.toElementContainer(a, 7, none);
        },
        std::out_of_range);
    CaptureStderr();
    // Sources of different lengths are handled by size, and 100 must be reported ahead of 128.
    m.eval();
    const std::string groups = GetCapturedStderr();
    EXPECT_LT(groups.find("data size: 100"), groups.find("data size: 128"));

    // Uneven bins and a resolution too long for a source are refused, every
    // histogram reported.
    ElementContainerArray bad;
    ElementContainer uneven = Histogram({1, 1, 1});
    // Adds a second axis with the steps 1, 2 and 1; SetKeys then makes it the x axis in place of
    // the even one.
    uneven.Add("TOF2", std::vector<Double>{0, 1, 3, 4});
    uneven.SetKeys("TOF2", "Intensity", "Error");
    // Even without its two trailing zeros this resolution has five values, more than the three and
    // four of the sources.
    bad.Add(Histogram({1, 2, 3, 4, 5, 0, 0}));
    bad.Add(uneven);
    bad.Add(Histogram({1, 2, 3, 4}));
    TulvParamSet q = m.setDefaultParam(bad);
    CaptureStderr();
    // Histogram 1 is wrong in two ways and histogram 2 in one. All three messages must appear, so
    // the check may not stop at the first finding. The numbers in the texts are positions in the
    // array, counted from 0.
    EXPECT_FALSE(m.checkParam(bad, d, q));
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("the width of bins of the 1-th. data are not constant.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("the resolution data are longer than the 1-th. data.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("the resolution data are longer than the 2-th. data.\n"), std::string::npos) << err;
}

// The zero shift is the resolution's bin that holds x = 0 on its own axis:
// a single 1 at index j moves every source by j - zero bins.
TEST(ConvolutionByFFT, ZeroShiftIsWhereTheResolutionAxisIsZero) {
    struct Case {
        const char* name;
        std::vector<Double> x;  // the resolution's axis (5 values)
        std::size_t one;        // index of its single 1
        // May lie outside the data. An axis starting at 2 with step 1 would reach 0 two bins
        // before its first, hence -2; a 1 at index 0 then moves the source by 0 - (-2) = 2 bins.
        long zero;              // index of its bin at x = 0
    } cases[] = {
        {"0 inside a bin", {-3.3, -2.3, -1.3, -0.3, 0.7, 1.7}, 3, 3},
        {"0 on a boundary: the bin after it", {-3, -2, -1, 0, 1, 2}, 4, 3},
        {"points, one per value", {-3, -2, -1, 0, 1}, 1, 3},
        {"axis beyond 0", {2, 3, 4, 5, 6, 7}, 0, -2},
        {"descending", {3, 2, 1, 0, -1, -2}, 2, 3},
        {"short resolution, long source", {-0.5, 0.5, 1.5, 2.5, 3.5, 4.5}, 0, 0},
    };
    const std::size_t n = 12;
    std::vector<Double> s(n);
    // Gives 1, 3, 5, 2, 4 over and over. As 12 is not a multiple of 5, no cyclic shift other than
    // 0 maps the source onto itself, so a wrong shift cannot pass unnoticed.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<Double>((7 * i) % 5) + 1.0;
    for (const Case& k : cases) {
        std::vector<Double> r(5, 0.0), e(5, 0.0);
        r[k.one] = 1.0;
        ElementContainer res;
        res.Add("TOF", k.x, "meV");
        res.Add("Intensity", r, "counts");
        res.Add("Error", e, "counts");
        res.SetKeys("TOF", "Intensity", "Error");
        ElementContainerArray a;
        a.Add(res);
        // The source runs the same way as the resolution and has the same width of 1, so a shift
        // in bins means the same on both axes.
        a.Add(Histogram(s, 0.0, k.x[1] > k.x[0] ? 1.0 : -1.0));
        TulvConvolutionByFFT m;
        TulvParamSet p = m.setDefaultParam(a);
        bool ok = false;
        ElementContainerArray out = RunMethod(m, a, p, &ok);
        ASSERT_TRUE(ok) << k.name;
        const std::vector<Double> y = out(1)->PutY();
        ASSERT_EQ(y.size(), n) << k.name;
        const long shift = static_cast<long>(k.one) - k.zero;
        for (std::size_t i = 0; i < n; ++i) {
            // Finds the source bin that ends up in bin i, wrapped into 0 to 11: with a shift of 2,
            // bin 0 takes its value from -2 + 12 = 10.
            const long from = ((static_cast<long>(i) - shift) % static_cast<long>(n) + static_cast<long>(n)) %
                              static_cast<long>(n);
            EXPECT_NEAR(y[i], s[static_cast<std::size_t>(from)], 1e-12) << k.name << " " << i;
        }
    }
}

// Sources binned at another width than the resolution are refused with both
// widths named; rounding is not a difference.
TEST(ConvolutionBase, RefusesSourcesOfAnotherBinWidth) {
    // On the axis from -0.75 with width 0.5 the middle bin covers -0.25 to 0.25, so this
    // resolution is centred on 0.
    const std::vector<Double> r{0.25, 0.5, 0.25};
    struct Case {
        const char* name;
        Double width;
        bool accepted;
    } cases[] = {
        {"equal", 0.5, true},
        {"equal but for rounding", 0.5 * (1 + 1e-13), true},
        {"narrower", 0.25, false},
        {"wider", 1.0, false},
    };
    for (const Case& k : cases) {
        ElementContainerArray a;
        a.Add(Histogram(r, -0.75, 0.5));
        a.Add(Histogram(std::vector<Double>(16, 1.0), -4.0, k.width));
        TulvConvolutionByFFT m;
        TulvParamSet p = m.setDefaultParam(a);
        std::vector<TulvDomain> d(2);
        CaptureStderr();
        EXPECT_EQ(m.checkParam(a, d, p), k.accepted) << k.name;
        const std::string err = GetCapturedStderr();
        if (k.accepted) {
            // An accepted pair must produce no text at all, not even a warning.
            EXPECT_EQ(err, "") << k.name;
        } else {
            char text[160];
            // The width is formatted with 15 significant digits, so 0.25 appears as 0.25 and 1.0
            // as 1.
            std::snprintf(text, sizeof text,
                          "the width of bins of the 1-th. data (%.15g) is not equal to that of the resolution (0.5).\n",
                          k.width);
            EXPECT_NE(err.find(text), std::string::npos) << k.name << "\n" << err;
            EXPECT_EQ(err.find("Error: TulvConvolutionBase::checkParam("), 0u) << k.name << "\n" << err;
        }
    }
}

namespace {

// A histogram on the given bin boundaries (ascending or descending).
ElementContainer OnAxis(const std::vector<Double>& x, const std::vector<Double>& y) {
    ElementContainer ec;
    ec.Add("TOF", x, "meV");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", std::vector<Double>(y.size(), 0.0), "counts");
    ec.SetKeys("TOF", "Intensity", "Error");
    return ec;
}

// Gives bins + 1 boundaries: Axis(2.5, -1.0, 3) is 2.5, 1.5, 0.5, -0.5, with bin centres 2, 1 and
// 0. Multiplying by i instead of adding up steps keeps rounding errors from growing along the
// axis.
std::vector<Double> Axis(Double first, Double step, std::size_t bins) {
    std::vector<Double> x(bins + 1);
    for (std::size_t i = 0; i <= bins; ++i) x[i] = first + step * static_cast<Double>(i);
    return x;
}

}  // namespace

// The sum runs over x, not over indices: result(x) = sum res(d) src(x - d),
// whichever way each axis runs. A resolution of 1 at d = 0 and 0.5 at
// d = -1 puts a line at 0.5 to 0.5 (weight 1) and -0.5 (weight 0.5).
TEST(ConvolutionByFFT, AxesRunningOppositeWaysAreNotMirrored) {
    struct Case {
        const char* name;
        bool resAscends, srcAscends;
    } cases[] = {
        {"both ascend", true, true},
        {"both descend", false, false},
        {"resolution descends", false, true},
        {"source descends", true, false},
    };
    const std::size_t n = 8;
    for (const Case& k : cases) {
        // Resolution bins centred on 0 and -1 (its value at each centre).
        const std::vector<Double> rx = k.resAscends ? Axis(-1.5, 1.0, 2) : Axis(0.5, -1.0, 2);
        // The values are swapped together with the axis, so both variants describe the same
        // function of x: 1 at 0 and 0.5 at -1.
        const std::vector<Double> ry = k.resAscends ? std::vector<Double>{0.5, 1.0} : std::vector<Double>{1.0, 0.5};
        // Source bins of 1 over [-4, 4]; the line sits in the bin centred on 0.5.
        const std::vector<Double> sx = k.srcAscends ? Axis(-4.0, 1.0, n) : Axis(4.0, -1.0, n);
        std::vector<Double> sy(n, 0.0);
        auto centre = [&](std::size_t i) { return 0.5 * (sx[i] + sx[i + 1]); };
        // Finds a bin by its centre, whichever way the axis runs: 0.5 is bin 4 when ascending and
        // bin 3 when descending. It returns n, which is past the end, if no centre matches, so ask
        // just for centres that exist.
        auto bin = [&](Double c) {
            for (std::size_t i = 0; i < n; ++i)
                if (std::fabs(centre(i) - c) < 1e-9) return i;
            return n;
        };
        sy[bin(0.5)] = 3.0;
        ElementContainerArray a;
        a.Add(OnAxis(rx, ry));
        a.Add(OnAxis(sx, sy));
        TulvConvolutionByFFT m;
        TulvParamSet p = m.setDefaultParam(a);
        bool ok = false;
        ElementContainerArray out = RunMethod(m, a, p, &ok);
        ASSERT_TRUE(ok) << k.name;
        std::vector<Double> expected(n, 0.0);
        expected[bin(0.5)] = 3.0;
        // The line of 3 times the weight 0.5, one unit below it in x. If an axis were read
        // backwards, this value would turn up at 1.5 instead.
        expected[bin(-0.5)] = 1.5;
        const std::vector<Double> y = out(1)->PutY();
        ASSERT_EQ(y.size(), n) << k.name;
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(y[i], expected[i], 1e-12) << k.name << " at x " << centre(i);
    }
}

// The deconvolution reads the resolution the same way: it undoes a
// convolution whose source axis runs against the resolution's.
TEST(DeconvolutionByFFT, UndoesAConvolutionAcrossOppositeAxes) {
    const std::size_t n = 64;
    const std::vector<Double> truth = Gaussian(n, 30.0, 4.0, 500.0);
    // An asymmetric resolution: 0.6 at d = 0, 0.3 at d = +1, 0.1 at d = +2
    // (in x), held on a descending axis.
    const std::vector<Double> rx = Axis(2.5, -1.0, 3);  // centres 2, 1, 0
    // Given in the order of the descending centres, so the weight for d = 0 comes last. As 0.6
    // exceeds 0.3 + 0.1, the transform of this resolution cannot vanish, and the convolution can
    // be undone.
    const std::vector<Double> ry{0.1, 0.3, 0.6};
    std::vector<Double> blurred(n, 0.0);
    // The source axis ascends in steps of 1, so a distance d in x is d bins upwards, and what
    // passes bin 63 goes on at bin 0. The weights add up to 1, which keeps the total of the truth.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t d = 0; d < 3; ++d)
            blurred[(i + d) % n] += truth[i] * (d == 0 ? 0.6 : d == 1 ? 0.3 : 0.1);
    ElementContainerArray a;
    a.Add(OnAxis(rx, ry));
    a.Add(OnAxis(Axis(0.0, 1.0, n), blurred));
    TulvDeconvolutionByFFT m;
    TulvParamSet p = m.setDefaultParam(a);
    bool ok = false;
    ElementContainerArray out = RunMethod(m, a, p, &ok);
    ASSERT_TRUE(ok);
    const std::vector<Double> y = out(1)->PutY();
    ASSERT_EQ(y.size(), n);
    // The tolerance is again a millionth of the area. Since the weights are asymmetric, a mirrored
    // resolution would give a clearly different curve.
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(y[i], truth[i], 1e-6 * 500) << i;
}

// No resolution histogram is refused, and the one imported before is kept.
TEST(ConvolutionBase, ImportResRefusesNoHistogram) {
    TulvConvolutionByFFT conv;
    TulvDeconvolutionByFFT deconv;
    TulvDomain d;
    // The boundaries run from -1.5 to 1.5 in steps of 1, so the bin holding x = 0 is the middle
    // one, index 1.
    ElementContainer res = Histogram({0, 1, 0}, -1.5);
    // Both classes are used through their base, so the rule is tested for each of them.
    for (TulvConvolutionBase* m : std::vector<TulvConvolutionBase*>{&conv, &deconv}) {
        m->importRes(&res, d);
        // Taken after a successful import, as the value that must outlast the failing call. The
        // null pointer therefore has to be refused before any state is changed.
        const long zero = m->zeroShiftIndex();
        EXPECT_THROW(m->importRes(nullptr, d), std::invalid_argument);
        EXPECT_EQ(zero, m->zeroShiftIndex());
    }
}
