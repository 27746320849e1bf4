/*
 * Drives a counter with hand-made trigger events and checks the running count and the case number
 * that comes back. The usual path is to choose the counter type, add triggers, set the conversion
 * and the condition type, then give one list per case and feed events through CountEvent, whose
 * answer can depend on the calls before it. Encoder phases, plain and analog counting, kickers,
 * clock slicing, cyclic folding, refused settings and copying are covered. From CountEvent, 0
 * means that the value lies in no case, while the mask value means that no case was decided.
 */
#include "reduction/cases/VelkarisCaseLimits.hh"
#include "reduction/cases/VelkarisKwistelCounter.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <gtest/gtest.h>

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;

namespace {
const UInt4 kNoCase = VELKARISMASKVALUEUINT4;

// DIO input states as the filter hands them over: bit k is input k + 1.
std::vector<UInt4> Inputs(UInt4 bits) {
    // Inputs(0x2) gives {0, 1, 0, ...}: DIO1 low and DIO2 high, which are the levels of phases A
    // and B in the encoder test.
    std::vector<UInt4> v(8);
    for (UInt4 k = 0; k < 8; ++k) v[k] = (bits >> k) & 1u;
    return v;
}

// Goes through the setters, so signal and type are given by name. What attr means is up to the
// counter: a phase letter for the encoder, a step size for a NORMAL counter.
VelkarisKwistelCondition Phase(const char* signal, const char* attr) {
    VelkarisKwistelCondition c;
    c.SetTrig(signal);
    c.SetType("DIO");
    c.SetAttr(attr);
    return c;
}

// A counter of value = count in steps of 1 from 0: case k for (k - 1, k].
void PerCaseUnits(VelkarisKwistelCounter& c, UInt4 cases) {
    // The condition type has to come first: without one, SetConditionList returns -1 and leaves an
    // entry of zeros.
    c.SetConditionType("1");
    for (UInt4 k = 1; k <= cases; ++k)
        c.SetConditionList(k, std::to_string(k - 1) + "," + std::to_string(k));
}
}  // namespace

