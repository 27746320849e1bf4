/*
 * Exercises the event data converter through its settings, its histogram slots and its clean-up,
 * mostly on a TestConverter whose decoder fields a test can set. The usual path is SetEventParams,
 * which takes the pixel count from the event decoder, then SetHistAllocation, which settles the
 * thread count, makes one slot per pixel and case and bins the slots. Histograms share bin edges
 * and a block of counts that the converter holds, so the tests compare raw pointers as well as
 * counts. Calls that may log run inside Captured, which hands back their output.
 */
#include "reduction/conversion/tests/ConversionTestSupport.hh"

#include <omp.h>

using namespace velkaris_conversion_test;

namespace {

// The template with its ordinary decoders, used to look at a converter nobody has configured; the
// other tests take TestConverter to control what the decoders answer.
typedef VelkarisEventDataConverterTemplate<VelkarisNeutronEventDecoderBase,
                                           VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase> >
    SampleConverter;

// Strips the leading stamp from each line, so that a whole log can be compared for equality.
// Comparing the full vector also proves that no further line was logged.
std::vector<std::string> LogTexts(const std::string& out) {
    std::vector<std::string> texts;
    for (const std::string& l : Lines(out)) texts.push_back(AfterStamp(l));
    return texts;
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

class ConverterTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test and calls this before its body, so a variable
    // changed by one test does not decide the log texts or thread counts of the next.
    void SetUp() override {
        env.Set("VELKARIS_LOG_QUIET", NULL);
        env.Set("VELKARIS_MULTH", NULL);
    }
    EnvGuard env;
};

TEST_F(ConverterTest, NewConverterStartsEmpty) {
    SampleConverter c;
    EXPECT_TRUE(c._Status);
    EXPECT_EQ(c._gslHist, nullptr);
    EXPECT_EQ(c._NumOfFrameOffsets, 3u);
    EXPECT_EQ(c._NumOfMulTh, VelkarisGetNumOfMulTh());
    EXPECT_EQ(c._MessageTag, "VelkarisEventDataConverterTemplate >> ");
    EXPECT_EQ(c.PutNumOfCases(), 0u);
    EXPECT_TRUE(c.PutMeasTimeList().empty());
    // The T0 list already holds a single 1 while the number of cases is still 0; the two are not
    // kept equal before case information is read.
    EXPECT_EQ(c.PutNumOfT0ListInCases(), std::vector<UInt4>(1, 1));
    EXPECT_EQ(c.PutEventDecoder(), c._EventDecoder);
    EXPECT_EQ(c.PutCaseDecoder(), c._CaseDecoder);
    EXPECT_TRUE(c.PutDataFiles(0, 0).empty());
    EXPECT_TRUE(c.SetRangeOfSingleTimeSlicing(10.0, 20.0));
}

TEST_F(ConverterTest, SettingsReachTheDecoders) {
    TestConverter c;
    c.SetFlagOfPulseIdCheck(false);
    EXPECT_FALSE(c._CaseDecoder->isCheckedPulseId);
    // Called without an argument it switches the check on, so the false set just before must be
    // gone.
    c.SetFlagOfPulseIdCheck();
    EXPECT_TRUE(c._CaseDecoder->isCheckedPulseId);
    c.SetFramePeriod(20000.0);
    EXPECT_EQ(c._EventDecoder->_MicroSec_Par_Frame, 20000.0);
}

TEST_F(ConverterTest, EventParamsComeFromTheDecoder) {
    TestConverter c;
    c._EventDecoder->numPixels = 7;
    c._EventDecoder->_EventSize = 8;
    EXPECT_TRUE(c.SetEventParams("ABC", "det.xml"));
    EXPECT_EQ(c._NumOfInnerPixels, 7u);
    EXPECT_EQ(c._EventSize, 8u);
    EXPECT_EQ(c._instCode, "ABC");

    TestConverter failing;
    // A negative result from the decoder makes SetEventParams return false. Pixel count and
    // instrument code must then keep their initial values, so that a failed load is not half
    // applied.
    failing._EventDecoder->paramsResult = -1;
    const std::string out = Captured([&] { EXPECT_FALSE(failing.SetEventParams("ABC", "det.xml")); });
    EXPECT_TRUE(Has(out, "ERROR : VelkarisEventDataConverterTemplate >> Fails to load parameter files ")) << out;
    EXPECT_EQ(failing._NumOfInnerPixels, 0u);
    EXPECT_EQ(failing._instCode, "");
}

TEST_F(ConverterTest, HistogramIdsRunCaseByCase) {
    TestConverter c;
    c._EventDecoder->firstPixel = 0;
    c._NumOfInnerPixels = 100;
    // Ids run through all inner pixels of case 1, then case 2, and so on: (caseId - 1) * 100 +
    // pixel - firstPixel. Pixel 7 in case 3 gives 2 * 100 + 7 = 207. Case ids start at 1.
    struct Case {
        UInt4 pixel, caseId, histId;
    } cases[] = {{0, 1, 0}, {99, 1, 99}, {0, 2, 100}, {7, 3, 207}};
    for (const Case& k : cases) EXPECT_EQ(c.PutHistId(k.pixel, k.caseId), k.histId) << k.pixel << "/" << k.caseId;
    // Without a case id the result is that of case 1.
    EXPECT_EQ(c.PutHistId(7), 7u);
}

TEST_F(ConverterTest, AllocationNeedsPixelsAndCases) {
    TestConverter c;
    // Zero pixels means the stored count, which is still 0 here because no parameters were loaded,
    // so the allocation is refused.
    std::string out = Captured([&] { c.AllocateGslHist(0, 0); });
    EXPECT_EQ(LogTexts(out), std::vector<std::string>(1, "ERROR : Invalid Allocation numOfPixel=0"));
    EXPECT_EQ(c._gslHist, nullptr);

    c._CaseDecoder->_NumOfCases = 0;
    out = Captured([&] { c.AllocateGslHist(5, 0); });
    EXPECT_EQ(LogTexts(out), std::vector<std::string>(1, "ERROR : Invalid Allocation numOfCases=0"));
    EXPECT_EQ(c._gslHist, nullptr);

    // Given numbers win; 0 cases means the cases decoder's, even after a given number.
    c._CaseDecoder->_NumOfCases = 2;
    // 50 pixels times 4 cases make 200 slots. The 50 is remembered as the pixel count, which the
    // next call relies on.
    out = Captured([&] { c.AllocateGslHist(50, 4); });
    EXPECT_EQ(LogTexts(out), std::vector<std::string>(
                                 1, "Message : VelkarisEventDataConverterTemplate >> AllocateGslHist : total_pixels = 200"));
    ASSERT_NE(c._gslHist, nullptr);
    EXPECT_EQ(c._gslHist->size(), 200u);
    // Zero pixels falls back to the remembered 50 and zero cases to the decoder's 2, not to the 4
    // given before: 50 * 2 = 100 slots.
    Captured([&] { c.AllocateGslHist(0, 0); });
    EXPECT_EQ(c._gslHist->size(), 100u);
    EXPECT_EQ(c._NumOfCases, 2u);
    EXPECT_EQ(c._NumOfInnerPixels, 50u);
    // A refused allocation keeps the histograms.
    c._NumOfInnerPixels = 0;
    Captured([&] { c.AllocateGslHist(0, 0); });
    ASSERT_NE(c._gslHist, nullptr);
    EXPECT_EQ(c._gslHist->size(), 100u);
}

TEST_F(ConverterTest, HistogramAllocationBinsEveryPixelOfEveryCase) {
    TestConverter c;
    c._EventDecoder->bins[12] = std::vector<Double>();  // pixel 12 has no bins
    c._EventDecoder->bins[13] = {0.0, 5.0, 50.0};
    c._CaseDecoder->_NumOfCases = 3;
    Captured([&] { ASSERT_TRUE(c.SetEventParams("", "")); });
    const std::string out = Captured([&] { c.SetHistAllocation(0); });
    // The message counts from the first pixel of the range: pixel 12 in a range starting at 10 is
    // inner pixel 2.
    EXPECT_TRUE(Has(out, "SetHistBin >> tof argument is empty at innerPixelId = 2")) << out;
    // Four pixels, 10 to 13, in three cases. The slots of pixel 12 are counted too and stay null,
    // so code that walks the list has to expect null entries.
    ASSERT_EQ(c._gslHist->size(), 12u);
    for (UInt4 caseId = 1; caseId <= 3; ++caseId) {
        for (UInt4 pixel = 10; pixel < 14; ++pixel) {
            GslHistogram* h = (*c._gslHist)[c.PutHistId(pixel, caseId)];
            if (pixel == 12) {
                EXPECT_EQ(h, nullptr) << pixel << "/" << caseId;
                continue;
            }
            ASSERT_NE(h, nullptr) << pixel << "/" << caseId;
            EXPECT_EQ(h->PutBin(), c._EventDecoder->PutHistBin(pixel)) << pixel << "/" << caseId;
        }
    }
    // One copy of the bins per pixel, shared by its cases and by the next
    // pixel when it has the same bins.
    auto edges = [&](UInt4 histId) { return (*c._gslHist)[histId]->PutHistPointer(0)->range; };
    // Two arrays serve nine histograms. Ids 0 and 4 are pixel 10 in cases 1 and 2, id 1 is pixel
    // 11 with equal bins, and id 3 is pixel 13 with its own. The empty pixel 12 adds none.
    EXPECT_EQ(c._TofBinArrays.size(), 2u);
    EXPECT_EQ(edges(0), edges(4));
    EXPECT_EQ(edges(0), edges(1));
    EXPECT_NE(edges(0), edges(3));
    // Reallocation does not pile up copies.
    Captured([&] { c.SetHistAllocation(0); });
    EXPECT_EQ(c._TofBinArrays.size(), 2u);
    // The background list: one vector per thread, one value per pixel id.
    ASSERT_NE(c._TimeDependBackGroundList, nullptr);
    EXPECT_EQ(c._TimeDependBackGroundList->size(), c._NumOfMulTh);
    // The inner vector is indexed by the pixel id itself, not by the inner pixel number, so it
    // needs 14 places to reach pixel 13.
    EXPECT_EQ((*c._TimeDependBackGroundList)[0]->size(), 14u);
}

TEST_F(ConverterTest, ThreadCountsSizeTheHistogramsAndTheDecoderSlots) {
    const UInt4 procs = static_cast<UInt4>(omp_get_num_procs());
    TestConverter c;
    Captured([&] { c.SetEventParams("", ""); });
    // The count goes up and then down again, so a reallocation has to follow the new number in
    // both directions. Requests above the processor count are cut to it.
    for (UInt4 asked : {1u, 4u, 3u}) {
        Captured([&] { c.SetHistAllocation(asked); });
        const UInt4 expected = std::min(asked, procs);
        EXPECT_EQ(c._NumOfMulTh, expected) << asked;
        // The decoder keeps at least two slots even for one thread, and may keep more than asked,
        // hence the lower bound instead of equality.
        EXPECT_GE(c._EventDecoder->PutNumOfThreadSlots(), std::max(expected, 2u)) << asked;
        EXPECT_EQ((*c._gslHist)[0]->PutHistPointer(expected - 1) != nullptr, true) << asked;
        // Valid copies run from 0 to expected - 1; the index one past them gives null.
        EXPECT_EQ((*c._gslHist)[0]->PutHistPointer(expected), nullptr) << asked;
        EXPECT_EQ(c._TimeDependBackGroundList->size(), expected) << asked;
    }
    Captured([&] { c.SetHistAllocation(0); });  // keeps the count
    EXPECT_EQ(c._NumOfMulTh, std::min(3u, procs));
    const std::string out = Captured([&] { c.SetHistAllocation(procs + 5); });
    EXPECT_EQ(c._NumOfMulTh, procs);
    EXPECT_TRUE(Has(out, "Warning : VelkarisEventDataConverterTemplate >> SetHistAllocation : ")) << out;
}

TEST_F(ConverterTest, SlotsAreMadeOnceAndInRange) {
    TestConverter c;
    Captured([&] { c.SetEventParams("", ""); });
    Captured([&] { c.SetHistAllocation(1); });
    Double bins[] = {0.0, 1.0, 2.0};
    // Slot 1 already has a histogram. The call logs this and still puts in the new bins, as the
    // next check shows.
    std::string out = Captured([&] { c.SetHistBin(1, bins, 3); });
    EXPECT_EQ(LogTexts(out), std::vector<std::string>(1, "ERROR : GSL_HIST is not empty"));
    EXPECT_EQ((*c._gslHist)[1]->PutBin(), std::vector<Double>(bins, bins + 3));
    // Ids run from 0 to 3 here, so 4 is the first one outside. The message gives the id and then
    // the number of slots, and the list must not grow to fit.
    out = Captured([&] { c.SetHistBin(4, bins, 3); });
    EXPECT_TRUE(Has(out, "SetHistBin >> histId is out of range: 4 (4)")) << out;
    EXPECT_EQ(c._gslHist->size(), 4u);
}

TEST_F(ConverterTest, BinsAreAddedToContainersOfPixels) {
    TestConverter c;
    ElementContainerMatrix ecm;
    ElementContainerArray eca;
    // Three kinds of container: pixel 10 is plain, pixel 11 already holds the wanted key, and -1
    // stands for a container without a pixel id in its header.
    for (Int4 pixel : {10, 11, -1}) {
        ElementContainer ec;
        if (pixel >= 0) ec.PutHeaderPointer()->Add(VELKARIS_KEY_HEAD_PIXELID, pixel);
        if (pixel == 11) ec.Add("Edges", std::vector<Double>(1, 0.0));
        eca.Add(ec);
    }
    ecm.Add(eca);
    // A key the second container already holds turns into "TofBin" from there on.
    c.SetHistBin(&ecm, "Edges");
    ElementContainerArray* a = ecm.PutPointer(0);
    EXPECT_EQ(a->PutPointer(0)->Put("Edges"), c._EventDecoder->PutHistBin(10));
    // The vector the container brought along must survive; its bins go under the other key
    // instead.
    EXPECT_EQ(a->PutPointer(1)->Put("Edges"), std::vector<Double>(1, 0.0));
    EXPECT_EQ(a->PutPointer(1)->Put("TofBin"), c._EventDecoder->PutHistBin(11));
    // Without a pixel id there is nothing to look bins up by, so this container is left without
    // them.
    EXPECT_EQ(a->PutPointer(2)->CheckKey("TofBin"), 0u);

    ElementContainerMatrix plain;
    plain.Add(eca);
    c.SetHistBin(&plain);
    EXPECT_EQ(plain.PutPointer(0)->PutPointer(0)->Put("TofBin"), c._EventDecoder->PutHistBin(10));
}

TEST_F(ConverterTest, ClearLeavesTheConverterSafeToDestroy) {
    std::unique_ptr<TestConverter> c(new TestConverter());
    Captured([&] { c->SetEventParams("", ""); });
    Captured([&] { c->SetHistAllocation(0); });
    c->_MaskedDetIds.assign(3, true);
    // The argument chooses how much goes: 1 leaves histograms and masks alone, 2 drops both but
    // keeps the bin edges, 0 drops the edges too.
    c->Clear(1);  // nothing
    EXPECT_NE(c->_gslHist, nullptr);
    EXPECT_EQ(c->_MaskedDetIds.size(), 3u);
    c->Clear(2);
    EXPECT_EQ(c->_gslHist, nullptr);
    EXPECT_TRUE(c->_MaskedDetIds.empty());
    EXPECT_EQ(c->_TofBinArrays.size(), 1u);  // four pixels, one binning
    // Twice in a row, because the second call meets members that are already released, as the
    // destructor does further down.
    c->Clear(0);
    c->Clear(0);
    EXPECT_TRUE(c->_TofBinArrays.empty());
    EXPECT_EQ(c->stools, nullptr);
    c.reset();  // under the sanitizers: nothing freed twice, nothing left
}

// Copy 0 of every pixel counts into one block, the pixels' bins one after
// the other from a cache line each, whatever the team; the other copies are
// the histograms' own, made when used. A slot replaced later owns its
// copies, and Reset and a new layout keep every slot's counts apart.
TEST_F(ConverterTest, AllPixelsCountIntoOneBlock) {
    TestConverter c;
    c._EventDecoder->bins[12] = std::vector<Double>{0.0, 500.0, 1000.0};
    Captured([&] { c.SetEventParams("", ""); });
    Captured([&] { c.SetHistAllocation(2); });
    ASSERT_EQ(c._NumOfMulTh, 2u);
    ASSERT_EQ(c._HistBlocks.size(), 1u);
    // Inner pixels 0, 1 (10 bins), 2 (2 bins), 3 (10 bins): places 0, 16, 32, 40.
    const size_t place[] = {0, 16, 32, 40};
    for (UInt4 k = 0; k < 4; ++k) {
        GslHistogram* h = (*c._gslHist)[k];
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->HasLentStorage()) << k;
        EXPECT_EQ(h->PutHistPointer(0)->bin, c._HistBlocks[0].Data() + place[k]) << k;
        const Double* other = h->PutHistPointer(1)->bin;
        // The last pixel ends at 40 + 10 = 50, so an address below the start or from 50 on lies
        // outside the bins in use.
        EXPECT_TRUE(other < c._HistBlocks[0].Data() || other >= c._HistBlocks[0].Data() + 50) << k;
    }
    // Even pixels count into copy 0 and odd ones into copy 1, so the sums below hold only if both
    // copies are added up. 950.0 falls into the last bin of either binning.
    for (UInt4 k = 0; k < 4; ++k) (*c._gslHist)[k]->Increment(950.0, k % 2, 1.0 + k);
    const Double expected[] = {1.0, 2.0, 3.0, 4.0};
    for (UInt4 k = 0; k < 4; ++k) {
        EXPECT_EQ((*c._gslHist)[k]->PutHistogramSum(), expected[k]) << k;
        EXPECT_EQ((*c._gslHist)[k]->PutHistogram().back(), expected[k]) << k;
    }
    // Pixel 2 has the bins 0-500 and 500-1000. Its weight of 3 went through copy 0 into the second
    // bin, which is element 32 + 1 of the block.
    EXPECT_EQ(c._HistBlocks[0].Data()[place[2] + 1], 3.0);

