// Instrument clock at every T0 of a piece of T0 index data, for the
// event-data monitor: the T0 tools report the clock only as the state after
// the whole piece, while the monitor restarts its next read at a T0 inside
// the piece and must neither lose nor add twice the increments around it.
// Reads the files itself; holds nothing between calls (a monitor in any
// thread may use it).
#ifndef VELKARIS_VELKARISMONITORT0CLOCK_HH
#define VELKARIS_VELKARISMONITORT0CLOCK_HH

#include "facility/T0TreatToolsBase.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisMonitorT0Clock : private T0TreatToolsBase {
public:
    // Per T0 record: the clock state (last L clock, increments since) just
    // before the record, and the absolute clock once its increment is added.
    struct Entry {
        std::pair<Double, Double> before;
        Double clock;
    };

    VelkarisMonitorT0Clock() : T0TreatToolsBase(8) {}

    // Walks the records of files (one stream) from record start on, the
    // state before start being state; false when a file cannot be read.
    bool Walk(const std::vector<std::string>& files, UInt8 start, std::pair<Double, Double> state,
              std::vector<Entry>* entries);
    // The event index of the last T0 record of a T0 index file; false when
    // the file holds none or cannot be read.
    bool LastEventIndex(const std::string& file, UInt8* index);

    // What a read from a T0 record on finds, per T0 entry: its record
    // (counted from the start), its event index as its file stores it, its
    // pulse id and clock increment, as the T0 tools' sliced read gives them
    // (pulse ids going on from lastPulseId), and the clock of Walk.
    struct Piece {
        std::vector<UInt8> ordinals, indexes, pulseIds;
        std::vector<Double> diffs;
        std::vector<Entry> clocks;
    };
    // Reads files (one stream) from record start on once, into *bytes (the
    // caller's, kept between reads), and finds both; false (and nothing
    // found) when a file cannot be opened or sized or start lies beyond them.
    bool Read(const std::vector<std::string>& files, UInt8 start, UInt8 lastPulseId,
              std::pair<Double, Double> state, std::vector<UChar>* bytes, Piece* out);

private:
    // One record of the clock walk.
    void _Step(const UChar* rec, std::pair<Double, Double>& state, std::vector<Entry>* entries);
};

#endif
