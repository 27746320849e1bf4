// Bin counts of ranges given as (min, max, width), shared by every slicer.
// A limit that lies within YXA_BIN_EDGE_TOLERANCE widths of a grid edge is
// taken as lying on it, so a range that is a whole number of widths gets that
// many bins whatever the rounding of its decimal limits: [-1.05, -0.95] and
// [0.95, 1.05] in widths of 0.1 are one bin each. Nothing here is stored.
#ifndef YXA_BINCOUNT_HH
#define YXA_BINCOUNT_HH

#include "core/KoltaHeader.hh"

#include <vector>

// In widths; far above the rounding of a decimal limit (about 1e-16 of the
// limit), far below any width a user means.
const Double YXA_BIN_EDGE_TOLERANCE = 1.0e-6;

// The most bins a slicer lays along one axis; a request for more is refused
// (it would only exhaust memory).
const Double YXA_MAX_SLICE_BINS = 2147483647.0;

// floor(x / width + offset) and ceil(x / width + offset), where a quotient
// within the tolerance of a whole number counts as that number.
Double FloorBinIndex(Double x, Double width, Double offset = 0.0);
Double CeilBinIndex(Double x, Double width, Double offset = 0.0);

// The zero-centred grid of CalcRangeAsBinCenterZero as the slicers lay it,
// as [first edge, last edge, count]: the first edge is the greatest odd
// multiple of width/2 at or below min, the last the least at or above max,
// at least one bin unless max < min (none). A width that is not positive, or
// too small to lay 1e9 bins, gives [min, min, 0].
std::vector<Double> CalcSliceRangeAsBinCenterZero(Double min, Double max, Double width);

#endif
