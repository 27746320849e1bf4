// The time-dependent background of the event conversion, free of any
// converter type: the per-histogram kernels (the background rate of a TOF
// region, its subtraction, the bins a region's placement adds) and the two
// list-file forms that carry rates per pixel from one conversion to the next.
//
// A pixel's background region is [t0, t1) in microseconds; its placement
// code says how the region was joined to the pixel's bin edges:
//   1 before the first edge (two edges in front)  -> first two bins dropped
//   2 after the last edge (two edges appended)    -> last two bins dropped
//   3 over the first edge (one edge in front)     -> first bin dropped
//   4 over the last edge (one edge appended)      -> last bin dropped
//   5 inside the bins                             -> nothing dropped
//
// List files: ".xml" (root timeDependBackGroundList, normFactor with
// unit="kickers", one backGoundIntensity per pixel id with its rate) or
// ".txt" (four "#" lines, then "pixelId, rate" lines). Rates are counts per
// microsecond of TOF over the whole measurement of normFactor kicker pulses.
#ifndef VELKARIS_VELKARISTIMEDEPENDBACKGROUNDTOOLS_HH
#define VELKARIS_VELKARISTIMEDEPENDBACKGROUNDTOOLS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <utility>
#include <vector>

// The placement code of a stored record value: its integer part (of the value
// plus 0.1); 0 for a negative or non-finite value.
UInt4 VelkarisBackGroundCode(Double stored);

// Bins dropped in front and behind for a placement code; false (nothing
// dropped) for a code other than 1 to 5.
bool VelkarisBackGroundDroppedBins(UInt4 code, size_t* front, size_t* back);

// The rate of the region [t0, t1): over the bins whose lower edge lies in it,
// the sum of the values (intensities) or of their squares (errors) divided
// by the bins' width. edges holds one value more than values. *width is
// that width; 0 (and a rate of 0) when no bin starts inside the region.
Double VelkarisBackGroundRate(const std::vector<Double>& edges, const std::vector<Double>& values, Double t0,
                              Double t1, bool isIntensity, Double* width);

// Subtracts rate x bin width from the bins [front, n - back) into *out (the
// dropped bins left out): intensities v - b, errors sqrt|v^2 - b| (negative
// where v is: the mark of a masked bin).
void VelkarisSubtractBackGround(const std::vector<Double>& edges, const std::vector<Double>& values, Double rate,
                                bool isIntensity, size_t front, size_t back, std::vector<Double>* out);

// One entry of a list file, in file order.
typedef std::pair<UInt4, Double> VelkarisBackGroundEntry;

// Reads an XML list: -1 when the file cannot be loaded or has no list root,
// else 0 with the norm factor and the entries. A pixel id named twice takes
// the rate of its first element for both.
Int4 VelkarisReadBackGroundListXml(const std::string& path, bool quiet, Double* normFactor,
                                   std::vector<VelkarisBackGroundEntry>* entries);

// Reads a text list: -1 when the file cannot be opened, else 0. Only lines
// ended by a newline count; "#" lines are comments, and the one holding
// "normFactor" gives the norm factor (*hasNormFactor set), which is echoed on
// standard output; lines without a comma are passed over.
Int4 VelkarisReadBackGroundListText(const std::string& path, Double* normFactor, bool* hasNormFactor,
                                    std::vector<VelkarisBackGroundEntry>* entries);

// Writes rates[i] as the rate of pixel id i. False when the file cannot be
// written.
bool VelkarisWriteBackGroundListXml(const std::string& path, bool quiet, Int4 kickers,
                                    const std::vector<Double>& rates);
// tofRange: the region of the lowest pixel id that has one, (0, 0) when none.
bool VelkarisWriteBackGroundListText(const std::string& path, const std::vector<UInt4>& runNumbers, Int4 kickers,
                                     std::pair<Double, Double> tofRange, const std::vector<Double>& rates);

#endif
