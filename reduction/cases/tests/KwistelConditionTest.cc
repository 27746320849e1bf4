/*
 * Pins down the three-way answer of trigger conditions: 1 when a condition is met, 0 when it does
 * not apply to the record, -1 when it applies but its values do not fit. Single conditions are
 * tried first through Check and their setters, then groups that merge several answers by OR or AND
 * and answer TOF and time ranges in the same way. Many conditions come from one helper that writes
 * the fields directly. Message texts and dump lines are spelled out, so a change of wording or
 * order in the tested classes fails here.
 */
#include "reduction/cases/VelkarisKwistelCondGroup.hh"
#include "reduction/cases/VelkarisKwistelCondition.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

#include <tuple>

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;

namespace {
// Writes the fields directly rather than through SetType and SetCont, so it can build combinations
// the setters would refuse, such as contents with type -1. Title, Attr and IncrementalVal keep
// their defaults.
VelkarisKwistelCondition Cond(Int4 index, Int4 trig, Int4 type, std::vector<UInt4> cont) {
    VelkarisKwistelCondition c;
    c.Index = index;
    c.Trigger = trig;
    c.Type = type;
    c.Contents = cont;
    return c;
}
}  // namespace

TEST(KwistelCondition, CheckAnswers) {
    const std::vector<UInt4> dioLow0 = {0, 1, 1, 1, 1, 1, 1, 1};
    const std::vector<UInt4> adc = {150};
    const std::vector<UInt4> hadc = {10, 20};
    // In Index, Trigger and Type, -1 accepts whatever the record has, and trigger 32 does the same
    // for signals. A mismatch in one of them, or in the title, gives 0.
    struct Case {
        const char* name;
        VelkarisKwistelCondition cond;
        UInt4 index, trig, type;
        const std::vector<UInt4>* values;
        std::string title;
        Int4 expected;
    } cases[] = {
        {"default matches anything", VelkarisKwistelCondition(), 5, 31, 4, &hadc, "", 1},
        {"default with a foreign title", VelkarisKwistelCondition(), 5, 31, 4, &hadc, "Kicker", 0},
        {"ANY matches SW", Cond(-1, 32, 1, {}), 0, 31, 1, &dioLow0, "", 1},
        {"other file", Cond(1, -1, -1, {}), 0, 3, 1, &dioLow0, "", 0},
        {"other signal", Cond(-1, 2, -1, {}), 0, 3, 1, &dioLow0, "", 0},
        {"other type", Cond(-1, -1, 1, {2, 2, 2, 2, 2, 2, 2, 2}), 0, 3, 2, &adc, "", 0},
        {"DIO all either", Cond(-1, -1, 1, {2, 2, 2, 2, 2, 2, 2, 2}), 0, 3, 1, &dioLow0, "", 1},
        {"DIO input 0 high wanted", Cond(-1, -1, 1, {1, 2, 2, 2, 2, 2, 2, 2}), 0, 3, 1, &dioLow0, "", -1},
        {"DIO exact", Cond(-1, -1, 1, {0, 1, 1, 1, 1, 1, 1, 1}), 0, 3, 1, &dioLow0, "", 1},
        {"LADC no upper bound", Cond(-1, -1, 2, {100, 0}), 0, 3, 2, &adc, "", 1},
        {"LADC above range", Cond(-1, -1, 2, {100, 149}), 0, 3, 2, &adc, "", -1},
        {"LADC second pair", Cond(-1, -1, 3, {0, 10, 150, 150}), 0, 3, 3, &adc, "", 1},
        {"HADC inside", Cond(-1, -1, 4, {10, 10, 0, 20}), 0, 3, 4, &hadc, "", 1},
        {"HADC outside", Cond(-1, -1, 4, {11, 12, 0, 20}), 0, 3, 4, &hadc, "", -1},
        // Contents are read in the layout of the record's type.
        {"any type, unknown record type", Cond(-1, -1, -1, {1, 2}), 0, 3, 5, &adc, "", 0},
        {"any type, LADC record", Cond(-1, -1, -1, {100, 200}), 0, 3, 2, &adc, "", 1},
        // Values missing on either side are not met, never read past.
        {"short DIO record", Cond(-1, -1, 1, {2, 2, 2, 2, 2, 2, 2, 1}), 0, 3, 1, &adc, "", -1},
        {"short HADC contents", Cond(-1, -1, 4, {1, 2}), 0, 3, 4, &hadc, "", -1},
        {"no values at all", Cond(-1, -1, 2, {1, 2}), 0, 3, 2, NULL, "", -1},
    };
    // How the values are read: a DIO entry of 2 accepts either state. Ranges are lower and upper
    // pairs with both ends included; type 2 reads the first pair, type 3 the second, so {0, 10,
    // 150, 150} takes 150. An upper bound of 0 sets no limit, so {100, 0} takes 150 too. HADC
    // needs both pairs to fit: {11, 12, 0, 20} fails on the 10 although 20 is in range.
    for (Case& c : cases) {
        EXPECT_EQ(c.cond.Check(c.index, c.trig, c.type, c.values, c.title), c.expected) << c.name;
    }
    // Once a title is set, the record's title must be equal; another title means the condition
    // does not apply (0), not that it failed (-1).
    VelkarisKwistelCondition titled = Cond(-1, -1, -1, {});
    titled.SetTitle("Kicker");
    EXPECT_EQ(titled.Check(0, 0, 1, &dioLow0, "Kicker"), 1);
    EXPECT_EQ(titled.Check(0, 0, 1, &dioLow0, "Counter"), 0);
}

