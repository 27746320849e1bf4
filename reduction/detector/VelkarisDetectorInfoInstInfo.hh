// Instrument geometry of a detector-information file: primary flight path,
// sample position (always three values), typical secondary flight path and
// typical DS value. A plain record; its fields are read and written directly.
#ifndef VELKARIS_VELKARISDETECTORINFOINSTINFO_HH
#define VELKARIS_VELKARISDETECTORINFOINSTINFO_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <vector>

class VelkarisDetectorInfoInstInfo {
public:
    VelkarisDetectorInfoInstInfo();
    // The copy always holds three sample-position values.
    VelkarisDetectorInfoInstInfo(const VelkarisDetectorInfoInstInfo& obj);
    VelkarisDetectorInfoInstInfo& operator=(const VelkarisDetectorInfoInstInfo& obj);
    ~VelkarisDetectorInfoInstInfo() {}

    Double L1;
    std::vector<Double> SamplePosition;
    // 0 means not given; the editor then derives it from the positions.
    Double TypicalL2;
    Double TypicalDS;
};

#endif
