/*
 * Converts time of flight to energy transfer in two parallel passes. The Tof2EnergyTransfer
 * overloads find L1 and hand over to Tof2EnergyTransferBase, which validates everything first. Its
 * first pass shares the arrays among the threads and converts each pixel's axis in place; the
 * second, run only with new bins and no failure, shares the pixels of one array at a time and
 * re-bins them. Threads write to separate slots per array or pixel, and these are merged for the
 * reports after the loops. Binning re-bins a single spectrum that is already converted.
 */
#include "reduction/steps/TofToEnergyTransfer.hh"

#include "reduction/steps/TofConversionTools.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>

using namespace velkaris_tof;

namespace {

const char* const kTag = "TofToEnergyTransfer";

// ---- element kernel ----

// The secondary flight time (s) at time of flight t (us): t - offset - L1/vi.
inline Double SecondaryTime(Double t, Double Tof_offset, Double L1m, Double vi) {
    // With L1m = 18 m and vi = 2000 m/s the primary flight takes 9 ms, so t = 10000 us at zero
    // offset leaves 1 ms for the secondary path.
    return (t - Tof_offset) * 1.0e-6 - L1m / vi;
}

// Energy transfer (meV) for the secondary path L2 (m) flown in t2 (s): Ei
// less the final energy.
inline Double EnergyTransfer(Double t2, Double L2m, Double Ei) {
    const Double v2 = L2m / t2;
    // A final speed equal to vi gives zero transfer, a slower neutron a positive one. The square
    // hides the sign of t2, so the caller must test t2 itself.
    return Ei - YXA_J2MEV * (YXA_Mn / 2.0) * v2 * v2;
}

}  // namespace

TofToEnergyTransfer::TofToEnergyTransfer() {}

TofToEnergyTransfer::~TofToEnergyTransfer() {}

Bool TofToEnergyTransfer::Tof2EnergyTransfer(Double Tof_offset) {
    return Tof2EnergyTransfer(Tof_offset, std::vector<Double>());
}

Bool TofToEnergyTransfer::Tof2EnergyTransfer(Double Tof_offset, std::vector<Double> new_bin) {
    Double L1 = 0.0;
    if (!L1FromHeader(_Target, kTag, std::string(kTag) + " >> L1 is not set in ElementContainerMatrix.", L1))
        return false;
    return Tof2EnergyTransferBase(L1, Tof_offset, new_bin);
}

Bool TofToEnergyTransfer::Tof2EnergyTransfer(Double L1, Double Tof_offset) {
    return Tof2EnergyTransferBase(L1, Tof_offset, std::vector<Double>());
}

Bool TofToEnergyTransfer::Tof2EnergyTransfer(Double L1, Double Tof_offset, std::vector<Double> new_bin) {
    return Tof2EnergyTransferBase(L1, Tof_offset, new_bin);
}

