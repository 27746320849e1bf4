#include "facility/BinCount.hh"

#include <algorithm>
#include <cmath>

Double FloorBinIndex(Double x, Double width, Double offset) {
    return std::floor(x / width + offset + YXA_BIN_EDGE_TOLERANCE);
}

Double CeilBinIndex(Double x, Double width, Double offset) {
    return std::ceil(x / width + offset - YXA_BIN_EDGE_TOLERANCE);
}

std::vector<Double> CalcSliceRangeAsBinCenterZero(Double min, Double max, Double width) {
    std::vector<Double> ret(3, 0.0);
    const Double kMaxSteps = 1e9;
    if (!(width > 0.0) || !std::isfinite(width) || !std::isfinite(min) || !std::isfinite(max) ||
        std::max(std::fabs(min), std::fabs(max)) / width > kMaxSteps) {
        ret[0] = min;
        ret[1] = min;
        return ret;
    }
    // Edge j lies at (j + 1/2) width.
    const Double first = FloorBinIndex(min, width, -0.5);
    Double last = CeilBinIndex(max, width, -0.5);
    // A range without extent lying on an edge keeps the bin above it; a
    // reversed range has none.
    if (last < first + 1.0) last = max >= min ? first + 1.0 : first;
    ret[0] = (first + 0.5) * width;
    ret[1] = (last + 0.5) * width;
    ret[2] = last - first;
    return ret;
}