    Double edges[] = {0.0, 1000.0};
    Captured([&] { c.SetHistBin(1, edges, 2); });  // replaces slot 1, reported as taken
    EXPECT_FALSE((*c._gslHist)[1]->HasLentStorage());
    (*c._gslHist)[1]->Increment(10.0, 1);
    // The counts were 1 + 2 + 3 + 4 = 10. Replacing slot 1 dropped its 2 and the new histogram has
    // counted 1, which leaves 9.
    EXPECT_EQ(Total(c), 9.0);
    c.ResetHistogram();
    EXPECT_EQ(Total(c), 0.0);
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(c._HistBlocks[0].Data()[i], 0.0) << i;

    // A second layout over the same slots: the old block stays until the
    // histograms go, the new slots count apart from it.
    Captured([&] { c.SetHistBin(); });
    ASSERT_EQ(c._HistBlocks.size(), 2u);
    EXPECT_EQ((*c._gslHist)[3]->PutHistPointer(0)->bin, c._HistBlocks[1].Data() + place[3]);
    (*c._gslHist)[3]->Increment(50.0, 1);
    (*c._gslHist)[3]->Increment(50.0, 0);
    // Both increments hit the first bin, but only the one through copy 0 lands in the block; the
    // other is found in the total alone.
    EXPECT_EQ(c._HistBlocks[1].Data()[place[3]], 1.0);
    EXPECT_EQ(Total(c), 2.0);
    c.Clear(2);
    EXPECT_TRUE(c._HistBlocks.empty());
}

