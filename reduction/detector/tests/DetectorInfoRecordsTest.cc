/*
 * Checks the plain records behind the detector editors: time-focusing pairs, positions, banks,
 * instrument values and calculation parameters. The lists are indexed by id, so adding a high id
 * fills the gap with empty entries, and deleting empties an entry and may shorten the list at its
 * end. The tests fix how far each list grows or shrinks, what a lookup gives for an empty or
 * unknown id, and that a copy shares no data with its source.
 */
#include "reduction/detector/VelkarisDetectorInfoBankInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoInstInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoPosiInfo.hh"
#include "reduction/detector/VelkarisDetectorInfoTfp.hh"
#include "reduction/detector/VelkarisDetectorInfoTfpCalcParams.hh"

#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> Strings;

TEST(DetectorInfoRecords, TfpGrowsWithEmptyPairsUpToTheId) {
    VelkarisDetectorInfoTfp t;
    // Id 5 needs indices 0 to 5, hence six entries. A later, lower id overwrites its entry and
    // leaves the length alone.
    t.AddTfp(5, 1.5, 2.5);
    ASSERT_EQ(t.TfpList.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(t.TfpList[i], std::make_pair(0.0, 0.0)) << "pixel " << i;
    EXPECT_EQ(t.TfpList[5], std::make_pair(1.5, 2.5));
    t.AddTfp(2, 7.0, 8.0);
    EXPECT_EQ(t.TfpList.size(), 6u);
    EXPECT_EQ(t.TfpList[2], std::make_pair(7.0, 8.0));
    t.ClearList();
    EXPECT_TRUE(t.TfpList.empty());
}

// The axis counts and the parameters sit in two lists that must keep the same length. An id counts
// as present only when its parameter vector has values; unknown ids read as 0 axes and no
// parameters.
TEST(DetectorInfoRecords, PositionsGrowByIdAndListOnlyIdsWithParameters) {
    VelkarisDetectorInfoPosiInfo p;
    p.AddPosi(3, 1, {1.0, 2.0});
    ASSERT_EQ(p.numAxis_list.size(), 4u);
    ASSERT_EQ(p.position_list.size(), 4u);
    for (UInt4 i = 0; i < 3; ++i) {
        EXPECT_EQ(p.PutPosiNumAxis(i), 0u);
        EXPECT_TRUE(p.PutPosi(i).empty());
    }
    EXPECT_EQ(p.PutDetIdList(), std::vector<UInt4>({3}));
    // An empty parameter vector leaves the id without a position.
    p.AddPosi(1, 2, {});
    // The axis count is stored even though the id stays out of the id list, so a count above 0
    // does not prove that there is a position.
    EXPECT_EQ(p.PutPosiNumAxis(1), 2u);
    EXPECT_EQ(p.PutDetIdList(), std::vector<UInt4>({3}));
    EXPECT_EQ(p.PutPosiNumAxis(99), 0u);
    EXPECT_TRUE(p.PutPosi(99).empty());
}

TEST(DetectorInfoRecords, DeletingAPositionTrimsTheEmptyTailOnly) {
    VelkarisDetectorInfoPosiInfo p;
    p.AddPosi(0, 1, {1.0});
    p.AddPosi(1, 1, {1.0});
    p.AddPosi(4, 1, {4.0});
    // Inner id: the lists keep their length.
    EXPECT_TRUE(p.DelPosi(1, false));
    EXPECT_EQ(p.position_list.size(), 5u);
    // Last id: it and every empty entry before it go (1 to 4).
    EXPECT_TRUE(p.DelPosi(4, false));
    EXPECT_EQ(p.position_list.size(), 1u);
    EXPECT_EQ(p.numAxis_list.size(), 1u);
    // Out of range: the flag comes back, nothing changes.
    EXPECT_FALSE(p.DelPosi(7, false));
    EXPECT_TRUE(p.DelPosi(7, true));
    EXPECT_EQ(p.position_list.size(), 1u);
    p.Clear();
    EXPECT_TRUE(p.position_list.empty() && p.numAxis_list.empty());
}

TEST(DetectorInfoRecords, DeletingABankDropsAtMostOneTrailingEntry) {
    VelkarisDetectorInfoBankInfo b;
    b.AddBank(0, "a", "1");
    b.AddBank(1, "", "");
    b.AddBank(2, "c", "3");
    // Entry 2 is emptied and dropped as the last one. Entry 1 is now last and empty as well but
    // stays, unlike in DelPosi, which goes on trimming.
    EXPECT_TRUE(b.DelBank(2));
    ASSERT_EQ(b.bankNameList.size(), 2u);  // the empty middle entry stays
    EXPECT_EQ(b.bankConts.size(), 2u);
    EXPECT_FALSE(b.DelBank(5));
    // The rule looks at the last entry, whichever id was deleted: emptying
    // bank 0 leaves the empty entry 1 at the end, and that one goes.
    EXPECT_TRUE(b.DelBank(0));
    // One entry remains, the emptied bank 0.
    EXPECT_EQ(b.bankNameList.size(), 1u);
    EXPECT_EQ(b.bankConts.size(), 1u);
}

TEST(DetectorInfoRecords, PutBankSplitsContentsWithoutExpandingRanges) {
    VelkarisDetectorInfoBankInfo b;
    b.AddBank(1, "front", "1, 3-5,,7");
    // The name comes first, then the contents split at commas, with blanks trimmed and empty
    // fields dropped; "3-5" stays as text.
    EXPECT_EQ(b.PutBank(1), Strings({"front", "1", "3-5", "7"}));
    // Id 0 lies inside the list as a gap entry and gives one empty name, while id 2 lies beyond
    // the list and gives nothing.
    EXPECT_EQ(b.PutBank(0), Strings({""}));
    EXPECT_TRUE(b.PutBank(2).empty());
}

// Each copy is changed and the source is checked afterwards, so a shared list would show up. The
// calculation parameters are plain numbers, and for them it is enough that both values arrive.
TEST(DetectorInfoRecords, CopiesAreIndependent) {
    VelkarisDetectorInfoPosiInfo p;
    p.AddPosi(1, 1, {1.0, 2.0});
    VelkarisDetectorInfoPosiInfo pc(p);
    pc.position_list[1][0] = 9.0;
    pc.AddPosi(5, 2, {5.0});
    EXPECT_EQ(p.position_list.size(), 2u);
    EXPECT_EQ(p.position_list[1][0], 1.0);

    VelkarisDetectorInfoBankInfo b;
    b.AddBank(0, "a", "1");
    VelkarisDetectorInfoBankInfo bc(b);
    bc.bankNameList[0] = "changed";
    EXPECT_EQ(b.bankNameList[0], "a");

    VelkarisDetectorInfoTfp t;
    t.AddTfp(0, 1.0, 2.0);
    VelkarisDetectorInfoTfp tc(t);
    tc.TfpList[0].first = 5.0;
    EXPECT_EQ(t.TfpList[0].first, 1.0);

    VelkarisDetectorInfoTfpCalcParams c;
    c.Psd_ref_L2 = 2.0;
    c.Psd_ref_Theta = 3.0;
    VelkarisDetectorInfoTfpCalcParams cc(c);
    EXPECT_EQ(cc.Psd_ref_L2, 2.0);
    EXPECT_EQ(cc.Psd_ref_Theta, 3.0);
}

// The copy constructor brings SamplePosition to three values: {1} is padded with zeros, and a
// fourth value is cut off. Code that works on a copy can thus index 0 to 2.
TEST(DetectorInfoRecords, InstrumentCopyAlwaysHoldsThreeSampleValues) {
    VelkarisDetectorInfoInstInfo a;
    EXPECT_EQ(a.SamplePosition, std::vector<Double>({0.0, 0.0, 0.0}));
    a.L1 = 18.0;
    a.TypicalL2 = 4.0;
    a.TypicalDS = 2.5;
    a.SamplePosition = {1.0};
    VelkarisDetectorInfoInstInfo b(a);
    EXPECT_EQ(b.SamplePosition, std::vector<Double>({1.0, 0.0, 0.0}));
    a.SamplePosition = {1.0, 2.0, 3.0, 4.0};
    VelkarisDetectorInfoInstInfo c(a);
    EXPECT_EQ(c.SamplePosition, std::vector<Double>({1.0, 2.0, 3.0}));
    EXPECT_EQ(c.L1, 18.0);
    EXPECT_EQ(c.TypicalL2, 4.0);
    EXPECT_EQ(c.TypicalDS, 2.5);
    c.SamplePosition[0] = 7.0;
    EXPECT_EQ(a.SamplePosition[0], 1.0);
}

}  // namespace
