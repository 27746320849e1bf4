/*
 * Stores axis counts and position parameters per detector id in two parallel lists; an id without
 * parameters counts as absent when the ids are listed.
 */
#include "reduction/detector/VelkarisDetectorInfoPosiInfo.hh"

#include <utility>

void VelkarisDetectorInfoPosiInfo::AddPosi(UInt4 detId, UInt4 numAxis, std::vector<Double> params) {
    const size_t need = static_cast<size_t>(detId) + 1;
    if (numAxis_list.size() < need) {
        // Ids skipped over get axis count 0 and no parameters: adding parameters for id 5 to an
        // empty record makes six entries, yet PutDetIdList lists only 5.
        numAxis_list.resize(need, 0);
        position_list.resize(need);
    }
    // Scripts may have left the public lists out of step.
    if (position_list.size() < need) position_list.resize(need);
    numAxis_list[detId] = numAxis;
    position_list[detId] = std::move(params);
}

// For an id beyond the list, flag itself is the answer.
bool VelkarisDetectorInfoPosiInfo::DelPosi(UInt4 detId, bool flag) {
    if (detId >= position_list.size()) return flag;
    position_list[detId].clear();
    if (detId < numAxis_list.size()) numAxis_list[detId] = 0;
    // Drops the whole empty tail: with ids 0 and 5 stored, deleting 5 leaves one entry. Gaps
    // further in stay, so indexes keep matching ids.
    while (!numAxis_list.empty() && !position_list.empty() && position_list.back().empty() &&
           numAxis_list.back() == 0) {
        numAxis_list.pop_back();
        position_list.pop_back();
    }
    return true;
}

UInt4 VelkarisDetectorInfoPosiInfo::PutPosiNumAxis(UInt4 detId) {
    return detId < numAxis_list.size() ? numAxis_list[detId] : 0;
}

std::vector<Double> VelkarisDetectorInfoPosiInfo::PutPosi(UInt4 detId) {
    return detId < position_list.size() ? position_list[detId] : std::vector<Double>();
}

std::vector<UInt4> VelkarisDetectorInfoPosiInfo::PutDetIdList() {
    std::vector<UInt4> ids;
    for (size_t i = 0; i < position_list.size(); ++i) {
        if (!position_list[i].empty()) ids.push_back(static_cast<UInt4>(i));
    }
    return ids;
}

void VelkarisDetectorInfoPosiInfo::Clear() {
    numAxis_list.clear();
    position_list.clear();
}