TEST(KwistelCondition, Setters) {
    EnvGuard quiet("VELKARIS_LOG_QUIET", NULL);
    VelkarisKwistelCondition c;
    // Order matters: SetCont before SetType is refused and stores nothing. Eight values are
    // accepted further down, once the type is DIO.
    EXPECT_EQ(c.SetCont({1, 2}), -1);
    EXPECT_TRUE(c.Contents.empty());
    // Empty strings are answered with 0 but change nothing: the title keeps its default, and Attr
    // keeps the A set just before.
    EXPECT_EQ(c.SetTitle(""), 0);
    EXPECT_EQ(c.Title, "untitled");
    EXPECT_EQ(c.SetAttr("A"), 0);
    EXPECT_EQ(c.SetAttr(""), 0);
    EXPECT_EQ(c.Attr, "A");
    EXPECT_EQ(c.SetTrig("ANY"), 0);
    EXPECT_EQ(c.Trigger, 32);
    EXPECT_EQ(c.SetType("DIO"), 0);
    EXPECT_EQ(c.SetCont({1, 0, 2, 2, 2, 2, 2, 1}), 0);
    EXPECT_EQ(c.Contents.size(), 8u);
    // A refused name does not leave the earlier signal in place: Trigger goes from 32 to -1.
    std::string said = Captured([&] { EXPECT_EQ(c.SetTrig("dio1r"), -1); });
    EXPECT_EQ(c.Trigger, -1);
    EXPECT_NE(said.find("Not much Trigger string dio1r"), std::string::npos);
    VelkarisKwistelCondition copy(c);
    EXPECT_EQ(copy.Contents, c.Contents);
    EXPECT_EQ(copy.Attr, "A");
    // Assignment copies every field; the target shares nothing with the source.
    VelkarisKwistelCondition src = Cond(2, 5, 2, {100, 200, 7});
    // Differs from the default 0, so an assignment that skipped this field would show in the tuple
    // below.
    src.IncrementalVal = 2.5;
    VelkarisKwistelCondition assigned;
    assigned = src;
    src.Contents[0] = 1;
    src.Title = "changed";
    EXPECT_EQ(assigned.Contents, (std::vector<UInt4>{100, 200, 7}));
    EXPECT_EQ(assigned.Title, "untitled");
    EXPECT_EQ(std::make_tuple(assigned.Index, assigned.Trigger, assigned.Type, assigned.IncrementalVal),
              std::make_tuple(2, 5, 2, 2.5));
}

