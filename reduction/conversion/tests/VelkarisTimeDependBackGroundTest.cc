/*
 * Exercises the time-dependent background correction of the event converter, from the
 * placement-code and rate kernels up to whole fills and list files. A fake decoder supplies a
 * background record per pixel, and the fixture allocates a rate list with one vector per worker. A
 * measured correction takes its rate from the histogram itself and stores it in the worker's
 * vector; the merge sums the vectors into the rates that a list correction subtracts. The tests
 * that correct by a list therefore fill the vectors, merge, and then correct. Diagnostics are
 * checked through captured output.
 */
#include "reduction/conversion/tests/ConversionTestSupport.hh"
#include "reduction/conversion/VelkarisTimeDependBackGroundTools.hh"

#include <cmath>
#include <omp.h>

using namespace velkaris_conversion_test;

namespace {

// The test decoder with a background record per pixel and a wiring bound.
class BgDecoder : public TestDecoder {
public:
    // A record is {placement code, region start, region end}, the times in the unit of the bin
    // edges.
    std::map<UInt4, std::vector<Double> > regions;
    UInt4 maxPixelId = 20;
    // NULL stands for a pixel without a region. Otherwise the pointer leads into the map, which
    // keeps ownership; map entries stay in place when others are added, so it holds until that
    // entry is erased.
    std::vector<Double>* PutTimeDependBackGroundInfo(UInt4 pixelId) override {
        std::map<UInt4, std::vector<Double> >::iterator it = regions.find(pixelId);
        return it == regions.end() ? NULL : &it->second;
    }
    // The highest pixel id an XML list may name: with 20, id 20 extends the list and id 21 is
    // refused.
    UInt4 PutMaxOfPixelId() { return maxPixelId; }
};

typedef VelkarisEventDataConverterTemplate<BgDecoder, TestCases> BgConverter;

// Gives one edge more than there are bins: 0 to 300 in steps of 10 yields 31 edges. The 1e-9 keeps
// the last edge when the repeated sum rounds slightly above `to`. The step must be positive or the
// loop does not end.
std::vector<Double> Edges(Double from, Double to, Double step) {
    std::vector<Double> e;
    for (Double x = from; x <= to + 1e-9; x += step) e.push_back(x);
    return e;
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

class BackGroundTest : public TempDirTest {
protected:
    // The tests assert on printed text, some on its absence, so the log and debug variables get
    // the same setting before each test, whatever the shell had.
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set("VELKARIS_LOG_QUIET", NULL);
        env.Set("VELKARIS_MULTH", NULL);
        env.Set("VELKARIS_DEBUG_MODE", NULL);
    }
    // Pixels 10..13 with the default bins, the list made for two workers.
    void Allocate(BgConverter& c, UInt4 threads = 2) {
        // The settings go in before SetHistAllocation makes the list. The tests build on its
        // result: one vector per worker with 14 entries, indexed by pixel id from 0 to 13.
        c._EventDecoder->_EventSize = 8;
        c.SetEventParams("XUR", "");
        c._CaseDecoder->_NumOfCases = 1;
        Captured([&] { c.SetHistAllocation(threads); });
    }
    EnvGuard env;
};

// The measured correction of one histogram: placement codes, counts and
// errors, against values worked out by hand.
TEST_F(BackGroundTest, MeasuredCorrectionSubtractsTheRegionRate) {
    const std::vector<Double> e10 = Edges(0, 300, 10);  // 30 bins of 10 us
    struct Case {
        const char* name;
        // One edge more than values; bg is {code, region start, region end}.
        std::vector<Double> edges, values, bg;
        // True when the values are counts. False when they are errors, which are squared, reduced
        // by the background counts and turned back by a square root.
        bool intensity;
        // Counts in the region over its width: ten bins of 5 make 50 counts over 100 us, so 0.5.
        // The errors give the same rate, since each sqrt(5) squares to 5.
        Double rate;
        // Holds just the bins that are kept. In the "before" case 4 counts in 0-10 give 0.4 per
        // us, code 1 drops two leading bins, and 7 and 9 lose 0.4 * 10 = 4 each, leaving 3 and 5.
        std::vector<Double> expect;
    } cases[] = {
        {"inside, flat counts vanish", e10, std::vector<Double>(30, 5.0), {5, 100, 200}, true, 0.5,
         std::vector<Double>(30, 0.0)},
        {"inside, errors of flat counts vanish", e10, std::vector<Double>(30, std::sqrt(5.0)), {5, 100, 200}, false,
         0.5, std::vector<Double>(30, 0.0)},
        {"before: the two leading bins go", {0, 10, 20, 30, 40}, {4, 0, 7, 9}, {1, 0, 10}, true, 0.4, {3, 5}},
        {"after: the two trailing bins go", {0, 10, 20, 30, 40}, {7, 9, 0, 2}, {2, 30, 40}, true, 0.2, {5, 7}},
        {"over the first edge: one bin goes", {0, 10, 20, 30}, {2, 6, 8}, {3, 0, 10}, true, 0.2, {4, 6}},
        {"over the last edge: one bin goes", {0, 10, 20, 30}, {6, 8, 1}, {4, 20, 30}, true, 0.1, {5, 7}},
        {"error 3 under 12 background counts", {0, 10, 20}, {3, std::sqrt(12.0)}, {5, 10, 20}, false, 1.2,
         {std::sqrt(3.0), 0.0}},
        {"a masked error keeps its mark", {0, 10, 20}, {-3, std::sqrt(12.0)}, {5, 10, 20}, false, 1.2,
         {-std::sqrt(3.0), 0.0}},
        {"code 2.95 reads as 3", {0, 10, 20, 30}, {2, 6, 8}, {2.95, 0, 10}, true, 0.2, {4, 6}},
    };
    // For the errors under a larger background, 3 squared is 9, less 12 is -3, and the root is
    // taken of the magnitude, hence sqrt(3). A negative input error marks a masked bin, and its
    // sign is carried over to the result.
    for (Case& c : cases) {
        BgConverter conv;
        std::vector<Double> ret;
        Double rate = 0;
        const std::string out =
            Captured([&] { rate = conv.TimeDependBackGroundCorrection(c.intensity, &c.edges, &c.values, &c.bg, &ret); });
        EXPECT_NEAR(rate, c.rate, 1e-12) << c.name;
        // Must stop the test on a mismatch, because the loop below indexes c.expect by the length
        // of ret.
        ASSERT_EQ(ret.size(), c.expect.size()) << c.name;
        // A square root of a rounding error is about 1e-8.
        for (size_t i = 0; i < ret.size(); ++i) EXPECT_NEAR(ret[i], c.expect[i], 1e-6) << c.name << " bin " << i;
        EXPECT_EQ(out, "") << c.name;
    }
}

TEST_F(BackGroundTest, UnknownCodesAndNarrowRegionsAreReported) {
    BgConverter conv;
    std::vector<Double> edges = {0, 10, 20, 30}, values = {4, 6, 8}, ret;
    // Code 7 is unknown, yet the subtraction still runs with no bin dropped: 4 counts in 0-10 give
    // 0.4 per us, and 4, 6 and 8 lose 4 each, leaving 0, 2 and 4.
    std::vector<Double> bg = {7, 0, 10};
    std::string out = Captured([&] { conv.TimeDependBackGroundCorrection(true, &edges, &values, &bg, &ret); });
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> TimeDependBackGroundCorrection > "
                         "Substruction is failed. "))
        << out;
    EXPECT_EQ(ret, (std::vector<Double>{0, 2, 4}));

    // No bin starts in [12, 18): no NaN, the values stay, one warning.
    bg = {5, 12, 18};
    ret.clear();
    // Starts at a value the call cannot leave by accident, so the 0.0 checked below has to come
    // from the return value.
    Double rate = -1;
    out = Captured([&] { rate = conv.TimeDependBackGroundCorrection(true, &edges, &values, &bg, &ret); });
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(ret, values);
    EXPECT_TRUE(Has(out, "Warning : VelkarisEventDataConverterTemplate >> TimeDependBackGroundCorrection > no bin "
                         "starts in the background region 12.000000-18.000000"))
        << out;
    // The errors' call follows the counts' silently.
    out = Captured([&] { conv.TimeDependBackGroundCorrection(false, &edges, &values, &bg, &ret); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(ret, values);

    // Sizes that do not fit: an error, ret untouched.
    std::vector<Double> shortBg = {5, 0};
    // The 42 is a marker: if the call cleared or filled ret before checking the sizes, it would be
    // gone.
    ret = {42};
    out = Captured([&] { rate = conv.TimeDependBackGroundCorrection(true, &edges, &values, &shortBg, &ret); });
    EXPECT_TRUE(Has(out, "ERROR : ")) << out;
    EXPECT_EQ(ret, std::vector<Double>{42});
    // Three values need four edges; with three the last bin has no upper edge and so no width.
    std::vector<Double> fewEdges = {0, 10, 20};
    out = Captured([&] { conv.TimeDependBackGroundCorrection(true, &fewEdges, &values, &bg, &ret); });
    EXPECT_TRUE(Has(out, "ERROR : ")) << out;
}

TEST_F(BackGroundTest, NarrowRegionWarningsAreCappedPerFill) {
    BgConverter conv;
    // The bins start at 0 and 10, neither inside 12-18, so each call below takes the narrow-region
    // path.
    std::vector<Double> edges = {0, 10, 20}, values = {1, 1}, ret, bg = {5, 12, 18};
    const std::string out = Captured([&] {
        for (int i = 0; i < 150; ++i) conv.TimeDependBackGroundCorrection(true, &edges, &values, &bg, &ret);
    });
    size_t warnings = 0;
    for (const std::string& l : Lines(out)) warnings += Has(l, "Warning : ");
    // 150 calls leave 101 warning lines, so the count stops growing soon after 100 and the output
    // says that further ones are withheld.
    EXPECT_EQ(warnings, 101u);
    EXPECT_TRUE(Has(out, "not reported until the next fill"));
    // The merge marks the start of a new fill and resets the warning count, so the same call is
    // reported again.
    conv.MergeTimeDependBackGroundList();
    EXPECT_TRUE(Has(Captured([&] { conv.TimeDependBackGroundCorrection(true, &edges, &values, &bg, &ret); }),
                    "no bin starts"));
}

// The fill's view: which pixels get which correction, where rates go, and
// that repeated fills neither multiply nor keep stale rates.
TEST_F(BackGroundTest, FillCorrectsPixelsWithARegionAndStoresTheirRates) {
    BgConverter conv;
    Allocate(conv);
    // Both worker vectors are indexed directly below, so a list of another size has to end the
    // test here.
    ASSERT_EQ(conv._TimeDependBackGroundList->size(), 2u);
    conv._EventDecoder->regions[11] = {5, 0, 200};    // bins 0-100, 100-200
    conv._EventDecoder->regions[12] = {5, 300, 300};  // empty: no correction
    std::vector<Double> bins = Edges(0, 1000, 100);
    const std::vector<Double> flat(10, 8.0);

    std::vector<Double> v = flat;
    conv.CorrectTimeDependBackGround(true, 10, 1, &bins, &v);
    EXPECT_EQ(v, flat) << "no region, list mode off";
    v = flat;
    conv.CorrectTimeDependBackGround(true, 12, 1, &bins, &v);
    EXPECT_EQ(v, flat) << "empty region";
    v = flat;
    conv.CorrectTimeDependBackGround(true, 11, 1, &bins, &v);
    // The bins starting at 0 and 100 hold 16 counts over 200 us, a rate of 0.08. A bin of 100 us
    // then loses 8, which is all of it.
    EXPECT_EQ(v, std::vector<Double>(10, 0.0));
    std::vector<Double> errs(10, std::sqrt(8.0));
    conv.CorrectTimeDependBackGround(false, 11, 1, &bins, &errs);
    for (Double e : errs) EXPECT_NEAR(e, 0.0, 1e-12);
    // Rate 0.08 per us, from the caller's thread (worker 0).
    EXPECT_NEAR((*(*conv._TimeDependBackGroundList)[0])[11], 0.08, 1e-15);
    EXPECT_EQ((*(*conv._TimeDependBackGroundList)[1])[11], 0.0);

    // A second fill where another worker fills pixel 11: the old entry goes.
    (*(*conv._TimeDependBackGroundList)[1])[11] = 0.5;
    conv.MergeTimeDependBackGroundList();
    // The merged rate is the sum over the workers: 0.08 from worker 0 and 0.5 from worker 1.
    EXPECT_NEAR(conv.PutTimeDependBackGroundRates()[11], 0.58, 1e-12);
    v = flat;
    // The correction of counts writes its rate for the calling worker and zeroes the pixel's entry
    // in the other vector. Without that the next merge would again add 0.5 to a rate of 0.08.
    conv.CorrectTimeDependBackGround(true, 11, 1, &bins, &v);
    EXPECT_NEAR((*(*conv._TimeDependBackGroundList)[0])[11], 0.08, 1e-15);
    EXPECT_EQ((*(*conv._TimeDependBackGroundList)[1])[11], 0.0);
}

TEST_F(BackGroundTest, ListCorrectionScalesTheRateToTheCase) {
    BgConverter conv;
    Allocate(conv);
    (*(*conv._TimeDependBackGroundList)[0])[12] = 0.2;
    // The frame count the listed rates belong to. A case subtracts rate * (its own frame count) /
    // (this factor) * bin width.
    conv._TimeDependBackGroundNormFactor = 1000.0;
    // Set by hand because no file is read here; a successful read switches it on itself.
    conv._useTimeDependBackGroundList = true;
    // The rate was written straight into a worker vector, so it has to be merged before the list
    // correction can see it.
    conv.MergeTimeDependBackGroundList();
    std::vector<Double> bins = {0, 10, 30}, counts = {5, 5}, errs = {3, 3}, ret;

    // Without a case table the single total serves every case.
    conv._NumOfT0InCases = {500};
    // 500 of 1000 frames halve the rate 0.2 to 0.1 per us. The bins of 10 and 20 us lose 1 and 2
    // counts, so 5 and 5 become 4 and 3.
    ASSERT_TRUE(conv.TimeDependBackGroundCorrectionByList(true, &bins, &counts, 12, 1, &ret, 3));
    EXPECT_EQ(ret, (std::vector<Double>{4, 3}));
    ASSERT_TRUE(conv.TimeDependBackGroundCorrectionByList(false, &bins, &errs, 12, 0, &ret, 1));
    // Errors are reduced in squares: 9 - 1 = 8 and 9 - 2 = 7.
    EXPECT_NEAR(ret[0], std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(ret[1], std::sqrt(7.0), 1e-12);

    // Three cases: case 2 has entry 2 of the frame counts.
    conv._NumOfT0InCases = {7, 100, 1000, 250};
    // Entry 2 is 1000, equal to the norm factor, so the rate stays 0.2 and the two bins lose 2 and
    // 4 counts.
    ASSERT_TRUE(conv.TimeDependBackGroundCorrectionByList(true, &bins, &counts, 12, 0, &ret, 2));
    EXPECT_EQ(ret, (std::vector<Double>{3, 1}));

    // The fill takes the list whether or not the pixel has a region.
    std::vector<Double> v = counts;
    conv.CorrectTimeDependBackGround(true, 12, 2, &bins, &v);
    EXPECT_EQ(v, (std::vector<Double>{3, 1}));

    // Pixel 14 is one past the 14 entries of the list, and case 4 is one past the four frame
    // counts. A refusal returns false and leaves ret alone.
    struct Refusal {
        const char* name;
        UInt4 pixel, caseId;
        Double norm;
        const char* text;
    } refusals[] = {
        {"pixel beyond the list", 14, 1, 1000.0, "TimeDependBackGroundCorrectionByList >> TimeDependBackGroundList is invalid."},
        {"case without a frame count", 12, 4, 1000.0, "no kicker count of case 4"},
        {"norm factor 0", 12, 1, 0.0, "the norm factor of the list is not positive"},
    };
    for (const Refusal& r : refusals) {
        // The converter is shared by the rows, so the factor is set for each. The first two rows
        // need a positive one, or the wrong check could refuse them.
        conv._TimeDependBackGroundNormFactor = r.norm;
        ret = {42};
        bool ok = true;
        const std::string out = Captured(
            [&] { ok = conv.TimeDependBackGroundCorrectionByList(true, &bins, &counts, r.pixel, 0, &ret, r.caseId); });
        EXPECT_FALSE(ok) << r.name;
        EXPECT_EQ(ret, std::vector<Double>{42}) << r.name;
        EXPECT_TRUE(Has(out, r.text)) << r.name << ": " << out;
        // The fill keeps the values as they were.
        v = counts;
        Captured([&] { conv.CorrectTimeDependBackGround(true, r.pixel, r.caseId, &bins, &v); });
        EXPECT_EQ(v, counts) << r.name;
    }
}

// A list read from a file, then two fills: the second fill subtracts what the
// first did (the merge used to write the sum back into every worker vector).
TEST_F(BackGroundTest, RepeatedFillsKeepAReadListAsItIs) {
    BgConverter conv;
    Allocate(conv);
    const std::string path = Path("list.txt");
    // Header lines start with '#', and the norm factor ends at the comma. The entry lines are
    // "pixel id, rate".
    WriteFile(path, "# RunNo = 1,\n# normFactor =100,unit=kickers\n# TOF range =0-0\n# pixelId, x\n11, 0.5\n");
    ASSERT_TRUE(conv.ReadTimeDependBackGroundListFromFile(path));
    conv._NumOfT0InCases = {100};
    std::vector<Double> bins = {0, 10}, first, second;
    for (int fill = 0; fill < 2; ++fill) {
        // Each fill begins with a merge. The rate 0.5 at 100/100 frames over 10 us takes 5 from
        // 20, leaving 15. Were the sum stored in both worker vectors, the second merge would give
        // 1.0 and leave 10.
        conv.MergeTimeDependBackGroundList();
        std::vector<Double> v = {20};
        conv.CorrectTimeDependBackGround(true, 11, 1, &bins, &v);
        (fill == 0 ? first : second) = v;
    }
    EXPECT_EQ(first, std::vector<Double>{15});
    EXPECT_EQ(second, first);
    // Saving gives the list back once, not once per worker.
    const std::string saved = Path("saved.txt");
    ASSERT_TRUE(conv.SaveTimeDependBackGroundListToFile(saved));
    EXPECT_TRUE(Has(ReadFile(saved), "\n11, 5.000000000e-01\n")) << ReadFile(saved);
}

TEST_F(BackGroundTest, ListFilesRoundTripInBothForms) {
    BgConverter conv;
    Allocate(conv);
    conv._RunNumbers = {1234, 1235};
    // The case id picks the norm factor that is saved: case 2 writes 500 to the text file and case
    // 1 writes 400 to the XML file.
    conv._NumOfT0InCases = {9, 400, 500};
    // This region supplies the TOF range line of the text file.
    conv._EventDecoder->regions[12] = {5, 1000, 2500.5};
    (*(*conv._TimeDependBackGroundList)[0])[7] = 0.3;
    (*(*conv._TimeDependBackGroundList)[1])[12] = 0.125;
    (*(*conv._TimeDependBackGroundList)[0])[13] = 0.0625;
    (*(*conv._TimeDependBackGroundList)[1])[13] = 0.0625;

    const std::string txt = Path("bg.txt"), xml = Path("bg.xml");
    std::string out = Captured([&] { EXPECT_TRUE(conv.SaveTimeDependBackGroundListToFile(txt, 2)); });
    EXPECT_TRUE(Has(out, "SaveTimeDependBackGroundListToFile >> saving background to " + txt)) << out;
    EXPECT_TRUE(Has(out, "SaveTimeDependBackGroundListToFile >> succeeded. ")) << out;
    std::string expect = "# RunNo = 1234,1235,\n# normFactor =500,unit=kickers\n# TOF range =1000-2500.5\n"
                         "# pixelId, background intensity [/micro-sec]\n";
    // The file lists the ids 0 to 13 without gaps, zero rates included. Pixel 13 has 0.0625 in
    // both worker vectors, so its line shows the sum 0.125.
    for (int p = 0; p < 14; ++p) {
        const char* rate = p == 7 ? "3.000000000e-01" : p == 12 ? "1.250000000e-01" : p == 13 ? "1.250000000e-01"
                                                                                                : "0.000000000e+00";
        expect += std::to_string(p) + ", " + rate + "\n";
    }
    EXPECT_EQ(ReadFile(txt), expect);

    out = Captured([&] { EXPECT_TRUE(conv.SaveTimeDependBackGroundListToFile(xml, 1)); });
    EXPECT_TRUE(Has(out, "SaveTimeDependBackGroundListToFile >> Making background info ")) << out;
    const std::string x = ReadFile(xml);
    EXPECT_TRUE(Has(x, "<normFactor unit=\"kickers\">400</normFactor>")) << x;
    // XML rates carry six decimals, which is enough for 0.3 and 0.125 to come back unchanged
    // below.
    EXPECT_TRUE(Has(x, "<backGoundIntensity pixelId=\"7\">0.300000</backGoundIntensity>")) << x;
    EXPECT_TRUE(Has(x, "<backGoundIntensity pixelId=\"0\">0.000000</backGoundIntensity>")) << x;

    for (const std::string& file : {txt, xml}) {
        // A new converter for each file, so the rates, the factor and the use flag can come from
        // nowhere but the file.
        BgConverter back;
        Allocate(back);
        out = Captured([&] { EXPECT_TRUE(back.ReadTimeDependBackGroundListFromFile(file)); });
        EXPECT_TRUE(Has(out, "LoadTimeDependBackGroundListFromFile >> reading background from " + file)) << out;
        EXPECT_TRUE(Has(out, "LoadTimeDependBackGroundListFromFile >> succeeded. ")) << out;
        EXPECT_TRUE(back.PutUseTimeDependBackGroundList());
        EXPECT_EQ(back.PutTimeDependBackGroundNormFactor(), file == txt ? 500.0 : 400.0);
        if (file == txt) {
            EXPECT_TRUE(Has(out, "# [solveni 190416] normFactor = 500\n")) << out;
        }
        const std::vector<Double> r = back.PutTimeDependBackGroundRates();
        ASSERT_EQ(r.size(), 14u) << file;
        EXPECT_DOUBLE_EQ(r[7], 0.3) << file;
        EXPECT_DOUBLE_EQ(r[12], 0.125) << file;
        EXPECT_DOUBLE_EQ(r[13], 0.125) << file;
        // Read into the first worker vector only.
        EXPECT_EQ((*(*back._TimeDependBackGroundList)[1]), std::vector<Double>(14, 0.0)) << file;
    }
}

TEST_F(BackGroundTest, ListFilesCannotNameUnknownPixels) {
    BgConverter conv;
    Allocate(conv);
    conv._EventDecoder->maxPixelId = 20;
    // XML: ids up to the wiring's largest grow the list, larger ones are
    // refused, never allocated; a duplicate takes its first rate.
    const std::string xml = Path("ids.xml");
    // Ids 4000000000 and 21 exceed 20 and make the two refusals. The first still fits a 32-bit id,
    // so growing the list to it would ask for some 32 GB of doubles. Id 20 grows the list to 21
    // entries, and the second rate for id 3 is ignored.
    WriteFile(xml,
              "<?xml version=\"1.0\"?>\n<timeDependBackGroundList><normFactor unit=\"kickers\">10</normFactor>"
              "<backGoundIntensity pixelId=\"3\">0.5</backGoundIntensity>"
              "<backGoundIntensity pixelId=\"20\">0.25</backGoundIntensity>"
              "<backGoundIntensity pixelId=\"4000000000\">1</backGoundIntensity>"
              "<backGoundIntensity pixelId=\"21\">1</backGoundIntensity>"
              "<backGoundIntensity pixelId=\"3\">0.75</backGoundIntensity>"
              "</timeDependBackGroundList>\n");
    std::string out = Captured([&] { EXPECT_TRUE(conv.ReadTimeDependBackGroundListFromFile(xml)); });
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> LoadTimeDependBackGroundListFromFile >> 2 "
                         "pixel ids above the largest pixel id 20 were refused (the first: 4000000000)"))
        << out;
    std::vector<Double> r = conv.PutTimeDependBackGroundRates();
    ASSERT_EQ(r.size(), 21u);
    EXPECT_EQ(r[3], 0.5);
    EXPECT_EQ(r[20], 0.25);
    // The first worker vector alone grows, so the merge has to cope with vectors of unequal
    // length.
    EXPECT_EQ((*conv._TimeDependBackGroundList)[1]->size(), 14u);

    // Text: ids beyond the list are passed over; an unterminated last line
    // is not read; a line without a comma is no entry.
    const std::string txt = Path("ids.txt");
    // Id 16 is within the wiring bound of 20 but past the 14 entries: the text form, unlike XML,
    // does not grow the list.
    WriteFile(txt, "# normFactor = 10\n5, 0.5\n16, 1.0\nno comma here\n\n6, 0.25");
    out = Captured([&] { EXPECT_TRUE(conv.ReadTimeDependBackGroundListFromFile(txt)); });
    EXPECT_TRUE(Has(out, "# [solveni 190416] normFactor = 10\n")) << out;
    r = conv.PutTimeDependBackGroundRates();
    // Back to 14 from the 21 entries of the XML read, so a new read does not keep the size of the
    // list before it.
    ASSERT_EQ(r.size(), 14u);
    EXPECT_EQ(r[5], 0.5);
    EXPECT_EQ(r[6], 0.0);
    EXPECT_EQ(conv.PutTimeDependBackGroundNormFactor(), 10.0);
}

