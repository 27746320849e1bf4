/*
 * Fills one filter group of a case and prints it. The Append methods store conditions and ranges
 * in the shapes that the tests in the header read; time ranges become flat lists led by a numeric
 * code, so TimeFilter only compares numbers while sorting. MakeCondArrayAndList gathers
 * trigger-file indexes from the conditions present when it runs, so it has to follow the last
 * AppendTrigCond.
 */
#include "reduction/cases/VelkarisKwistelCondGroup.hh"

#include "facility/T0TreatToolsBase.hh"

#include <algorithm>
#include <iostream>
#include <sstream>

VelkarisKwistelCondGroup::VelkarisKwistelCondGroup() : _TriggerCondArrayIsAnd(false) {}

VelkarisKwistelCondGroup::VelkarisKwistelCondGroup(const VelkarisKwistelCondGroup& other)
    : _TriggerCondArray(other._TriggerCondArray),
      _TriggerCondArrayIsAnd(other._TriggerCondArrayIsAnd),
      _TriggerCondArrayAndList(other._TriggerCondArrayAndList),
      _TimeRangeCondArray(other._TimeRangeCondArray),
      _TofRangeCondArray(other._TofRangeCondArray) {}

VelkarisKwistelCondGroup::~VelkarisKwistelCondGroup() {}

void VelkarisKwistelCondGroup::AppendTrigCond(VelkarisKwistelCondition trigcond) {
    _TriggerCondArray.push_back(trigcond);
}

void VelkarisKwistelCondGroup::AppendTofRangeCond(std::pair<Double, Double> tofrange) {
    _TofRangeCondArray.push_back(tofrange);
}

void VelkarisKwistelCondGroup::AppendTimeRangeCond(std::string type, std::vector<Double> timerange) {
    std::vector<Double> range;
    // Both kinds need at least one start, end pair. PASS with 5, 10, 20, 30, 40 is stored as 0, 5,
    // 10, 20, 30: the code, then two pairs. TimeFilter adds the first clock to the bounds when the
    // code is 0.
    if ((type == "PASS" || type == "YXA") && timerange.size() >= 2) {
        range.push_back(type == "PASS" ? 0.0 : 1.0);
        // A trailing value without a partner is dropped.
        const size_t n = timerange.size() / 2 * 2;
        range.insert(range.end(), timerange.begin(), timerange.begin() + static_cast<std::ptrdiff_t>(n));
    } else if (type == "DATE" && timerange.size() >= 14) {
        // The first seven values are the start and the next seven the end; later ones are ignored.
        // Converting here spares the tests any calendar work per event.
        T0TreatToolsBase tt(8);
        std::vector<Double> start(timerange.begin(), timerange.begin() + 7);
        std::vector<Double> end(timerange.begin() + 7, timerange.begin() + 14);
        range.push_back(2.0);
        range.push_back(tt.convertDateTimeToInstClock(start));
        range.push_back(tt.convertDateTimeToInstClock(end));
    } else if (type != "PASS" && type != "YXA" && type != "DATE") {
        std::cout << "VelkarisKwistelCondGroup::AppendTimeRangeCond >>> wrong type=" << type << std::endl;
    }
    // A known type with too few values ends up here too, not just an unknown one. With the empty
    // entry stored, TimeFilter answers -1 instead of 0 when no other range holds the time.
    if (range.empty()) {
        VelkarisError("VelkarisKwistelCondGroup::AppendTimeRangeCond > wrong parameters ,type=" + type);
        std::ostringstream out;
        for (size_t i = 0; i < timerange.size(); ++i) out << i << ":" << timerange[i] << "\n";
        std::cout << out.str() << std::flush;
    }
    // A refused range still takes its place: the group keeps a time condition.
    _TimeRangeCondArray.push_back(range);
}

void VelkarisKwistelCondGroup::MakeCondArrayAndList() {
    for (size_t i = 0; i < _TriggerCondArray.size(); ++i) {
        // Conditions on the same file share one entry: indexes 2, 0, 2 give the list 0, 2.
        const UInt4 ind = static_cast<UInt4>(_TriggerCondArray[i].Index);
        if (std::find(_TriggerCondArrayAndList.begin(), _TriggerCondArrayAndList.end(), ind) ==
            _TriggerCondArrayAndList.end())
            _TriggerCondArrayAndList.push_back(ind);
    }
    std::sort(_TriggerCondArrayAndList.begin(), _TriggerCondArrayAndList.end());
}

void VelkarisKwistelCondGroup::Dump() {
    {
        std::ostringstream out;
        out << "------[ VelkarisKwistelCondGroup::Dump() ]---\n";
        out << std::string(45, '-') << "\n";
        out << "[TriggerCondArray Infor]\n";
        out << "   TriggerCondArrayIsAnd = " << (_TriggerCondArrayIsAnd ? "True" : "False") << "\n";
        out << "   TriggerCondArrayAndList \n";
        for (size_t i = 0; i < _TriggerCondArrayAndList.size(); ++i)
            out << "  i= " << i << " : " << (_TriggerCondArrayAndList[i] != 0 ? "True" : "False") << "\n";
        // Written out before the conditions dump themselves, because they print straight to
        // std::cout and would otherwise come ahead of this text.
        std::cout << out.str() << std::flush;
    }
    for (size_t i = 0; i < _TriggerCondArray.size(); ++i) _TriggerCondArray[i].Dump();
    std::ostringstream out;
    out << std::string(14, '-') << "\n";
    for (size_t i = 0; i < _TimeRangeCondArray.size(); ++i) {
        out << "[TimeRangeCondArray i=" << i << "]\n" << "Cont=";
        for (size_t j = 0; j < _TimeRangeCondArray[i].size(); ++j) out << _TimeRangeCondArray[i][j] << ",";
        out << "\n";
    }
    out << std::string(14, '-') << "\n";
    for (size_t i = 0; i < _TofRangeCondArray.size(); ++i) {
        out << "[TofRangeCondArray i=" << i << "]\n"
            << "Cont=" << _TofRangeCondArray[i].first << "," << _TofRangeCondArray[i].second << "\n";
    }
    std::cout << out.str() << std::flush;
}
