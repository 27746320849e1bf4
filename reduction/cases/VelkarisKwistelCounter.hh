// A trigger counter: a running count that trigger events raise, lower, set
// or reset, turned into a value (ConvVal x count + OrgVal), optionally
// folded into a cyclic region, and looked up in per-case ranges or in an
// equal-width slicing. Types: "ABP" (quadrature encoder on two digital
// inputs), "NORMAL" (event counter, or with the unit "Clock" a time slicer
// restarted by a trigger), "ABC" (an ADC value) and "KICKCOUNT" (counts
// reset by a "Kicker" event). The answer VELKARISMASKVALUEUINT4 means no case.
// A counter carries state from event to event: one thread drives it, in
// record order. It owns its conditions and list entries.
#ifndef VELKARIS_VELKARISKWISTELCOUNTER_HH
#define VELKARIS_VELKARISKWISTELCOUNTER_HH

#include "core/StringTools.hh"
#include "reduction/cases/VelkarisKwistelCondition.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisKwistelCounter {
private:
    StringTools* _StrTools;
    UInt4 _PrevSignal;
    UInt4 _LastCase;
    Int4 _SidAR, _SidAD, _SidBR, _SidBD;

public:
    Int4 Type;  // 0 ABP, 1 NORMAL, 2 ABC, 3 KICKCOUNT, -1 invalid
    std::vector<VelkarisKwistelCondition> Triggers;
    std::pair<Int4, Int4> ABphases;
    Double Counts;
    Double ConvVal;
    Double OrgVal;
    std::string Unit;
    Double StartClock;
    bool hasFirstTrigerAsTimeStart;
    Int4 ConditionType;  // 1 per-case ranges, 2 equal-width slicing
    // Indexed by case id: lo, hi, step each (step unused for type 1); null where unset.
    std::vector<std::vector<Double>*> ConditionList;
    std::pair<Double, Double> ConditionRange;
    bool ignoreKickerInConditionRange;
    std::pair<Double, Double> CyclicRegion;
    bool hasCyclicRegion;
    std::string priorityOnVirtualKicker;

    VelkarisKwistelCounter();
    VelkarisKwistelCounter(const VelkarisKwistelCounter& other);
    VelkarisKwistelCounter& operator=(const VelkarisKwistelCounter& other);
    ~VelkarisKwistelCounter();

    Int4 SetType(std::string type);
    Int4 AddTriggers(VelkarisKwistelCondition trig);
    Int4 AddAsABphase(VelkarisKwistelCondition trig);
    Int4 SetConvVal(std::string convval);
    Int4 SetOrgVal(std::string orgval, std::string unit_in);
    Int4 SetVirtualKickerPriority(std::string val);
    Int4 SetConditionType(std::string val);
    Int4 SetConditionList(UInt4 caseId, std::string conts);
    Int4 SetCyclicRegion(std::string begin, std::string end);

    // Case of a clock record (seconds).
    UInt4 SetClock(Double clock);
    // Case of a trigger event: the arguments of VelkarisKwistelCondition::Check
    // and the instrument clock (s) of the event.
    UInt4 CountEvent(UInt4 index, UInt4 trig, UInt4 type, const std::vector<UInt4>* cond, double clock = 0.0);
    UInt4 CountEvent(UInt4 index, UInt4 trig, UInt4 type, const UInt4* cond, size_t n, double clock = 0.0);
    UInt4 CountEvent(std::vector<UInt4> index, std::vector<UInt4> trig, std::vector<UInt4> type,
                     const std::vector<std::vector<UInt4>*>& cond);

    void Dump();

private:
    void _ClearConditionList();
    void _CopyFrom(const VelkarisKwistelCounter& other);
    Double _Fold(Double v) const;
};

#endif
