/*
 * Stores a pixel's pair at its id, enlarging the list when too short and overwriting any earlier
 * pair.
 */
#include "reduction/detector/VelkarisDetectorInfoTfp.hh"

void VelkarisDetectorInfoTfp::AddTfp(UInt4 pixId, Double first, Double second) {
    const size_t need = static_cast<size_t>(pixId) + 1;
    if (TfpList.size() < need) TfpList.resize(need, std::make_pair(0.0, 0.0));
    TfpList[pixId] = std::make_pair(first, second);
}
