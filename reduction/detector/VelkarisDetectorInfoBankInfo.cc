/*
 * Keeps bank names and contents in two parallel lists indexed by bank id, growing them on demand
 * and shrinking them from the end.
 */
#include "reduction/detector/VelkarisDetectorInfoBankInfo.hh"

#include "core/StringTools.hh"

void VelkarisDetectorInfoBankInfo::AddBank(UInt4 bankId, std::string name, std::string conts) {
    const size_t need = static_cast<size_t>(bankId) + 1;
    if (bankNameList.size() < need) {
        bankNameList.resize(need);
        bankConts.resize(need);
    }
    // Scripts may have left the public lists out of step.
    if (bankConts.size() < need) bankConts.resize(need);
    bankNameList[bankId] = name;
    bankConts[bankId] = conts;
}

// An entry inside the list is only emptied, since removing it would shift the ids behind it. One
// call pops at most one trailing entry.
bool VelkarisDetectorInfoBankInfo::DelBank(UInt4 bankId) {
    if (bankId >= bankNameList.size()) return false;
    bankNameList[bankId].clear();
    if (bankId < bankConts.size()) bankConts[bankId].clear();
    if (!bankNameList.empty() && !bankConts.empty() && bankNameList.back().empty() && bankConts.back().empty()) {
        bankNameList.pop_back();
        bankConts.pop_back();
    }
    return true;
}

std::vector<std::string> VelkarisDetectorInfoBankInfo::PutBank(UInt4 bankId) {
    std::vector<std::string> out;
    if (bankId >= bankNameList.size()) return out;
    // The name comes first even when empty, so an empty result means the id lies beyond the list.
    out.push_back(bankNameList[bankId]);
    if (bankId < bankConts.size()) {
        StringTools st;
        for (const std::string& s : st.SplitString(bankConts[bankId], ",", true)) out.push_back(s);
    }
    return out;
}
