// Merges the unmasked pixels of a time-of-flight matrix by L sin(theta):
// every listed pixel's time of flight is corrected by a wavelength-dependent
// delay and given a d-spacing axis, the pixels are grouped into equal steps of
// L sin(theta), and each step is summed on the d axis of its first pixel.
// The object holds nothing. LsintMerg changes the pixels it treats (delayed
// "TOF", an added "D_VALUE", keys "D_VALUE"/"Intensity"/"Error"); the result
// array and the pixel list belong to the caller.
#ifndef JOV_MERGLUMO_HH
#define JOV_MERGLUMO_HH

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"

#include <list>
#include <string>
#include <vector>

class MergLumo {
public:
    MergLumo() {}
    ~MergLumo() {}

    // Steps beyond this are refused with a message and an empty array.
    static constexpr UInt4 kMaxSteps = 100000;

    ElementContainerArray LsintMerg(ElementContainerMatrix& Ecm, UInt4 Steps, std::string MaskFile);
    // One entry per unmasked pixel, detector index then pixel index
    // ascending: array index, pixel index and the pixel's "PIXELID", as text.
    std::list<std::vector<std::string> > UnMask(ElementContainerMatrix& ecm, const std::string& maskingfile);
};

// Time of flight (microseconds) less the moderator delay of each wavelength
// over the flight path L (mm), and a fixed 2.4 microseconds.
std::vector<Double> tofDelay(std::vector<Double>& tof, Double L);
// Square root of the sum of squares of every element; 0 for an empty vector.
Double norm(const std::vector<Double>& v);
// a0 b0 + a1 b1 + a2 b2; a missing element counts as 0.
Double dot(const std::vector<Double>& a, const std::vector<Double>& b);

#endif
