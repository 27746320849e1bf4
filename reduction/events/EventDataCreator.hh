// Synthetic raw data for tests of the decoders, the trigger filter and the
// converters: single Nodrik and Kwistel records encoded as byte strings, and a
// small text script turned into a Nodrik event file and a matching trigger
// event file. Reads nothing but its script; owns its StringTools.
//
// Script lines (items split at ":"):
//   k[:pulseId:clockSec]   a T0 and clock pair (pulse id and clock then
//                          advance by one frame of 0.04 s)
//   n:tof                  a neutron at tof microseconds (event file)
//   t:tof:dio:<n><u|d>     edge of digital input n (trigger file)
#ifndef VELKARIS_EVENTDATACREATOR_HH
#define VELKARIS_EVENTDATACREATOR_HH

#include "core/StringTools.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>

class EventDataCreator {
private:
    StringTools* _st;
    // Bits 3 to 7 and 0 to 2 of byte 4 of the neutron records of output().
    Int4 _HighBits;
    Int4 _SlotBits;

public:
    EventDataCreator();
    ~EventDataCreator();

    // 16 bytes: a Nodrik T0 record with the pulse id, then a clock record.
    std::string encodePidClockEvent(Int4 pulseId, Double clock);
    // 8 bytes: a Nodrik neutron record, pulse heights 1024 and 1024.
    std::string encodeNeutronEvent(Double tof, Int4 high, Int4 slot);
    // 8 bytes: a Kwistel trigger record; the last argument is not used.
    std::string encodeKwistelEvent(Double tof, Int4 signal, Int4 kind, Int4 value, Int4 unused = 0);
    // False when one of the two files cannot be created.
    bool output(std::string scriptFile, std::string eventFile, std::string triggerFile);

private:
    EventDataCreator(const EventDataCreator&);
    EventDataCreator& operator=(const EventDataCreator&);
};

#endif