TEST_F(BackGroundTest, FilesThatCannotServeAreRefused) {
    BgConverter conv;
    Allocate(conv);
    struct Case {
        const char* name;
        // The path "a" is shorter than any extension, so a test of its ending must not reach
        // before the start of the string.
        std::string path;
    } cases[] = {
        {"another extension", Path("list.dat")},
        {"no extension at all", "a"},
        {"a missing xml", Path("missing.xml")},
        {"a missing txt", Path("missing.txt")},
        {"xml of another kind", Path("other.xml")},
    };
    // This file exists and holds a well-formed entry, so its refusal rests on the extension and
    // not on a failure to open it.
    WriteFile(Path("list.dat"), "1, 1\n");
    WriteFile(Path("other.xml"), "<?xml version=\"1.0\"?>\n<wiringInfo/>\n");
    for (const Case& c : cases) {
        // Cleared for each row, so the check below shows that a failed read does not switch the
        // list on.
        conv._useTimeDependBackGroundList = false;
        const std::string out = Captured([&] { EXPECT_FALSE(conv.ReadTimeDependBackGroundListFromFile(c.path)) << c.name; });
        EXPECT_TRUE(Has(out, "LoadTimeDependBackGroundListFromFile >> not found " + c.path)) << c.name << out;
        EXPECT_FALSE(conv.PutUseTimeDependBackGroundList()) << c.name;
    }
    // Saving needs the kicker counts of a fill, a known form and a folder.
    std::string out = Captured([&] { EXPECT_FALSE(conv.SaveTimeDependBackGroundListToFile(Path("a.txt"))); });
    EXPECT_TRUE(Has(out, "SaveTimeDependBackGroundListToFile >> could not save file as " + Path("a.txt"))) << out;
    // With a frame count present, the refusals below come from the extension or the absent folder,
    // not from a lack of counts.
    conv._NumOfT0InCases = {10};
    for (const std::string& p : {Path("a.dat"), dir + "/no/such/folder/a.txt", dir + "/no/such/folder/a.xml"}) {
        out = Captured([&] { EXPECT_FALSE(conv.SaveTimeDependBackGroundListToFile(p)) << p; });
        EXPECT_TRUE(Has(out, "could not save file as " + p)) << out;
    }
}

