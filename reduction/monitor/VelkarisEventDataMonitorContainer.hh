// What the event-data monitor keeps of one DAQ module between updates: its
// event and T0 index files with their sizes, where the next T0 read starts,
// the T0 entries carried over to the next update and the clock range read.
//
// Positions: CurrentPosi_t0b counts T0 index records over the module's T0
// index files one after another; event indexes in the left-over tables count
// records over its event files one after another. The monitor owns one
// record per registered module.
#ifndef VELKARIS_VELKARISEVENTDATAMONITORCONTAINER_HH
#define VELKARIS_VELKARISEVENTDATAMONITORCONTAINER_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisEventDataMonitorContainer {
public:
    // (path, size in bytes), entry i being the file of sequence number i.
    std::vector<std::pair<std::string, UInt8> > Edbfiles;
    std::vector<std::pair<std::string, UInt8> > T0bfiles;
    // T0 entries not counted yet, up to (not including) the entry at
    // CurrentPosi_t0b, which the next read delivers again.
    std::vector<UInt8> LeftPulseIdTable;
    std::vector<UInt8> LeftT0IndexTable;
    std::vector<Double> LeftDiffClockTable;
    UInt8 CurrentPosi_edb;
    UInt8 CurrentPosi_t0b;
    // Instrument clock of the first and the last T0 read; (-1, -1) before any.
    std::pair<Double, Double> MeasClockSliced;
    // Clock state of the T0 tools just before the record at CurrentPosi_t0b.
    std::pair<Double, Double> CurrentClockSliced;
    // Pulse id of the T0 at CurrentPosi_t0b.
    UInt8 LastPulseId;
    // Per T0 index file, the number added to its event indexes to count them
    // over the event files (known for every file that a later one follows).
    std::vector<UInt8> T0bEventOffsets;

    VelkarisEventDataMonitorContainer()
        : CurrentPosi_edb(0),
          CurrentPosi_t0b(0),
          MeasClockSliced(-1.0, -1.0),
          CurrentClockSliced(0.0, 0.0),
          LastPulseId(0) {}
};

#endif
