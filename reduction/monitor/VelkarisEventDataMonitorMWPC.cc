/*
 * Compiles the monitor template for the MWPC converter; the constructor marks the monitor as a
 * readout one.
 */
#include "reduction/monitor/VelkarisEventDataMonitorMWPC.hh"

template class VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterMWPC>;

VelkarisEventDataMonitorMWPC::VelkarisEventDataMonitorMWPC()
    : VelkarisEventDataMonitorTemplate<VelkarisEventDataConverterMWPC>(8) {
    _MessageTag = "VelkarisEventDataMonitorMWPC::";
    isReadout = true;
}
