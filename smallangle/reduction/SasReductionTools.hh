// Small helpers shared by the in-place steps and averages of the small-angle
// chain: mask tests and guarded vector access. Header only; nothing is owned.
#ifndef SANSRED_SASREDUCTIONTOOLS_HH
#define SANSRED_SASREDUCTIONTOOLS_HH

#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

namespace SasReduction {

// Largest grid a step allocates from a script's ranges and widths: a tiny
// width must be refused, not turned into gigabytes.
const Double kMaxGridCells = 1.0e8;

// "MASKED" equal to 1 excludes an array or a pixel.
inline bool IsMasked(HeaderBase* h) {
    return h != NULL && h->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && h->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1;
}

// The container's vector under key, or NULL without the container's own
// "not registered" report (the averages skip such pixels silently).
inline const std::vector<Double>* Vec(ElementContainer* ec, const std::string& key) {
    if (ec == NULL || ec->CheckKey(key) != 1) return NULL;
    return ec->PutP(key);
}

// The header's three-value "PixelPosition", or false.
inline bool PixelPosition(HeaderBase* h, std::vector<Double>& pos) {
    pos.clear();
    if (h == NULL || h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOSITION) != 1) return false;
    pos = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION);
    return pos.size() >= 3;
}

}  // namespace SasReduction

#endif