TEST_F(ConverterTest, ResetKeepsBinsAndForgetsCounts) {
    TestConverter c;
    Captured([&] { c.SetEventParams("", ""); });
    Captured([&] { c.SetHistAllocation(1); });
    (*c._gslHist)[0]->Increment(150.0, 0, 2.0);
    c._MaskedDetIds.assign(2, true);
    c.ResetHistogram();
    EXPECT_EQ(Total(c), 0.0);
    // The edges stay, so counting can go on after a reset without another allocation. The masks do
    // not stay and have to be set again.
    EXPECT_EQ((*c._gslHist)[0]->PutBin(), c._EventDecoder->PutHistBin(10));
    EXPECT_TRUE(c._MaskedDetIds.empty());

    TestConverter fresh;
    fresh._MaskedDetIds.assign(2, true);
    // A converter without any histograms must get through this call and still lose its masks.
    fresh.ResetHistogram();
    EXPECT_TRUE(fresh._MaskedDetIds.empty());
    fresh.ClearTimeDependBackGroundList();
    fresh.ClearTimeDependBackGroundList();
    EXPECT_EQ(fresh._TimeDependBackGroundList, nullptr);
}

TEST_F(ConverterTest, FileSizesAreReadOrRefused) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // created.
    char tmpl[] = "/tmp/velkaris-size-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    WriteFile(dir + "/a", std::string(24, 'x'));
    WriteFile(dir + "/b", "");
    TestConverter c;
    // Sizes come back in the order of the paths, and an empty file gives 0. A missing one throws
    // instead, so it cannot be taken for an empty one.
    EXPECT_EQ(c.PutFilesSize({dir + "/a", dir + "/b"}), (std::vector<UInt8>{24, 0}));
    EXPECT_THROW(c.PutFilesSize({dir + "/none"}), std::runtime_error);
    std::filesystem::remove_all(dir);
}

TEST_F(ConverterTest, CaseInformationSetsTheNumberOfCases) {
    // The generic filter reads nothing and knows one case.
    TestConverter c;
    // A count that differs from the expected 1 shows that the call really overwrites it.
    c._CaseDecoder->_NumOfCases = 5;
    c.SetCaseInfoParams("cases.xml");
    EXPECT_EQ(c._CaseDecoder->_NumOfCases, 1u);
    EXPECT_EQ(c.PutListOfCases(), c._CaseDecoder->PutListOfCases());
}

}  // namespace
