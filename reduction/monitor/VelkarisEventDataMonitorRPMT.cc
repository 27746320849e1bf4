/*
 * Compiles the monitor template for the RPMT converter; the constructor marks the monitor as a
 * readout one.
 */
#include "reduction/monitor/VelkarisEventDataMonitorRPMT.hh"

template class VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterRPMT>;

VelkarisEventDataMonitorRPMT::VelkarisEventDataMonitorRPMT()
    : VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterRPMT>(8) {
    _MessageTag = "VelkarisEventDataMonitorRPMT::";
    isReadout = true;
}
