// Neutron paths through the instrument of an equipment manager.
#ifndef KWO_STANDIN_TULVNEUTRONMANAGERKWO_HH
#define KWO_STANDIN_TULVNEUTRONMANAGERKWO_HH

#include "TulvEquipmentManagerKWO.hh"

// Handles neutron energies, flight times and positions against an equipment manager that it only
// points to. The class has no setter for it, so the equipment is chosen at construction.
class TulvNeutronManagerKWO {
public:
    TulvNeutronManagerKWO();
    // The equipment manager is borrowed.
    TulvNeutronManagerKWO(TulvEquipmentManagerKWO* equipment);
    ~TulvNeutronManagerKWO();

    Int4 CalcIncEnergies(Double startTime, Double endTime, Double interval);
    Int4 CalcTof(Double minEnergy, Double maxEnergy, Double interval);
    Int4 SetNeutronData(Int4 nBrag);
    Int4 GetNeutronInfo(neutronInfo* info);
    Int4 PutDetPos(Double x, Double y, Double z);
    Int4 PutScaPos(Double x, Double y, Double z);
    Double ReturnEfficiencyDetector(Double a, Double b);

private:
    // Must outlive this object; a copy of this object points to the same equipment.
    TulvEquipmentManagerKWO* _Equipment;
};

#endif
