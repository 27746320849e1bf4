// The event-data monitor of instruments read out by Nodrik modules: the
// monitor template over the Nodrik converter, plus one pixel's spectrum with
// its measurement period and kicker count.
#ifndef VELKARIS_VELKARISEVENTDATAMONITORNODRIK_HH
#define VELKARIS_VELKARISEVENTDATAMONITORNODRIK_HH

#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/monitor/VelkarisEventDataMonitorTemplate.hh"

#ifndef SWIG
// Compiled once, in the library.
extern template class VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterNodrik>;
#endif

class VelkarisEventDataMonitorNodrik : public VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterNodrik> {
public:
    VelkarisEventDataMonitorNodrik();

    // Lent, as PutEventDataConverter.
    VelkarisEventDataConverterNodrik* PutVelkarisEventDataConverterNodrik() { return _EDC; }
    // The spectrum of one pixel and case into ec, with MEASPERIOD and
    // KICKERCOUNT in its header; isGoodStatus false when there is none.
    void OutputEC(ElementContainer* ec, UInt4 pixelId, UInt4 caseId = 1);
};

#endif
