// Position parameters per detector id: element n of numAxis_list and of
// position_list belong to detector id n (both lists always have the same
// length). A detector has a position when its parameter vector is non-empty;
// what the parameters mean is up to the detector's geometry (tubes, area
// detectors). A plain record.
#ifndef VELKARIS_VELKARISDETECTORINFOPOSIINFO_HH
#define VELKARIS_VELKARISDETECTORINFOPOSIINFO_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <vector>

class VelkarisDetectorInfoPosiInfo {
public:
    VelkarisDetectorInfoPosiInfo() {}
    VelkarisDetectorInfoPosiInfo(const VelkarisDetectorInfoPosiInfo& obj)
        : numAxis_list(obj.numAxis_list), position_list(obj.position_list) {}
    VelkarisDetectorInfoPosiInfo& operator=(const VelkarisDetectorInfoPosiInfo& obj) = default;
    ~VelkarisDetectorInfoPosiInfo() {}

    void AddPosi(UInt4 detId, UInt4 numAxis, std::vector<Double> params);
    // Empties the entry and trims every empty entry off the end; an id
    // beyond the list gives back the flag unchanged.
    bool DelPosi(UInt4 detId, bool flag);
    UInt4 PutPosiNumAxis(UInt4 detId);
    std::vector<Double> PutPosi(UInt4 detId);
    std::vector<UInt4> PutDetIdList();
    void Clear();

    std::vector<UInt4> numAxis_list;
    std::vector<std::vector<Double> > position_list;
};

#endif
