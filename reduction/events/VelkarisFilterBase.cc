#include "reduction/events/VelkarisFilterBase.hh"

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace {

// Default carry-over window: the whole 40 ms frame, in 25-ns ticks.
const UInt4 kDefaultWindowEndTicks = 1599960;

// Microseconds to whole ticks; negative or not-a-number values give 0, which
// the plain conversion to an unsigned type would leave undefined.
UInt4 MicroSecToTicks(Double us) {
    const Double ticks = us / YXA_NODRIK_CLOCK_MICROSEC;
    if (!(ticks >= 0.0)) return 0;
    if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<UInt4>(ticks);
}

// One pair, or two pairs whose second starts at 0: one case per frame already.
// A one-entry list [c] names its case too.
bool IsUnambiguous(const std::vector<UInt4>& L) {
    const size_t n = L.size();
    return n == 1 || n == 2 || (n == 4 && L[3] == 0);
}

UInt4 MajorityCase(const std::vector<UInt4>& L) {
    std::map<UInt4, UInt4> counts;
    for (size_t k = 0; k < L.size(); k += 2) ++counts[L[k]];
    UInt4 best = 0, bestCount = 0;
    // Ascending keys: a tie keeps the smaller case.
    for (std::map<UInt4, UInt4>::const_iterator it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > bestCount) {
            best = it->first;
            bestCount = it->second;
        }
    }
    return best;
}

void SetSingle(std::vector<UInt4>& L, UInt4 c) {
    L.assign(2, 0);
    L[0] = c;
}

}  // namespace

VelkarisFilterBase::VelkarisFilterBase() : filterCaseTable(NULL) { InitializeBase(); }

// A subclass destructor has cleared the table already; a base filter that
// was given one frees it here.
VelkarisFilterBase::~VelkarisFilterBase() { Clear(); }

void VelkarisFilterBase::InitializeBase() {
    // A table still held is freed rather than lost.
    Clear();
    _AmbiguityMode = 0;
    _AmbiguityTofRange.clear();
    isFilterReady = false;
    numOfCases = 1;
}

std::vector<UInt4> VelkarisFilterBase::PutListOfCases() { return std::vector<UInt4>(); }

Int4 VelkarisFilterBase::ReadCaseEvent(UInt4, std::vector<std::string>, std::vector<std::string>) { return -1; }

void VelkarisFilterBase::MakeFilterTables() {}

UInt4 VelkarisFilterBase::GetCaseFromTof(UInt4, Double*, std::vector<UInt4>*) { return 0; }

bool VelkarisFilterBase::isTimeSlicing() { return false; }

void VelkarisFilterBase::MakeTimeSlicingCases(std::vector<UInt8>, std::vector<Double>) {}

void VelkarisFilterBase::SetTimeSlicing(std::vector<Double>) {}

Int4 VelkarisFilterBase::ReadCaseInfoFile(std::string) { return 0; }

Int4 VelkarisFilterBase::ReadCaseEventFiles(UInt4, std::vector<std::string>, std::vector<std::vector<UInt8> >) {
    return 0;
}

void VelkarisFilterBase::Clear() {
    if (filterCaseTable != NULL) {
        for (size_t i = 0; i < filterCaseTable->size(); ++i) delete (*filterCaseTable)[i];
        delete filterCaseTable;
        filterCaseTable = NULL;
    }
    filterPulseIdList.clear();
}

void VelkarisFilterBase::DumpCaseTable() {
    if (filterCaseTable == NULL) {
        VelkarisError("VelkarisFileterBase::DumpCaseTable > No CaseTable.");
        return;
    }
    for (size_t i = 0; i < filterCaseTable->size(); ++i) {
        const std::vector<UInt4>* L = (*filterCaseTable)[i];
        if (L == NULL) continue;
        std::ostringstream line;
        line << "frameNo = " << i << " case = ";
        for (size_t k = 0; k < L->size(); ++k) {
            if (k != 0) line << ",";
            line << (*L)[k];
        }
        std::cout << line.str() << std::endl;
    }
}

void VelkarisFilterBase::CheckAmbiguousFrame() {
    if (filterCaseTable == NULL) {
        VelkarisError("VelkarisFilterBase::CheckAmbigousFrame >> No CaseTable.");
        return;
    }
    std::vector<std::vector<UInt4>*>& table = *filterCaseTable;
    if (_AmbiguityMode == 1 || _AmbiguityMode == 2) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i] == NULL || IsUnambiguous(*table[i])) continue;
            SetSingle(*table[i], _AmbiguityMode == 1 ? 0 : MajorityCase(*table[i]));
        }
        return;
    }
    if (_AmbiguityMode != 3) return;

    UInt4 lo = 0, hi = kDefaultWindowEndTicks;
    if (_AmbiguityTofRange.size() >= 2) {
        lo = MicroSecToTicks(_AmbiguityTofRange[0]);
        hi = MicroSecToTicks(_AmbiguityTofRange[1]);
    }
    UInt4 p = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == NULL) continue;
        std::vector<UInt4>& L = *table[i];
        const size_t n = L.size();
        // An empty list has no case to carry; reading its first entry would
        // run past the list.
        if (n == 0) continue;
        if (n == 2) {
            p = L[0];
        } else if (n == 4 && L[3] == 0) {
            p = L[2];
            SetSingle(L, p);
        } else if (n == 1 || L[0] != p) {
            p = L[0];
            SetSingle(L, p);
        } else {
            // A trailing entry without its threshold is not a pair.
            const size_t pairs = n / 2;
            const UInt4 c = (pairs >= 2 && lo <= L[3] && L[3] <= hi) ? L[2] : p;
            p = L[2 * (pairs - 1)];
            SetSingle(L, c);
        }
    }
}