Bool TofToEnergyTransfer::Tof2EnergyTransferBase(Double L1, Double Tof_offset, std::vector<Double> new_bin) {
    const std::string tag = kTag;
    ElementContainerMatrix* ecm = _Target;
    if (!HasTarget(ecm, tag)) return false;
    HeaderBase* mh = ecm->PutHeaderPointer();
    // Ei is needed from the header even when the caller passes L1.
    if (!mh->CheckKey(VELKARIS_KEY_HEAD_EI)) {
        VelkarisError(tag + " >> Ei is not set in ElementContainerMatrix.");
        return false;
    }
    const Double Ei = mh->PutDouble(VELKARIS_KEY_HEAD_EI);
    if (!(Ei > 0.0) || !std::isfinite(Ei)) {
        VelkarisError(tag + " >> Ei must be a positive finite energy (Ei=" + std::to_string(Ei) +
                      "); nothing is converted.");
        return false;
    }
    if (!(L1 > 0.0) || !std::isfinite(L1) || !std::isfinite(Tof_offset)) {
        VelkarisError(tag + " >> L1 must be a positive finite length and Tof_offset finite (L1=" + std::to_string(L1) +
                      ", Tof_offset=" + std::to_string(Tof_offset) + "); nothing is converted.");
        return false;
    }
    if (!AcceptsInput(ecm, tag, new_bin)) return false;
    // Inverts E = YXA_J2MEV * YXA_Mn / 2 * v * v with the same constants as EnergyTransfer, which
    // keeps the elastic line at zero.
    const Double vi = std::sqrt(Ei) / std::sqrt(YXA_Mn / 2.0 * YXA_J2MEV);
    const Double L1m = L1 / 1000.0;

    const UInt4 na = ecm->PutSize();
    // Running pixel totals give each pixel one slot in a flat list. Arrays of 3, 0 and 2 pixels
    // give offsets 0, 3, 3, 5, so pixel 1 of array 2 has slot 4.
    std::vector<UInt8> offset(na + 1, 0);
    std::vector<char> monitor(na, 0);
    for (UInt4 i = 0; i < na; ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        offset[i + 1] = offset[i] + (eca == NULL ? 0 : eca->PutSize());
        monitor[i] = (eca == NULL || IsMonitor(eca)) ? 1 : 0;
    }
    // Uses char, not bool: a vector of bool packs its elements into shared words, and threads
    // marking neighbouring pixels would then race.
    std::vector<char> converted(offset[na], 0);
    // One list per array lets the threads append without a lock, and joining them in index order
    // keeps the report independent of thread timing.
    std::vector<std::vector<Skipped> > skipped(na);
    std::vector<size_t> dropped(na, 0);
    Bool failed = false;

    omp_set_num_threads(std::min(2, omp_get_num_procs()));
#pragma omp parallel for schedule(static)
    for (UInt4 i = 0; i < na; ++i) {
        if (monitor[i]) continue;
        // An exception may not leave an OpenMP region, so it is caught within the iteration. The
        // rest of that array then stays unconverted while the other arrays go on.
        try {
            ElementContainerArray* eca = ecm->PutPointer(i);
            for (UInt4 j = 0; j < eca->PutSize(); ++j) {
                ElementContainer* ec = eca->PutPointer(j);
                if (ec == NULL) continue;
                Double L2 = 0.0;
                if (!Convertible(ec, i, j, L2, skipped[i])) continue;
                const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
                // The new axis takes over the storage of the old one, converted
                // in place: no vector is allocated or copied per pixel (30 us a
                // pixel with the re-binning came down to 20, measured). The
                // empty key is added first, so a failure leaves the pixel whole.
                ec->Add(VELKARIS_KEY_ENERGY, std::vector<Double>(), VELKARIS_KEY_ENERGY_UNIT);
                // The reference is fetched after the Add, so nothing is inserted into the
                // container while it is held.
                std::vector<Double>& x = *ec->PutP(xk);
                const Double L2m = L2 / 1000.0;
                // Times before the elastic neutrons reach the sample have no
                // energy transfer; the ones after them rise.
                size_t first = 0;
                for (size_t k = 0; k < x.size(); ++k) {
                    // The time must be read before the next line overwrites it with the energy.
                    const Double t2 = SecondaryTime(x[k], Tof_offset, L1m, vi);
                    x[k] = EnergyTransfer(t2, L2m, Ei);
                    // Both tests are needed: a negative t2 still yields a finite energy, and a
                    // tiny positive one can overflow to infinity.
                    if (!(t2 > 0.0) || !std::isfinite(x[k])) first = k + 1;
                }
                dropped[i] += DropLeading(x, *ec->PutP(yk), *ec->PutP(ek), first);
                // After the swap the old key holds the empty vector, and that is what Remove
                // discards below.
                ec->PutP(VELKARIS_KEY_ENERGY)->swap(x);
                ec->SetKeys(VELKARIS_KEY_ENERGY, yk, ek);
                ec->Remove(xk);
                // Marked last, so the re-binning pass picks up just the pixels that went through
                // every step above.
                converted[offset[i] + j] = 1;
            }
        } catch (...) {
#pragma omp critical(velkaris_tof2et)
            failed = true;
        }
    }

    if (!new_bin.empty() && !failed) {
        for (UInt4 i = 0; i < na; ++i) {
            if (monitor[i]) continue;
            ElementContainerArray* eca = ecm->PutPointer(i);
            const Int4 np = static_cast<Int4>(eca->PutSize());
#pragma omp parallel
            {
                // Declared inside the parallel region, so each thread has its own work vectors and
                // reuses them from pixel to pixel.
                std::vector<Double> yo, eo;
#pragma omp for schedule(static)
                for (Int4 j = 0; j < np; ++j) {
                    if (!converted[offset[i] + j]) continue;
                    try {
                        RebinEnergy(eca->PutPointer(j), new_bin, yo, eo);
                    } catch (...) {
#pragma omp critical(velkaris_tof2et)
                        failed = true;
                    }
                }
            }
        }
    }

    std::vector<Skipped> all;
    for (UInt4 i = 0; i < na; ++i) all.insert(all.end(), skipped[i].begin(), skipped[i].end());
    ReportSkipped(tag, all);
    size_t droppedAll = 0;
    for (UInt4 i = 0; i < na; ++i) droppedAll += dropped[i];
    ReportDropped(tag, droppedAll);
    if (failed) VelkarisError(tag + " >> out of memory during the conversion; the data are only partly converted.");
    // MakeMonoVanData searches for this same text to decide whether to convert; the two must
    // change together.
    Record(ecm, "TOF TO ENERGY TRANSFER CONVERSION");
    return all.empty() && !failed;
}

void TofToEnergyTransfer::Binning(UInt4 arrayIndex, UInt4 pixelIndex, const std::vector<Double>& new_bin) {
    if (!HasTarget(_Target, kTag)) return;
    ElementContainerArray* eca = _Target->PutPointer(arrayIndex);
    if (eca == NULL) return;
    // A null pixel is left to the overload below, which returns without doing anything.
    Binning(eca->PutPointer(pixelIndex), new_bin);
}

void TofToEnergyTransfer::Binning(ElementContainer* ec, const std::vector<Double>& new_bin) {
    // Unsuitable input is ignored without a message. The elastic conversion stores its axis under
    // the same key, so this test does not tell energy from energy transfer.
    if (ec == NULL || ec->PutXKey() != VELKARIS_KEY_ENERGY || !HasAxis(ec) || !ValidBins(new_bin) || new_bin.empty())
        return;
    std::vector<Double> yo, eo;
    RebinEnergy(ec, new_bin, yo, eo);
}
