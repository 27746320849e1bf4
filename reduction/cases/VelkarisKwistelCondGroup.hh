// One filter of a case: trigger conditions (joined with AND or OR), time
// ranges and TOF ranges. Each test answers 1 (met), -1 (not met) or 0 (the
// group has no such condition). The group owns its conditions and ranges by
// value; the case-information reader owns the groups. The tests change
// nothing, so every sorting thread may call them at once.
#ifndef VELKARIS_VELKARISKWISTELCONDGROUP_HH
#define VELKARIS_VELKARISKWISTELCONDGROUP_HH

#include "reduction/cases/VelkarisKwistelCondition.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisKwistelCondGroup {
public:
    std::vector<VelkarisKwistelCondition> _TriggerCondArray;
    bool _TriggerCondArrayIsAnd;
    // Sorted trigger-file indexes of the conditions of an AND group.
    std::vector<UInt4> _TriggerCondArrayAndList;
    // Each: range code (0 PASS, 1 YXA, 2 DATE) followed by start, end pairs.
    std::vector<std::vector<Double> > _TimeRangeCondArray;
    std::vector<std::pair<Double, Double> > _TofRangeCondArray;

    VelkarisKwistelCondGroup();
    VelkarisKwistelCondGroup(const VelkarisKwistelCondGroup& other);
    VelkarisKwistelCondGroup& operator=(const VelkarisKwistelCondGroup& other) = default;
    ~VelkarisKwistelCondGroup();

    void AppendTrigCond(VelkarisKwistelCondition trigcond);
    void AppendTofRangeCond(std::pair<Double, Double> tofrange);
    void AppendTimeRangeCond(std::string type, std::vector<Double> timerange);

    Int4 TrigFilter(UInt4 index, UInt4 trig, UInt4 type, const std::vector<UInt4>* cond) const {
        const size_t n = cond == NULL ? 0 : cond->size();
        return TrigFilter(index, trig, type, n == 0 ? NULL : cond->data(), n);
    }
    Int4 TrigFilter(UInt4 index, UInt4 trig, UInt4 type, const UInt4* cond, size_t n) const {
        if (_TriggerCondArray.empty()) return 0;
        bool anyMet = false, anyFailed = false;
        for (size_t i = 0; i < _TriggerCondArray.size(); ++i) {
            const Int4 r = _TriggerCondArray[i].Check(index, trig, type, cond, n);
            if (r == 1) anyMet = true;
            else if (r == -1) anyFailed = true;
        }
        if (_TriggerCondArrayIsAnd) return anyFailed ? -1 : (anyMet ? 1 : 0);
        return anyMet ? 1 : (anyFailed ? -1 : 0);
    }
    // Both in instrument-clock seconds: the event's clock and the first clock
    // of the measurement (the origin of "PASS" ranges).
    Int4 TimeFilter(Double time_in, Double first_clock) const {
        if (_TimeRangeCondArray.empty()) return 0;
        for (size_t i = 0; i < _TimeRangeCondArray.size(); ++i) {
            const std::vector<Double>& r = _TimeRangeCondArray[i];
            if (r.empty()) continue;
            const Double shift = r[0] == 0.0 ? first_clock : 0.0;
            for (size_t p = 1; p + 1 < r.size(); p += 2) {
                if (shift + r[p] <= time_in && time_in <= shift + r[p + 1]) return 1;
            }
        }
        return -1;
    }
    Int4 TofFilter(Double tof_in) const {
        if (_TofRangeCondArray.empty()) return 0;
        for (size_t i = 0; i < _TofRangeCondArray.size(); ++i) {
            if (_TofRangeCondArray[i].first <= tof_in && tof_in <= _TofRangeCondArray[i].second) return 1;
        }
        return -1;
    }

    void MakeCondArrayAndList();
    void Dump();
};

#endif
