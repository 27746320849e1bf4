/*
 * Keeps one atomic tally per kind that printing and reporting share: whatever a count holds beyond
 * LIMIT is the number of lines suppressed.
 */
#include "reduction/events/VelkarisPerRecordWarnings.hh"

#include <cstdio>

const UInt8 VelkarisPerRecordWarnings::LIMIT;

VelkarisPerRecordWarnings::VelkarisPerRecordWarnings(const std::vector<std::string>& texts)
    : _NumOfKinds(static_cast<UInt4>(texts.size())), _Texts(texts), _Counts(new std::atomic<UInt8>[texts.size()]) {
    // Before C++20 the new atomics start without a defined value, so zeros must be stored before
    // the first Allow.
    Reset();
}

void VelkarisPerRecordWarnings::WriteLine(const std::string& line) {
    std::string out = line;
    out.push_back('\n');
    fwrite(out.data(), 1, out.size(), stdout);
    fflush(stdout);
}

void VelkarisPerRecordWarnings::Print(UInt4 kind, const std::string& line) {
    if (Allow(kind)) WriteLine(line);
}

UInt8 VelkarisPerRecordWarnings::TakeLeftOut(UInt4 kind) {
    if (kind >= _NumOfKinds) return 0;
    // Reading and zeroing in one step loses no concurrent increment; a count of 250 gives 150 left
    // out, 100 gives 0.
    const UInt8 n = _Counts[kind].exchange(0, std::memory_order_relaxed);
    return n > LIMIT ? n - LIMIT : 0;
}

void VelkarisPerRecordWarnings::Report(const std::string& tag) {
    for (UInt4 k = 0; k < _NumOfKinds; ++k) {
        const UInt8 n = TakeLeftOut(k);
        if (n > 0) WriteLine(tag + std::to_string(n) + " more lines \"" + _Texts[k] + "\" left out");
    }
}

void VelkarisPerRecordWarnings::Reset() {
    for (UInt4 k = 0; k < _NumOfKinds; ++k) _Counts[k].store(0, std::memory_order_relaxed);
}
