// The event-data monitor of MWPC detectors on the readout electronics: the
// monitor template over the MWPC converter; reference pulse ids are kept
// relative to the first one sorted.
#ifndef VELKARIS_VELKARISEVENTDATAMONITORMWPC_HH
#define VELKARIS_VELKARISEVENTDATAMONITORMWPC_HH

#include "reduction/monitor/VelkarisEventDataMonitorTemplate.hh"
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"

template <>
struct VelkarisMonitorIsReadout<VelkarisEventDataConverterMWPC> {
    static const bool value = true;
};

#ifndef SWIG
// Compiled once, in the library.
extern template class VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterMWPC>;
#endif

class VelkarisEventDataMonitorMWPC : public VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterMWPC> {
public:
    VelkarisEventDataMonitorMWPC();
};

#endif
