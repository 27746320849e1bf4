// One period of the analysis-environment file: a range of run numbers (both
// ends included) and, per numbered mode of measurement, the wiring-,
// detector- and mask-information file names to use for its runs. The three
// lists have the same length after parsing; a mode the file skips holds
// empty names. A plain record.
#ifndef VELKARIS_ANAENVIRONPERIODINFO_HH
#define VELKARIS_ANAENVIRONPERIODINFO_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <utility>
#include <vector>

class AnaEnvironPeriodInfo {
public:
    AnaEnvironPeriodInfo() : Period(0, 0) {}

    std::pair<UInt4, UInt4> Period;
    std::vector<std::string> WiringInfoList;
    std::vector<std::string> DetectorInfoList;
    std::vector<std::string> MaskInfoList;
};

#endif
