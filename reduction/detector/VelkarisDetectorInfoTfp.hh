// Time-focusing parameters of a detector-information file: element n of
// TfpList is the (first, second) pair of pixel id n; (0, 0) means the pixel
// has none. A plain record.
#ifndef VELKARIS_VELKARISDETECTORINFOTFP_HH
#define VELKARIS_VELKARISDETECTORINFOTFP_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <utility>
#include <vector>

class VelkarisDetectorInfoTfp {
public:
    VelkarisDetectorInfoTfp() {}
    VelkarisDetectorInfoTfp(const VelkarisDetectorInfoTfp& obj) : TfpList(obj.TfpList) {}
    VelkarisDetectorInfoTfp& operator=(const VelkarisDetectorInfoTfp& obj) = default;
    ~VelkarisDetectorInfoTfp() {}

    // Grows the list with (0, 0) pairs up to the id.
    void AddTfp(UInt4 pixId, Double first, Double second);
    void ClearList() { TfpList.clear(); }

    std::vector<std::pair<Double, Double> > TfpList;
};

#endif
