// Rate limit of the lines a decoder prints for single bad records (an unknown
// header byte, a neutron before any T0, a module the wiring does not know, a
// veto). A damaged file can hold millions of such records, and one line each
// would turn a conversion of seconds into hours of printing: only the first
// LIMIT lines of each kind are printed, and Report prints, once per module,
// how many lines of each kind were left out.
//
// Allow may run in several OpenMP workers at once (the counts are atomic);
// Report and Reset run outside parallel regions. The lines go straight to
// standard output, whole, so lines of different workers never mix.
#ifndef VELKARIS_VELKARISPERRECORDWARNINGS_HH
#define VELKARIS_VELKARISPERRECORDWARNINGS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class VelkarisPerRecordWarnings {
public:
    static const UInt8 LIMIT = 100;

    // One kind per text; kind k is the k-th text.
    explicit VelkarisPerRecordWarnings(const std::vector<std::string>& texts);

    // Counts a line of the kind; true while it is one of the first LIMIT
    // since the last Report or Reset.
    bool Allow(UInt4 kind) {
        if (kind >= _NumOfKinds) return false;
        return _Counts[kind].fetch_add(1, std::memory_order_relaxed) < LIMIT;
    }
    // Prints a line whole to standard output when Allow lets it through.
    void Print(UInt4 kind, const std::string& line);
    // For every kind with lines left out, one line: tag, the number left out
    // and the text of the kind; then every count starts again at 0.
    void Report(const std::string& tag);
    // The number of lines of the kind left out since the last report, and
    // its count started again at 0 (for callers that print the report line
    // their own way).
    UInt8 TakeLeftOut(UInt4 kind);
    void Reset();
    // Lines of the kind counted since the last Report or Reset, printed or not.
    UInt8 PutCount(UInt4 kind) const {
        return kind < _NumOfKinds ? _Counts[kind].load(std::memory_order_relaxed) : 0;
    }
    UInt4 PutNumOfKinds() const { return _NumOfKinds; }
    const std::string& PutText(UInt4 kind) const { return _Texts.at(kind); }

    // Writes one line and a line end to standard output in one piece.
    static void WriteLine(const std::string& line);

private:
    UInt4 _NumOfKinds;
    std::vector<std::string> _Texts;
    std::unique_ptr<std::atomic<UInt8>[]> _Counts;

    VelkarisPerRecordWarnings(const VelkarisPerRecordWarnings&);
    VelkarisPerRecordWarnings& operator=(const VelkarisPerRecordWarnings&);
};

// Lets a decoder that limits its per-record lines report those left out;
// does nothing for a decoder without such a limit. Converters call it at the
// end of each module.
template <class Decoder>
inline auto VelkarisReportLeftOutWarnings(Decoder* d, int) -> decltype(d->ReportLeftOutWarnings(), void()) {
    d->ReportLeftOutWarnings();
}
template <class Decoder>
inline void VelkarisReportLeftOutWarnings(Decoder*, long) {}
template <class Decoder>
inline void VelkarisReportLeftOutWarnings(Decoder* d) {
    if (d != NULL) VelkarisReportLeftOutWarnings(d, 0);
}

#endif