TEST(KwistelCondGroup, CombinedAnswers) {
    // Answers 1, 0, -1 from three conditions on a DIO record of input 0 low.
    VelkarisKwistelCondGroup g;
    // On the record below this condition answers 1 because it wants input 0 low, the next 0
    // because type 2 meets a type 1 record, and the last -1 because it wants input 0 high.
    g.AppendTrigCond(Cond(-1, -1, 1, {0, 2, 2, 2, 2, 2, 2, 2}));
    g.AppendTrigCond(Cond(-1, -1, 2, {}));
    g.AppendTrigCond(Cond(-1, -1, 1, {1, 2, 2, 2, 2, 2, 2, 2}));
    const std::vector<UInt4> v = {0, 0, 0, 0, 0, 0, 0, 0};
    // OR: a single 1 is enough, whatever the -1 beside it.
    g._TriggerCondArrayIsAnd = false;
    EXPECT_EQ(g.TrigFilter(0, 0, 1, &v), 1);
    // AND: a single -1 decides against the record, even with a 1 in the group.
    g._TriggerCondArrayIsAnd = true;
    EXPECT_EQ(g.TrigFilter(0, 0, 1, &v), -1);
    // Neither condition applies here, one by type and one by file index. The group then answers 0
    // in both modes, just like a group without conditions, so that silence can be told from a
    // refusal.
    VelkarisKwistelCondGroup zeros;
    zeros.AppendTrigCond(Cond(-1, -1, 2, {}));
    zeros.AppendTrigCond(Cond(3, -1, -1, {}));
    EXPECT_EQ(zeros.TrigFilter(0, 0, 1, &v), 0);
    zeros._TriggerCondArrayIsAnd = true;
    EXPECT_EQ(zeros.TrigFilter(0, 0, 1, &v), 0);
    EXPECT_EQ(VelkarisKwistelCondGroup().TrigFilter(0, 0, 1, &v), 0);

    VelkarisKwistelCondGroup tof;
    // Without ranges the answer is 0. With them the TOF has to lie in one of the ranges, ends
    // included: 10 and 20 pass, 15 falls in the gap and gives -1.
    EXPECT_EQ(tof.TofFilter(10), 0);
    tof.AppendTofRangeCond({0, 10});
    tof.AppendTofRangeCond({20, 30});
    EXPECT_EQ(tof.TofFilter(10), 1);
    EXPECT_EQ(tof.TofFilter(15), -1);
    EXPECT_EQ(tof.TofFilter(20), 1);
}

TEST(KwistelCondGroup, TimeRanges) {
    EnvGuard quiet("VELKARIS_LOG_QUIET", NULL);
    const Double first = 5000.0;
    VelkarisKwistelCondGroup g;
    EXPECT_EQ(g.TimeFilter(first, first), 0);
    g.AppendTimeRangeCond("PASS", {10, 20, 40});  // the lone 40 is dropped
    ASSERT_EQ(g._TimeRangeCondArray.size(), 1u);
    // A stored entry starts with a code for the kind of range, followed by the bounds: 0 for PASS,
    // 1 for YXA (seen in the dump test) and 2 for DATE.
    EXPECT_EQ(g._TimeRangeCondArray[0], (std::vector<Double>{0, 10, 20}));
    // PASS bounds count from the first clock, the second argument: 5015 is 15 s in and lies
    // between 10 and 20, 5021 is past the end.
    EXPECT_EQ(g.TimeFilter(first + 15, first), 1);
    EXPECT_EQ(g.TimeFilter(first + 21, first), -1);

    VelkarisKwistelCondGroup abs;
    // These bounds are compared with the clock itself: 350 lies in the second pair although the
    // first clock is 1e6, and 250 falls between the pairs.
    abs.AppendTimeRangeCond("YXA", {100, 200, 300, 400});
    EXPECT_EQ(abs.TimeFilter(350, 1e6), 1);
    EXPECT_EQ(abs.TimeFilter(250, 0), -1);

    // Dates become instrument-clock seconds (UTC+9 wall clock, from 2008).
    VelkarisKwistelCondGroup date;
    Captured([&] {
        // Seven numbers make one date: year, month, day, hour, minute, second and a fraction to
        // add. 9:00 at UTC+9 is midnight UTC, the zero of this clock, so 9:00:10 becomes 10 and
        // 9:00:20 with 0.5 becomes 20.5.
        date.AppendTimeRangeCond("DATE", {2008, 1, 1, 9, 0, 10, 0.0, 2008, 1, 1, 9, 0, 20, 0.5});
    });
    ASSERT_EQ(date._TimeRangeCondArray.size(), 1u);
    EXPECT_EQ(date._TimeRangeCondArray[0], (std::vector<Double>{2, 10, 20.5}));
    EXPECT_EQ(date.TimeFilter(15, 0), 1);

    // Refused ranges keep a place: the group still has a time condition.
    std::vector<std::string> said = Lines(Captured([&] {
        // Thirteen numbers are one short of two dates, and the kind below is matched with its
        // case, so both calls are refused.
        date.AppendTimeRangeCond("DATE", std::vector<Double>(13, 1.0));
        date.AppendTimeRangeCond("pass", {1, 2});
    }));
    EXPECT_EQ(date._TimeRangeCondArray.size(), 3u);
    EXPECT_TRUE(date._TimeRangeCondArray[2].empty());
    // The first refusal logs its error and then its 13 values as index:value, filling said[1] to
    // said[13]; the second refusal starts at said[14].
    EXPECT_EQ(AfterStamp(said[0]), "ERROR : VelkarisKwistelCondGroup::AppendTimeRangeCond > wrong parameters ,type=DATE");
    EXPECT_EQ(said[1], "0:1");
    EXPECT_EQ(said[13], "12:1");
    EXPECT_EQ(said[14], "VelkarisKwistelCondGroup::AppendTimeRangeCond >>> wrong type=pass");
    EXPECT_EQ(AfterStamp(said[15]), "ERROR : VelkarisKwistelCondGroup::AppendTimeRangeCond > wrong parameters ,type=pass");
    // The empty entry keeps a refused range from opening the filter: the answer is -1, where a
    // group with no time range at all gives 0.
    VelkarisKwistelCondGroup onlyRefused;
    Captured([&] { onlyRefused.AppendTimeRangeCond("DATE", {1, 2}); });
    EXPECT_EQ(onlyRefused.TimeFilter(0, 0), -1);
}

