// Turns the time-of-flight axis of every pixel spectrum of a direct-geometry
// chopper spectrometer into an energy-transfer axis (stored under "Energy",
// meV), in place on the target matrix (lent through SetTarget, never freed).
// Ei and, unless given, L1 come from the matrix header; each pixel's L2 from
// its "PixelPosition". Bins keep their counts; only their edges move. Arrays
// whose "TYPE" contains "MONITOR" stay in time of flight.
//
// Runs on a team of two threads (never more than the processors), set for
// the calling thread, so later regions of that thread keep it.
#ifndef VELKARIS_TOFTOENERGYTRANSFER_HH
#define VELKARIS_TOFTOENERGYTRANSFER_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"

#include <vector>

class TofToEnergyTransfer : public ManipulatorBase<ElementContainerMatrix> {
public:
    TofToEnergyTransfer();
    ~TofToEnergyTransfer();

    // Tof_offset in microseconds, L1 in millimetres, new_bin: ascending bin
    // edges in meV to re-bin onto (empty: none). True when every pixel of
    // every non-monitor array was converted.
    Bool Tof2EnergyTransfer(Double Tof_offset);
    Bool Tof2EnergyTransfer(Double Tof_offset, std::vector<Double> new_bin);
    Bool Tof2EnergyTransfer(Double L1, Double Tof_offset);
    Bool Tof2EnergyTransfer(Double L1, Double Tof_offset, std::vector<Double> new_bin);
    Bool Tof2EnergyTransferBase(Double L1, Double Tof_offset, std::vector<Double> new_bin);

    void Binning(UInt4 arrayIndex, UInt4 pixelIndex, const std::vector<Double>& new_bin);
    void Binning(ElementContainer* ec, const std::vector<Double>& new_bin);
};

#endif
