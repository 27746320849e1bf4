#include "core/BinConverter.hh"

#include <algorithm>
#include <iostream>

namespace {

std::vector<Double>* InRange(const std::vector<Double>& grid, Double lo, Double hi) {
    std::vector<Double>* out = new std::vector<Double>();
    for (Double v : grid) {
        if (lo <= v && v <= hi) out->push_back(v);
    }
    return out;
}

}  // namespace

BinConverter::BinConverter(std::vector<Double>& LX, std::vector<Double>& LY, std::vector<Double>& LE,
                           const std::vector<Double>* RX, const std::vector<Double>* RY,
                           const std::vector<Double>* RE)
    : _LX(LX), _LY(LY), _LE(LE), _RX(RX), _RY(RY), _RE(RE), _LXInRange(NULL), _RXInRange(NULL), al(NULL),
      ar(NULL), NewBin(NULL) {}

BinConverter::~BinConverter() {
    delete _LXInRange;
    delete _RXInRange;
    delete al;
    delete ar;
}

Int4 BinConverter::prepare() {
    // An empty (or missing) grid has no range to compare.
    if (_RX == NULL || _RY == NULL || _RE == NULL || _LX.empty() || _RX->empty()) {
        std::cout << "operation failed" << std::endl;
        return -1;
    }
    const std::vector<Double>& R = *_RX;
    const size_t n = _LX.size(), m = R.size();
    const Double a = _LX[0], A = _LX[n - 1], b = R[0], B = R[m - 1];
    if (a > B || A < b) {
        std::cout << "operation failed" << std::endl;
        return -1;
    }
    const Double lo = std::max(a, b), hi = std::min(A, B);
    _LXInRange = InRange(_LX, lo, hi);
    _RXInRange = InRange(R, lo, hi);
    NewBin = (_LXInRange->size() <= _RXInRange->size()) ? _LXInRange : _RXInRange;
    // The chosen grid need not reach the ends of the common range (a coarse
    // background whose last edge inside it is 2000 while both run to 4000):
    // the range's own ends close it, so no counts inside the range are lost.
    if (lo < hi) {
        if (NewBin->empty() || NewBin->front() > lo) NewBin->insert(NewBin->begin(), lo);
        if (NewBin->back() < hi) NewBin->push_back(hi);
    }
    if (NewBin->size() < 2) {
        std::cout << "operation failed, new histogram cannot be created" << std::endl;
        return -1;
    }
    const UInt4 bins = static_cast<UInt4>(NewBin->size() - 1);
    al = new DoubleBinArrange(static_cast<UInt4>(n - 1), bins);
    ar = new DoubleBinArrange(static_cast<UInt4>(m - 1), bins);
    al->SetHist(_LX, _LY, _LE, *NewBin);
    ar->SetHist(R, *_RY, *_RE, *NewBin);
    // Values or errors shorter than their grid: SetHist has reported it and
    // taken nothing, so there is no result to offer.
    if (!al->isSet() || !ar->isSet()) {
        delete al;
        delete ar;
        al = ar = NULL;
        return -1;
    }
    al->Binning(0);
    ar->Binning(0);
    return 1;
}
