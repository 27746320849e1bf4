/*
 * Checks the list of processing steps kept under the header key DATAPROCESSED: asking whether a
 * step is in it, adding one and removing one. The helper makes a matrix with a given record, the
 * process object changes or queries it, and Record reads the list back. Matching is exact unless
 * false is passed as the last argument, which makes part of an entry enough. Later tests cover a
 * header without the key, a key holding another type, and containers nested in each other.
 */
#include "reduction/steps/VelkarisCheckDataProcess.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

using namespace steps_test;

namespace {

// The record sits in the header of the matrix itself and the matrix has no arrays, so the tests
// see nothing but the header handling.
ElementContainerMatrix WithRecord(const std::vector<std::string>& record) {
    ElementContainerMatrix m;
    m.AddToHeader("DATAPROCESSED", record);
    return m;
}

}  // namespace

TEST(VelkarisCheckDataProcess, ExactAndLooseMatching) {
    VelkarisCheckDataProcess p;
    struct Case {
        std::vector<std::string> record;
        std::string process;
        bool exact;
        bool expected;
    };
    // With exact matching CalcPhi doesn't find VelkarisReductionCommon::CalcPhi, while loose
    // matching finds it as part of the entry. Loose matching still respects case, so calcphi isn't
    // found, and an empty record matches nothing.
    const Case cases[] = {
        {{"VelkarisReductionCommon::CalcPhi"}, "CalcPhi", true, false},
        {{"VelkarisReductionCommon::CalcPhi"}, "CalcPhi", false, true},
        {{"VelkarisReductionCommon::CalcPhi"}, "VelkarisReductionCommon::CalcPhi", true, true},
        {{"EVENTS TO TOF", "TOF TO ENERGY TRANSFER"}, "TOF TO ENERGY", true, false},
        {{"EVENTS TO TOF", "TOF TO ENERGY TRANSFER"}, "TOF TO ENERGY", false, true},
        {{"EVENTS TO TOF"}, "", false, true},
        {{}, "", false, false},
        {{"calcphi"}, "CalcPhi", false, false},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix m = WithRecord(c.record);
        EXPECT_EQ(p.CheckProcess(&m, c.process, c.exact), c.expected)
            << "record of " << c.record.size() << " entries, process '" << c.process << "', exact " << c.exact;
    }
    ElementContainerMatrix m = WithRecord({"VelkarisReductionCommon::CalcPhi"});
    EXPECT_FALSE(p.CheckProcess(&m, "CalcPhi")) << "the default is exact";
}

TEST(VelkarisCheckDataProcess, AppendKeepsDuplicatesAndRemovalKeepsOrder) {
    VelkarisCheckDataProcess p;
    ElementContainerMatrix m = WithRecord({"A"});
    p.AddProcess(&m, "TAG");
    p.AddProcess(&m, "B");
    p.AddProcess(&m, "TAG");
    EXPECT_EQ(Record(m), (std::vector<std::string>{"A", "TAG", "B", "TAG"}));
    // One removal takes out both TAG entries and leaves A and B in their order, although adding
    // never checked for a duplicate.
    p.RemoveProcess(&m, "TAG");
    EXPECT_EQ(Record(m), (std::vector<std::string>{"A", "B"}));

    ElementContainerMatrix t = WithRecord(
        {"EVENTS TO TOF", "TOF TO ENERGY CONVERSION", "TOF TO ENERGY TRANSFER CONVERSION", "TOF TO ENERGY"});
    // Loose removal drops each entry that contains the text. Three of the four entries contain TOF
    // TO ENERGY, longer ones included, so a short text can remove more steps than intended.
    p.RemoveProcess(&t, "TOF TO ENERGY", false);
    EXPECT_EQ(Record(t), (std::vector<std::string>{"EVENTS TO TOF"}));
    p.RemoveProcess(&t, "", false);
    EXPECT_TRUE(t.PutHeaderPointer()->CheckKey("DATAPROCESSED"));
    EXPECT_TRUE(Record(t).empty());
}

// Without the key all three operations log an error, but they differ in what they leave behind: a
// check changes nothing, adding creates the record with the new entry, and removing creates an
// empty one.
TEST(VelkarisCheckDataProcess, HeaderWithoutRecord) {
    VelkarisCheckDataProcess p;
    ElementContainerMatrix m;
    std::vector<std::string> log = LogOf([&] { EXPECT_FALSE(p.CheckProcess(&m, "X")); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : This ElementContainerMatrix has no DATAPROCESSED key."}));
    EXPECT_FALSE(m.PutHeaderPointer()->CheckKey("DATAPROCESSED")) << "a check creates no record";

    log = LogOf([&] { p.AddProcess(&m, "NEW"); });
    EXPECT_EQ(log, (std::vector<std::string>{"ERROR : This ElementContainerMatrix has no DATAPROCESSED key in Header."}));
    EXPECT_EQ(Record(m), (std::vector<std::string>{"NEW"}));

    ElementContainerMatrix r;
    log = LogOf([&] { p.RemoveProcess(&r, "NEW"); });
    EXPECT_TRUE(Contains(log, "ERROR : This ElementContainerMatrix has no DATAPROCESSED key in Header."));
    EXPECT_TRUE(r.PutHeaderPointer()->CheckKey("DATAPROCESSED")) << "a removal leaves an empty record";
    EXPECT_TRUE(Record(r).empty());
}

TEST(VelkarisCheckDataProcess, RecordOfAnotherTypeIsReplaced) {
    VelkarisCheckDataProcess p;
    ElementContainerMatrix m;
    m.AddToHeader("DATAPROCESSED", std::string("not a list"));
    Captured([&] {
        // The stored string is identical to the process asked for, yet the answer is false: a
        // value that isn't a list of strings isn't searched. Adding then puts a new list in its
        // place, and the old text is lost.
        EXPECT_FALSE(p.CheckProcess(&m, "not a list", false));
        p.AddProcess(&m, "TAG");
    });
    EXPECT_EQ(Record(m), (std::vector<std::string>{"TAG"}));
}

TEST(VelkarisCheckDataProcess, EachContainerUsesOnlyItsOwnHeader) {
    VelkarisCheckDataProcess p;
    ElementContainerArray eca;
    ElementContainer ec;
    ec.AddToHeader("DATAPROCESSED", std::vector<std::string>{"CHILD"});
    eca.Add(ec);
    eca.AddToHeader("DATAPROCESSED", std::vector<std::string>{"ARRAY"});
    EXPECT_FALSE(p.CheckProcess(&eca, "CHILD"));
    EXPECT_TRUE(p.CheckProcess(&eca, "ARRAY"));
    // The child is taken from the array by pointer, so the changes below act on the array's own
    // element and not on the local ec.
    ElementContainer* child = eca.PutPointer(0);
    EXPECT_TRUE(p.CheckProcess(child, "CHILD"));
    p.AddProcess(child, "MORE");
    p.RemoveProcess(&eca, "ARRAY");
    // Adding to the child leaves the array's record alone and removing from the array leaves the
    // child's, so neither operation walks up or down the nesting.
    EXPECT_EQ(child->PutHeaderPointer()->PutStringVector("DATAPROCESSED"), (std::vector<std::string>{"CHILD", "MORE"}));
    EXPECT_TRUE(eca.PutHeaderPointer()->PutStringVector("DATAPROCESSED").empty());
}
