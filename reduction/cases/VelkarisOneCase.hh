// One recorded trigger event of case sorting: its TOF (raw record ticks) and
// the case numbers it belongs to.
#ifndef VELKARIS_VELKARISONECASE_HH
#define VELKARIS_VELKARISONECASE_HH

#include "core/KoltaTypes.hh"

#include <cstddef>
#include <vector>

class VelkarisOneCase {
public:
    UInt4 TOF;
    std::vector<UInt4> Cases;

    VelkarisOneCase() : TOF(0) {}
    VelkarisOneCase(UInt4 _tof, std::vector<UInt4>* _cases) : TOF(_tof) {
        if (_cases != NULL) Cases = *_cases;
    }
    VelkarisOneCase(UInt4 _tof, const UInt4* _cases, size_t n) : TOF(_tof), Cases(_cases, _cases + n) {}
    VelkarisOneCase(const VelkarisOneCase& other) = default;
    VelkarisOneCase(VelkarisOneCase&& other) noexcept = default;
    VelkarisOneCase& operator=(const VelkarisOneCase& other) = default;
    VelkarisOneCase& operator=(VelkarisOneCase&& other) noexcept = default;

    void SetCases(std::vector<UInt4> _cases) { Cases = _cases; }
};

#endif
