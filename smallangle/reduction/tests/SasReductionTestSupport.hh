// Synthetic small-angle matrices for the reduction tests: pixels at given
// positions with time-of-flight histograms, or one-bin pixels that already
// carry "Lamb", "Qx", "Qy", "Qz" at chosen values.
#ifndef SANSRED_TESTS_SASREDUCTIONTESTSUPPORT_HH
#define SANSRED_TESTS_SASREDUCTIONTESTSUPPORT_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

namespace sas_test {

// Builds the synthetic data from the inside out: a pixel from TofPixel or OneBin goes into a
// detector made by Bank, and the caller adds that to a matrix, where SetBanks writes the headers
// that name the banks. TofPixel is raw input for the early steps; OneBin already holds the
// wavelength and Q values that the averaging steps read.
inline ElementContainer TofPixel(const std::vector<Double>& pos, const std::vector<Double>& tof,
                                 const std::vector<Double>& y, const std::vector<Double>& e) {
    ElementContainer ec;
    // An empty position leaves the key out, which is how tests make a pixel without a known place.
    if (!pos.empty()) ec.AddToHeader(VELKARIS_KEY_HEAD_PIXELPOSITION, pos);
    ec.Add("TOF", tof, "microsecond");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", e, "counts");
    ec.SetKeys("TOF", "Intensity", "Error");
    return ec;
}

// A pixel of one bin at Q = (qx, qy, qz).
inline ElementContainer OneBin(Double qx, Double qy, Double qz, Double y, Double e, Double lam = 5.0) {
    ElementContainer ec;
    ec.Add("TOF", std::vector<Double>{0.0, 1.0});
    ec.Add("Intensity", std::vector<Double>{y}, "counts");
    ec.Add("Error", std::vector<Double>{e}, "counts");
    ec.SetKeys("TOF", "Intensity", "Error");
    ec.Add("Lamb", std::vector<Double>{lam}, "Ang");
    // Q vectors hold values at the edges, two for one bin. Both are equal, so the centre of the
    // bin is exactly the value asked for, while "Lamb" has one value per bin.
    ec.Add("Qx", std::vector<Double>{qx, qx}, "1/Ang");
    ec.Add("Qy", std::vector<Double>{qy, qy}, "1/Ang");
    ec.Add("Qz", std::vector<Double>{qz, qz}, "1/Ang");
    return ec;
}

inline ElementContainerArray Bank(Int4 bankId, Int4 detId, const std::vector<ElementContainer>& pixels) {
    ElementContainerArray eca;
    eca.AddToHeader(VELKARIS_KEY_HEAD_BANKID, bankId);
    eca.AddToHeader(VELKARIS_KEY_HEAD_DETID, detId);
    // Detectors start unmasked; tests of masking set the flag on single pixels.
    eca.AddToHeader(VELKARIS_KEY_HEAD_MASKED, 0);
    for (size_t i = 0; i < pixels.size(); ++i) eca.Add(pixels[i]);
    return eca;
}

inline void SetBanks(ElementContainerMatrix& ecm, const std::vector<Int4>& ids, const std::vector<std::string>& names) {
    // Ids and names are matched by index, so both vectors need the same length and order.
    ecm.AddToHeader(VELKARIS_KEY_HEAD_BANKIDLIST, ids);
    ecm.AddToHeader(VELKARIS_KEY_HEAD_BANKNAMELIST, names);
    ecm.AddToHeader(VELKARIS_KEY_HEAD_RUNNUMBER, std::string("SAS000123"));
}

}  // namespace sas_test

#endif
