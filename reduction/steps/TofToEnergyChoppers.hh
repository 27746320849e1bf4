// Turns the time-of-flight axis of every pixel spectrum into a neutron-energy
// axis (stored under "Energy", meV) over the whole flight path L1 + L2, as
// for elastic scattering, in place on the target matrix (lent through
// SetTarget, never freed). Energy falls as time of flight rises, so each
// spectrum is reversed; bins keep their counts. Arrays whose "TYPE" contains
// "MONITOR" stay in time of flight. Runs in the caller's thread.
#ifndef VELKARIS_TOFTOENERGYCHOPPERS_HH
#define VELKARIS_TOFTOENERGYCHOPPERS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"

#include <vector>

class TofToEnergyChoppers : public ManipulatorBase<ElementContainerMatrix> {
public:
    TofToEnergyChoppers();
    ~TofToEnergyChoppers();

    // As TofToEnergyTransfer::Tof2EnergyTransfer: microseconds, millimetres,
    // ascending edges in meV; true when every pixel was converted.
    Bool TofToEnergy(Double Tof_offset);
    Bool TofToEnergy(Double Tof_offset, std::vector<Double> new_bin);
    Bool TofToEnergy(Double L1, Double Tof_offset);
    Bool TofToEnergy(Double L1, Double Tof_offset, std::vector<Double> new_bin);
    Bool TofToEnergyBase(Double L1, Double Tof_offset, std::vector<Double> new_bin);
};

#endif
