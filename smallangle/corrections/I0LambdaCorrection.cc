/*
 * Divides each pixel of the target in place by a spectrum interpolated at the pixel's own
 * wavelengths and, if a table file is given, by a polarisation. Execute() drops masked points from
 * the kept spectrum, checks it and hands DividePixel to SasPixelDivision as the work per pixel.
 * The two-argument Execute stores the spectrum, calls Execute() and only then loads the table and
 * divides by it, so its false return can come after the matrix has been divided by the spectrum.
 */
#include "smallangle/corrections/I0LambdaCorrection.hh"

#include "smallangle/corrections/SasMask.hh"
#include "smallangle/corrections/SasPixelDivision.hh"
#include "smallangle/corrections/SasPolarizationTable.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Divides one pixel by the kept spectrum; counts the bins it had to mask.
size_t DividePixel(ElementContainer* ec, const std::vector<Double>& L0, const std::vector<Double>& I0,
                   const std::vector<Double>& E0, bool errProp, const SasPixelDivision& division) {
    const std::vector<Double>* lp = ec->PutP("Lamb");
    const std::vector<Double>* ip = ec->PutP("Intensity");
    const std::vector<Double>* ep = ec->PutP("Error");
    if (lp == NULL || ip == NULL || ep == NULL) return 0;
    const size_t n = std::min(lp->size(), std::min(ip->size(), ep->size()));
    std::vector<Double> lamb(*lp), I(*ip), E(*ep);
    std::vector<Double> nI(lamb.size(), 0.0), nE(lamb.size(), 0.0);
    size_t masked = 0;
    for (size_t j = 0; j < n; ++j) {
        const Double Ij = I[j], Ej = E[j], lj = lamb[j];
        Double i0 = 0.0, s0 = 0.0;
        bool inside = false;
        // k is the first point at or above lj; L0.size() means that lj lies above the spectrum. An
        // exact hit is handled apart from the interpolation because the first point has no left
        // neighbour.
        const size_t k = static_cast<size_t>(std::lower_bound(L0.begin(), L0.end(), lj) - L0.begin());
        if (k < L0.size() && L0[k] == lj) {
            i0 = I0[k];
            s0 = errProp ? E0[k] : 0.0;
            inside = true;
        } else if (k > 0 && k < L0.size()) {
            // With points at 2 and 4, I0 of 10 and 20 and errors of 3 and 4, a bin at 3 gets t =
            // 0.5, i0 = 15 and s0 = sqrt(1.5^2 + 2^2) = 2.5.
            const Double t = (lj - L0[k - 1]) / (L0[k] - L0[k - 1]);
            i0 = I0[k - 1] + (I0[k] - I0[k - 1]) * t;
            s0 = errProp ? std::sqrt(((1.0 - t) * E0[k - 1]) * ((1.0 - t) * E0[k - 1]) + (t * E0[k]) * (t * E0[k]))
                         : 0.0;
            inside = true;
        }
        // Only an I0 above 0 divides; elsewhere a bin is masked whatever its value.
        const bool usable = inside && i0 > 0.0 && std::isfinite(i0);
        // A zero intensity stays 0, which nI already holds, and in a usable bin its error is kept
        // undivided.
        if (Ij == 0.0) {
            nE[j] = usable ? Ej : SasMaskedError(Ej);
            if (!usable) ++masked;
            continue;
        }
        // When usable is false, r and ne may be infinite or NaN, so SasDividedBin gets the flag
        // along with them. With Ij = 10, Ej = 1, i0 = 2 and s0 = 0.2, r is 5 and ne is sqrt(0.5^2
        // + 0.5^2) = 0.707.
        const Double r = Ij / i0;
        const Double ne = std::sqrt((s0 * r / i0) * (s0 * r / i0) + (Ej / i0) * (Ej / i0));
        if (SasDividedBin(usable, Ij, Ej, r, ne, nI[j], nE[j])) ++masked;
    }
    // Bins past the shorter vector keep what they held.
    for (size_t j = n; j < lamb.size(); ++j) {
        nI[j] = j < I.size() ? I[j] : 0.0;
        nE[j] = j < E.size() ? E[j] : 0.0;
    }
    division.Store(ec, nI, nE);
    return masked;
}

}  // namespace

I0LambdaCorrection::I0LambdaCorrection() : _ErrProp(false), _MessageTag("I0(lambda) correction>> ") {}

I0LambdaCorrection::I0LambdaCorrection(ElementContainerMatrix* ecm)
    : _ErrProp(false), _MessageTag("I0(lambda) correction>> ") {
    SetTarget(ecm);
}

I0LambdaCorrection::~I0LambdaCorrection() {}

void I0LambdaCorrection::SetI0Lambda(ElementContainer ec) { _I0 = ec; }

bool I0LambdaCorrection::SetPolarizationTable(std::string fileName) {
    return SasSetPolarizationTable(_MessageTag, fileName, _PolLambda, _Pol);
}

