/*
 * Converts time-of-flight spectra to elastic neutron energy. The TofToEnergy overloads settle
 * where L1 comes from, the argument or the matrix header, and lead to TofToEnergyBase. That method
 * checks target, lengths and bins before it touches a spectrum, then takes the pixels one by one:
 * cut the unusable leading times, reverse, convert, move the keys to the new axis, re-bin if bins
 * were given. Skipped pixels and dropped entries are gathered on the way and reported once at the
 * end.
 */
#include "reduction/steps/TofToEnergyChoppers.hh"

#include "reduction/steps/TofConversionTools.hh"

#include <algorithm>
#include <cmath>

using namespace velkaris_tof;

namespace {

const char* const kTag = "TofToEnergyChoppers";

// ---- element kernel ----

// Energy (meV) of a neutron flying L (m) in t - offset (us); the constants
// are half the neutron mass (kg) and joule to meV as this step has always
// used them.
inline Double ElasticEnergy(Double t, Double Tof_offset, Double Lm) {
    const Double v = Lm / ((t - Tof_offset) * 1.0e-6);
    // A path of 20 m flown in 10000 us gives v = 2000 m/s and about 20.9 meV; twice the time gives
    // a quarter of that.
    return v * v * 8.3745e-28 * 6.24151e21;
}

}  // namespace

TofToEnergyChoppers::TofToEnergyChoppers() {}

TofToEnergyChoppers::~TofToEnergyChoppers() {}

Bool TofToEnergyChoppers::TofToEnergy(Double Tof_offset) { return TofToEnergy(Tof_offset, std::vector<Double>()); }

Bool TofToEnergyChoppers::TofToEnergy(Double Tof_offset, std::vector<Double> new_bin) {
    Double L1 = 0.0;
    if (!L1FromHeader(_Target, kTag, "TofToEnergyChoppersTransfer >> L1 is not set in ElementContainerMatrix.", L1))
        return false;
    return TofToEnergyBase(L1, Tof_offset, new_bin);
}

Bool TofToEnergyChoppers::TofToEnergy(Double L1, Double Tof_offset) {
    return TofToEnergyBase(L1, Tof_offset, std::vector<Double>());
}

Bool TofToEnergyChoppers::TofToEnergy(Double L1, Double Tof_offset, std::vector<Double> new_bin) {
    return TofToEnergyBase(L1, Tof_offset, new_bin);
}

Bool TofToEnergyChoppers::TofToEnergyBase(Double L1, Double Tof_offset, std::vector<Double> new_bin) {
    const std::string tag = kTag;
    ElementContainerMatrix* ecm = _Target;
    if (!HasTarget(ecm, tag)) return false;
    // The test is written as !(L1 > 0.0) so that a NaN length is refused along with zero and
    // negative ones.
    if (!(L1 > 0.0) || !std::isfinite(L1) || !std::isfinite(Tof_offset)) {
        VelkarisError(tag + " >> L1 must be a positive finite length and Tof_offset finite (L1=" + std::to_string(L1) +
                      ", Tof_offset=" + std::to_string(Tof_offset) + "); nothing is converted.");
        return false;
    }
    if (!AcceptsInput(ecm, tag, new_bin)) return false;
    std::vector<Skipped> skipped;
    size_t dropped = 0;
    std::vector<Double> yo, eo;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || IsMonitor(eca)) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            Double L2 = 0.0;
            if (!Convertible(ec, i, j, L2, skipped)) continue;
            const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
            std::vector<Double> x = ec->PutX(), y = ec->PutY(), e = ec->PutE();
            // A time of flight not after the offset has no energy (it would be
            // infinite or stand out of order).
            size_t first = 0;
            // Keeps the position after the last bad edge, not the first good one, so a stray bad
            // time further on takes everything before it along. The negated comparison also counts
            // NaN as bad.
            for (size_t k = 0; k < x.size(); ++k)
                if (!(x[k] - Tof_offset > 0.0)) first = k + 1;
            dropped += DropLeading(x, y, e, first);
            std::reverse(x.begin(), x.end());
            std::reverse(y.begin(), y.end());
            std::reverse(e.begin(), e.end());
            const Double Lm = (L1 + L2) / 1000.0;
            for (Double& t : x) t = ElasticEnergy(t, Tof_offset, Lm);
            ec->Add(VELKARIS_KEY_ENERGY, x, VELKARIS_KEY_ENERGY_UNIT);
            ec->Replace(yk, y);
            ec->Replace(ek, e);
            // The keys must leave the old axis before it is removed; xk was copied above because
            // PutXKey names the new axis from here on.
            ec->SetKeys(VELKARIS_KEY_ENERGY, yk, ek);
            ec->Remove(xk);
            if (!new_bin.empty()) RebinEnergy(ec, new_bin, yo, eo);
        }
    }
    ReportSkipped(tag, skipped);
    ReportDropped(tag, dropped);
    Record(ecm, "TOF TO ENERGY CONVERSION");
    return skipped.empty();
}
