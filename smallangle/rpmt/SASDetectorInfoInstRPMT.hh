// The sas/rpmt section of a detector-information file, on top of the
// instrument information: channel layout of the RPMT electronics, channel
// shifts, pulse-height windows of both axes and the gravity parameter of
// the incident beam. A plain record, copyable field by field.
#ifndef SANSRED_SASDETECTORINFOINSTRPMT_HH
#define SANSRED_SASDETECTORINFOINSTRPMT_HH

#include "reduction/detector/VelkarisDetectorInfoInstInfo.hh"

#include <utility>

class SASDetectorInfoInstRPMT : public VelkarisDetectorInfoInstInfo {
public:
    SASDetectorInfoInstRPMT();

    UInt4 numOfLines;
    UInt4 binWidth;
    UInt4 sizeXch;
    UInt4 sizeYch;
    Int4 XchShift;
    Int4 YchShift;
    std::pair<UInt4, UInt4> PHRangeX;
    std::pair<UInt4, UInt4> PHRangeY;
    Double incidentGravityParam;

    // The fields on standard output, one a line.
    void Dump();
};

#endif