void I0LambdaCorrection::SetErrorPropagation(bool flag) { _ErrProp = flag; }

bool I0LambdaCorrection::Execute(ElementContainer ec, std::string polFile) {
    SetI0Lambda(ec);
    if (!Execute()) return false;
    if (polFile.empty()) return true;
    if (!SetPolarizationTable(polFile)) return false;
    return _ExecPolarizationCorrection();
}

bool I0LambdaCorrection::Execute() {
    ElementContainerMatrix* ecm = _Target;
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "Execute >> no target");
        return false;
    }
    std::vector<Double> L0, I0, E0;
    {
        const std::vector<Double>* l = _I0.PutP("Lamb");
        const std::vector<Double>* i = _I0.PutP("Intensity");
        const std::vector<Double>* e = _I0.PutP("Error");
        if (l == NULL || i == NULL || e == NULL) return false;
        const size_t n = std::min(l->size(), std::min(i->size(), e->size()));
        for (size_t k = 0; k < n; ++k) {
            // A negative error marks a masked point of the spectrum. Dropping it lets the
            // interpolation bridge the gap: with points at 1, 2 and 3 and the one at 2 masked, a
            // bin at 2 gets the mean of the other two.
            if ((*e)[k] < 0.0) continue;
            L0.push_back((*l)[k]);
            I0.push_back((*i)[k]);
            E0.push_back((*e)[k]);
        }
    }
    if (L0.size() < 2) return false;
    // The bisection needs rising wavelengths; a spectrum that does not rise
    // would give silently wrong divisors.
    for (size_t k = 1; k < L0.size(); ++k) {
        // The negation makes a NaN wavelength fail as well; equal wavelengths must fail because
        // their difference is the divisor in DividePixel.
        if (!(L0[k] > L0[k - 1])) {
            VelkarisError(_MessageTag + "Execute >> wavelengths of I0(lambda) must rise");
            return false;
        }
    }
    SasPixelDivision division(ecm);
    std::cout << _MessageTag << "ECM size: " << ecm->PutSize() << std::endl;
    std::cout << _MessageTag << "Processing " << std::flush;
    const bool errProp = _ErrProp;
    division.Run([](ElementContainerArray*) {},
                 [&](ElementContainer* ec, UInt4) { return DividePixel(ec, L0, I0, E0, errProp, division); });
    division.Finish(_MessageTag + "Execute >> ", "outside I0(lambda) or with a zero I0", "I0LambdaCorrection");
    return true;
}

bool I0LambdaCorrection::_ExecPolarizationCorrection() {
    if (_PolLambda.empty()) {
        VelkarisError(_MessageTag + "_ExecPolarizationCorrection >> Polarization data is not loaded.");
        return false;
    }
    ElementContainerMatrix* ecm = _Target;
    ElementContainer* first = SasFirstPixel(ecm);
    if (first == NULL) return true;
    // One vector serves the whole matrix and is matched by index, so the pixels must share their
    // wavelengths; the size test below notices only a different number of bins.
    const std::vector<Double> P = SasPolarizationVector(ecm, _PolLambda, _Pol);
    const std::string ykey = first->PutYKey(), ekey = first->PutEKey();
    size_t masked = 0;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* arr = ecm->PutPointer(i);
        if (arr == NULL) continue;
        for (UInt4 j = 0; j < arr->PutSize(); ++j) {
            ElementContainer* ec = arr->PutPointer(j);
            if (ec == NULL) continue;
            std::vector<Double>* Y = ec->PutP(ykey);
            std::vector<Double>* E = ec->PutP(ekey);
            // A mismatch ends the work at this pixel; those before it are already divided.
            if (Y == NULL || Y->size() != P.size() || E == NULL || E->size() < P.size()) {
                VelkarisError(_MessageTag +
                              "_ExecPolarizationCorrection >> Intensity size is not match with Polarization points");
                return false;
            }
            for (size_t k = 0; k < P.size(); ++k) {
                // A zero P gives infinity or NaN here, which the next test catches before anything
                // is stored. With P = 0.8, an intensity of 8 with error 2 becomes 10 with error
                // 2.5; a negative error stays negative under a positive P, so a mask from the I0
                // step survives.
                const Double y = (*Y)[k] / P[k], e = (*E)[k] / P[k];
                if (P[k] == 0.0 || !std::isfinite(y) || !std::isfinite(e)) {
                    (*E)[k] = SasMaskedError((*E)[k]);
                    ++masked;
                    continue;
                }
                (*Y)[k] = y;
                (*E)[k] = e;
            }
        }
    }
    if (masked > 0)
        VelkarisWarning(_MessageTag + "_ExecPolarizationCorrection >> " + std::to_string(masked) +
                        " bins outside the polarization table are kept undivided and masked");
    return true;
}