TEST(BackGroundKernels, PlacementCodesAndRates) {
    struct Code {
        Double stored;
        UInt4 code;
        size_t front, back;
        bool known;
    } codes[] = {{1, 1, 2, 0, true},   {2.0, 2, 0, 2, true}, {2.95, 3, 1, 0, true}, {4, 4, 0, 1, true},
                 {5, 5, 0, 0, true},   {0, 0, 0, 0, false},  {6, 6, 0, 0, false},   {-3, 0, 0, 0, false},
                 {NAN, 0, 0, 0, false}};
    // A stored code is rounded to the nearest whole number, so 2.95 gives 3, while negative and
    // NaN values give 0. Codes 1 and 2 drop two bins at the front or back, 3 and 4 drop one, and 5
    // drops none.
    for (const Code& c : codes) {
        EXPECT_EQ(VelkarisBackGroundCode(c.stored), c.code) << c.stored;
        // Preset to 9 to show that both outputs are written, as zeros, even for a code that is not
        // known.
        size_t f = 9, b = 9;
        EXPECT_EQ(VelkarisBackGroundDroppedBins(c.code, &f, &b), c.known) << c.code;
        EXPECT_EQ(f, c.front) << c.code;
        EXPECT_EQ(b, c.back) << c.code;
    }
    // Uneven bins: only bins whose lower edge lies in [t0, t1) count.
    Double width = 0;
    // The bins starting at 10 and 30 count: 4 + 9 = 13 over 20 + 30 = 50 us. The bin from 0
    // overlaps the region but starts before 5, and the one from 60 starts at the open end.
    EXPECT_DOUBLE_EQ(VelkarisBackGroundRate({0, 10, 30, 60, 100}, {1, 4, 9, 16}, 5, 60, true, &width), 13.0 / 50.0);
    EXPECT_EQ(width, 50.0);
    // The errors 2 and 3 square to 4 and 9, giving the same 13.
    EXPECT_DOUBLE_EQ(VelkarisBackGroundRate({0, 10, 30, 60, 100}, {1, 2, 3, 4}, 5, 60, false, &width), 13.0 / 50.0);
}

}  // namespace