TEST(KwistelCounter, EncoderCountsForwardAndBack) {
    VelkarisKwistelCounter c;
    EXPECT_EQ(c.SetType("ABP"), 0);
    EXPECT_EQ(c.AddAsABphase(Phase("DIO1R", "A")), 0);
    // One phase cannot tell a direction, so the four edge conditions are built when the second
    // phase arrives.
    EXPECT_TRUE(c.Triggers.empty());
    EXPECT_EQ(c.AddAsABphase(Phase("DIO2F", "B")), 0);  // falling ids fold to rising
    // DIO2F has id 17; taking off 16 gives 1, the id of DIO2R.
    EXPECT_EQ(c.ABphases, std::make_pair(0, 1));
    ASSERT_EQ(c.Triggers.size(), 4u);
    EXPECT_EQ(c.Triggers[0].Attr, "AR");
    EXPECT_EQ(c.Triggers[1].Trigger, 16);
    // The contents hold the levels expected at a forward edge: when B rises both phases are high,
    // when B falls both are low. The other six inputs are 2 and do not matter.
    EXPECT_EQ(c.Triggers[2].Contents, (std::vector<UInt4>{1, 1, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(c.Triggers[3].Contents, (std::vector<UInt4>{0, 0, 2, 2, 2, 2, 2, 2}));
    VelkarisKwistelCondition noSignal;
    EXPECT_EQ(c.AddAsABphase(noSignal), -1);
    c.SetConvVal("1");
    PerCaseUnits(c, 8);
    // Folding changes the value used to find the case, not Counts: a count of 5 is looked up as 1.
    c.SetCyclicRegion("0", "4");

    // sid1 0 and 1 are the rising edges of A and B, 16 and 17 the falling ones. The rows are one
    // sequence and cannot be reordered: whether an edge counts, and in which direction, depends on
    // the edge before it and on the level of the other phase.
    struct Step {
        UInt4 sid1, inputs;
        Double counts;
        UInt4 result;
    } steps[] = {
        {0, 0x1, 1, 1},    // AR, B low: forward
        {1, 0x3, 2, 2},    // BR, A high
        {16, 0x2, 3, 3},   // AD, B high
        {17, 0x0, 4, 4},   // BD, A low
        {0, 0x1, 5, 1},    // AR again: 5 folds to 1
        {16, 0x0, 5, 1},   // a second A edge is a bounce: nothing moves
        {1, 0x2, 4, 4},    // B rises with A low: backwards, 4
    };
    for (const Step& s : steps) {
        std::vector<UInt4> in = Inputs(s.inputs);
        EXPECT_EQ(c.CountEvent(0, s.sid1, 1, &in), s.result) << s.sid1;
        EXPECT_EQ(c.Counts, s.counts) << s.sid1;
    }

    // Before any phase edge an unrelated event counts backwards and becomes
    // the previous signal.
    VelkarisKwistelCounter fresh;
    fresh.SetType("ABP");
    fresh.AddAsABphase(Phase("DIO1R", "A"));
    fresh.AddAsABphase(Phase("DIO2R", "B"));
    std::vector<UInt4> none = Inputs(0);
    // The count moves to -1, but no case comes back because this counter was given no condition
    // type.
    EXPECT_EQ(fresh.CountEvent(0, 31, 1, &none), kNoCase);
    EXPECT_EQ(fresh.Counts, -1.0);
}

TEST(KwistelCounter, NormalAbcAndValueLookup) {
    VelkarisKwistelCounter normal;
    normal.SetType("NORMAL");
    // For NORMAL, AddTriggers turns Attr into the step: 2.5 here, and 1 for the empty Attr of the
    // next trigger.
    VelkarisKwistelCondition byAttr = Phase("DIO3R", "2.5");
    VelkarisKwistelCondition plain = Phase("DIO4R", "");
    normal.AddTriggers(byAttr);
    normal.AddTriggers(plain);
    EXPECT_EQ(normal.Triggers[0].IncrementalVal, 2.5);
    EXPECT_EQ(normal.Triggers[1].IncrementalVal, 1.0);
    normal.SetConvVal("1");
    normal.SetConditionType("2");
    // Condition type 2 takes start, end and width, with spaces allowed around the numbers. This
    // makes four slices, closed below and open above, so 2.5 already belongs to slice 2.
    EXPECT_EQ(normal.SetConditionList(1, " 0, 10 ,2.5"), 0);
    std::vector<UInt4> in = Inputs(0);
    EXPECT_EQ(normal.CountEvent(0, 2, 1, &in), 2u);  // 2.5: slice 2
    EXPECT_EQ(normal.CountEvent(0, 3, 1, &in), 2u);  // 3.5
    EXPECT_EQ(normal.CountEvent(0, 9, 1, &in), 2u);  // no condition met: unchanged
    // The count stands at 3.5; three more steps of 2.5 make 11, beyond the end at 10.
    for (int i = 0; i < 3; ++i) normal.CountEvent(0, 2, 1, &in);
    EXPECT_EQ(normal.Counts, 11.0);
    EXPECT_EQ(normal.CountEvent(0, 9, 1, &in), 0u);  // past the end of the slicing

    VelkarisKwistelCounter abc;
    abc.SetType("ABC");
    VelkarisKwistelCondition adc;
    adc.SetTrig("DIO1R");
    adc.SetType("LADC1");
    abc.AddTriggers(adc);
    // 8388608 (2 to the 23rd) acts as the zero point of the reading: it leaves the count at 0,
    // while a reading of 0 gives -8388608.
    std::vector<UInt4> mid = {8388608}, zero = {0};
    EXPECT_EQ(abc.CountEvent(0, 0, 2, &mid), kNoCase);  // no condition type: no case
    EXPECT_EQ(abc.Counts, 0.0);
    abc.CountEvent(0, 0, 2, &zero);
    EXPECT_EQ(abc.Counts, -8388608.0);

    // Per-case ranges are open below, closed above; the first that holds wins.
    VelkarisKwistelCounter ranges;
    ranges.SetConvVal("1");
    ranges.SetConditionType("1");
    ranges.SetConditionList(3, "1,2");
    // With no triggers the count stays 0, so OrgVal alone sets the value: 1 is outside the range,
    // 2 is inside, and the answer is the id 3 of the list.
    ranges.OrgVal = 1;
    EXPECT_EQ(ranges.CountEvent(0, 0, 1, &in), 0u);
    ranges.OrgVal = 2;
    EXPECT_EQ(ranges.CountEvent(0, 0, 1, &in), 3u);
    EXPECT_EQ(ranges.ConditionRange, std::make_pair(1.0, 2.0));
    VelkarisKwistelCounter noType;
    EXPECT_EQ(noType.SetConditionType("x"), 0);
    EXPECT_EQ(noType.CountEvent(0, 0, 1, &in), kNoCase);
}

TEST(KwistelCounter, KickerCounting) {
    EnvGuard quiet("VELKARIS_LOG_QUIET", NULL);
    VelkarisKwistelCounter k;
    k.SetType("KICKCOUNT");
    VelkarisKwistelCondition kicker = Phase("DIO1R", "");
    // KICKCOUNT tells its triggers apart by title: Kicker restarts the count, Counter adds to it.
    kicker.SetTitle("Kicker");
    VelkarisKwistelCondition counter = Phase("DIO2R", "");
    counter.SetTitle("Counter");
    k.AddTriggers(kicker);
    k.AddTriggers(counter);
    k.SetConvVal("1");
    PerCaseUnits(k, 3);
    std::vector<UInt4> in = Inputs(0);
    EXPECT_EQ(k.CountEvent(0, 1, 1, &in), kNoCase);  // a count before the first kicker
    EXPECT_EQ(k.Counts, 0.0);
    EXPECT_EQ(k.CountEvent(0, 0, 1, &in), 0u);  // first kicker: count 0 is in no range
    EXPECT_EQ(k.CountEvent(0, 1, 1, &in), 1u);
    EXPECT_EQ(k.CountEvent(0, 1, 1, &in), 2u);
    // A kicker while the value is still inside the ranges is skipped.
    std::vector<std::string> said = Lines(Captured([&] { EXPECT_EQ(k.CountEvent(0, 0, 1, &in), 2u); }));
    // The count is 2 and the ranges reach up to 3, so this kicker does not reset it, and both
    // numbers are logged.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(AfterStamp(said[0]), "Message : Skick Kicker in Condition range : val = 2.000000");
    EXPECT_EQ(AfterStamp(said[1]), "Message : Skick Kicker in Condition range : ConditionRange Max = 3.000000");
    // Two more counts give 4, above the upper end 3, so the next kicker is accepted.
    k.CountEvent(0, 1, 1, &in);
    k.CountEvent(0, 1, 1, &in);
    EXPECT_EQ(k.Counts, 4.0);
    EXPECT_EQ(k.CountEvent(0, 0, 1, &in), 0u);  // above the ranges: reset
    EXPECT_EQ(k.Counts, 0.0);
    // With the flag off, a kicker resets a count of 1 that is still inside the ranges, and nothing
    // is logged.
    k.ignoreKickerInConditionRange = false;
    k.CountEvent(0, 1, 1, &in);
    EXPECT_EQ(Captured([&] { k.CountEvent(0, 0, 1, &in); }), "");
    EXPECT_EQ(k.Counts, 0.0);
}

TEST(KwistelCounter, TimeSlicerFromStartSignal) {
    // Both priorities give the same answers up to the last event. That one comes 5 s after the
    // start, in slice 3 of width 2: "case" answers 3, while "signal" lets the trigger win and
    // gives no case.
    for (const char* priority : {"signal", "case"}) {
        VelkarisKwistelCounter t;
        t.SetType("NORMAL");
        // With "Clock" the value is the time since the start signal instead of a count.
        t.SetOrgVal("0", "Clock");
        EXPECT_EQ(t.SetVirtualKickerPriority(priority), 0);
        t.AddTriggers(Phase("DIO1R", ""));
        t.SetConditionType("2");
        t.SetConditionList(1, "0,10,2");
        std::vector<UInt4> in = Inputs(0);
        EXPECT_EQ(t.SetClock(100.0), 0u) << priority;  // not started: the last case
        EXPECT_EQ(t.CountEvent(0, 0, 1, &in, 100.0), kNoCase) << priority;
        EXPECT_EQ(t.StartClock, 100.0);
        // 3 s after the start lies in slice 2 (2 to 4) and 9.9 s in slice 5 (8 to 10); 10 s is the
        // open end and gives 0.
        EXPECT_EQ(t.SetClock(103.0), 2u) << priority;
        EXPECT_EQ(t.SetClock(109.9), 5u) << priority;
        EXPECT_EQ(t.SetClock(110.0), 0u) << priority;
        // With "case" a running case wins over a new start signal.
        EXPECT_EQ(t.CountEvent(0, 0, 1, &in, 105.0), std::string(priority) == "case" ? 3u : kNoCase) << priority;
    }
    VelkarisKwistelCounter bad;
    std::string said = Captured([&] { EXPECT_EQ(bad.SetVirtualKickerPriority("first"), -1); });
    EXPECT_NE(said.find("VelkarisKwistelCounter::SetVirtualKickerPriority::  val is invalid.(first)"), std::string::npos);
    EXPECT_EQ(bad.priorityOnVirtualKicker, "signal");
}

TEST(KwistelCounter, CyclicRegionAndRefusedConditions) {
    EnvGuard quiet("VELKARIS_LOG_QUIET", NULL);
    VelkarisKwistelCounter c;
    // An upper end below the lower one is refused: both ends then hold 10 and the flag stays off.
    EXPECT_EQ(c.SetCyclicRegion("10", "5"), -1);
    EXPECT_EQ(c.CyclicRegion, std::make_pair(10.0, 10.0));
    EXPECT_FALSE(c.hasCyclicRegion);
    EXPECT_EQ(c.SetCyclicRegion("0", "360"), 0);
    c.SetConvVal("1");
    c.SetConditionType("1");
    for (UInt4 k = 1; k <= 36; ++k) c.SetConditionList(k, std::to_string(10 * (k - 1)) + "," + std::to_string(10 * k));
    std::vector<UInt4> in = Inputs(0);
    // Folding takes off whole turns of 360. 370 becomes 10, still case 1 because ranges are closed
    // above; -10 becomes 350, case 35. 3600000005 is ten million turns and 5, case 1; -7200000005
    // ends at 355, case 36.
    struct {
        Double counts;
        UInt4 expected;
    } folds[] = {{370, 1}, {-10, 35}, {355, 36}, {3600000005.0, 1}, {-7200000005.0, 36}};
    for (const auto& f : folds) {
        // Writing Counts directly tests the folding alone: no trigger was added, so the event does
        // not move the count.
        c.Counts = f.counts;
        EXPECT_EQ(c.CountEvent(0, 0, 1, &in), f.expected) << f.counts;
    }

    // Slicings that never end or would make too many cases are refused and
    // leave no entry; so are case ids past the limit.
    VelkarisKwistelCounter s;
    s.SetConditionType("2");
    std::vector<std::string> said = Lines(Captured([&] {
        // Refused in turn: a width of 0, a negative width, a billion slices, a missing width and
        // an id above the limit.
        EXPECT_EQ(s.SetConditionList(1, "0,10,0"), -1);
        EXPECT_EQ(s.SetConditionList(2, "0,10,-1"), -1);
        EXPECT_EQ(s.SetConditionList(3, "0,1e9,1"), -1);
        EXPECT_EQ(s.SetConditionList(4, "0,10"), -1);
        EXPECT_EQ(s.SetConditionList(VELKARIS_MAX_CASE_ID + 1, "0,10,1"), -1);
    }));
    EXPECT_EQ(said.size(), 5u);
    // Ids 1 to 4 have grown the list to five places, all still null; the id above the limit has
    // not grown it.
    EXPECT_EQ(s.ConditionList.size(), 5u);
    for (size_t i = 0; i < s.ConditionList.size(); ++i) EXPECT_EQ(s.ConditionList[i], nullptr) << i;
    EXPECT_EQ(s.CountEvent(0, 0, 1, &in), kNoCase);
    VelkarisKwistelCounter other;
    // Unlike the refused slicings above, this refusal does leave an entry, made of three zeros.
    EXPECT_EQ(other.SetConditionList(2, "1,2,3"), -1);  // no condition type yet
    ASSERT_NE(other.ConditionList[2], nullptr);
    EXPECT_EQ(*other.ConditionList[2], (std::vector<Double>{0, 0, 0}));
}

TEST(KwistelCounter, CopiesAreDeepAndDumpLists) {
    VelkarisKwistelCounter c;
    c.SetType("NORMAL");
    c.AddTriggers(Phase("DIO1R", ""));
    c.SetConditionType("1");
    c.SetConditionList(1, "0,5");
    VelkarisKwistelCounter copy(c);
    ASSERT_NE(copy.ConditionList[1], nullptr);
    // The list holds pointers, so equal contents are not enough: with a shared address, a change
    // in one counter would reach the other.
    EXPECT_NE(copy.ConditionList[1], c.ConditionList[1]);
    EXPECT_EQ(*copy.ConditionList[1], *c.ConditionList[1]);
    copy = c;
    // An entry of condition type 1 is stored as three numbers, its two bounds followed by 0.
    EXPECT_EQ(*copy.ConditionList[1], (std::vector<Double>{0, 5, 0}));
    std::vector<std::string> out = Lines(Captured([&] { c.Dump(); }));
    EXPECT_EQ(out[0], "@@@  VelkarisKwistelCounter dump  @@@");
    EXPECT_EQ(out[1], "Type=1: 0=Encoder A and B phases, 1=1DIO, 2=2DIOs..");
    EXPECT_EQ(out[2], "ABphase=<-1,-1>");
    EXPECT_EQ(out[4], "==== [Index=0]=====---[ VelkarisKwistelCondition Dump ]---");
    EXPECT_EQ(out[out.size() - 1], std::string(15, ' ') + "0,5,0,");
    EXPECT_EQ(out[out.size() - 2], "ConditionList: size=2");
}