TEST(KwistelCondGroup, AndListCollectsIndexes) {
    VelkarisKwistelCondGroup fresh;
    fresh.MakeCondArrayAndList();
    EXPECT_TRUE(fresh._TriggerCondArrayAndList.empty());
    // Filled from an empty list: an AND filter names the files it needs.
    VelkarisKwistelCondGroup g;
    g.AppendTrigCond(Cond(5, 0, 1, {}));
    g.AppendTrigCond(Cond(2, 1, 1, {}));
    g.AppendTrigCond(Cond(5, 3, 1, {}));
    g.MakeCondArrayAndList();
    // Indexes 5, 2, 5 come out sorted and without the repeat.
    EXPECT_EQ(g._TriggerCondArrayAndList, (std::vector<UInt4>{2, 5}));
    // An index already in the list is kept, and not doubled when a condition names it again.
    VelkarisKwistelCondGroup held;
    held._TriggerCondArrayAndList = {5};
    held.AppendTrigCond(Cond(2, 0, 1, {}));
    held.AppendTrigCond(Cond(5, 0, 1, {}));
    held.MakeCondArrayAndList();
    EXPECT_EQ(held._TriggerCondArrayAndList, (std::vector<UInt4>{2, 5}));
    VelkarisKwistelCondGroup copy(g);
    EXPECT_EQ(copy._TriggerCondArrayAndList, g._TriggerCondArrayAndList);
    EXPECT_EQ(copy._TriggerCondArray.size(), 3u);
}

TEST(KwistelCondGroup, DumpListsEverything) {
    VelkarisKwistelCondGroup g;
    g.AppendTrigCond(Cond(0, 1, 2, {3, 4}));
    g._TriggerCondArrayIsAnd = true;
    g.MakeCondArrayAndList();
    g.AppendTimeRangeCond("YXA", {1, 2});
    g.AppendTofRangeCond({5, 6});
    std::vector<std::string> out = Lines(Captured([&] { g.Dump(); }));
    // Compared as a whole, so an added, lost or moved line fails. In the time range line the first
    // 1 is the kind code, followed by the bounds 1 and 2; the TOF line has no such code.
    std::vector<std::string> expected = {"------[ VelkarisKwistelCondGroup::Dump() ]---",
                                         std::string(45, '-'),
                                         "[TriggerCondArray Infor]",
                                         "   TriggerCondArrayIsAnd = True",
                                         "   TriggerCondArrayAndList ",
                                         "  i= 0 : False",
                                         "---[ VelkarisKwistelCondition Dump ]---",
                                         " Index 0",
                                         " Trigger 1",
                                         " Type 2",
                                         " Title untitled",
                                         " Attr ",
                                         " IncrementalVal 0",
                                         " Contents :3,4,",
                                         std::string(40, '-'),
                                         std::string(14, '-'),
                                         "[TimeRangeCondArray i=0]",
                                         "Cont=1,1,2,",
                                         std::string(14, '-'),
                                         "[TofRangeCondArray i=0]",
                                         "Cont=5,6"};
    EXPECT_EQ(out, expected);
}
