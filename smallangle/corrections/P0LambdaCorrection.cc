/*
 * Undoes the mixing of spin states caused by a beam that is only partly polarised. The table and
 * both data matrices have to be set before Execute, which finishes its checks before it touches
 * the outputs. It takes the polarization P at the first pixel's wavelengths, solves a two-by-two
 * system for each bin of each up and down pixel pair, and builds the result pixels through
 * SasPixelWith. Both outputs carry the up data's headers.
 */
#include "smallangle/corrections/P0LambdaCorrection.hh"

#include "smallangle/corrections/SasPolarizationTable.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <cmath>

// The keys are read before Remove and set again after Add, so that the new vectors take over the
// roles of the old ones. Other vectors of the up pixel, such as its X, come along with the copy.
// The returned pixel is newly allocated.
ElementContainer* SasPixelWith(ElementContainer* up, const std::vector<Double>& y, const std::vector<Double>& e) {
    ElementContainer* out = new ElementContainer(*up);
    const std::string xk = up->PutXKey(), yk = up->PutYKey(), ek = up->PutEKey();
    out->Remove(yk);
    out->Remove(ek);
    out->Add(yk, y, "None");
    out->Add(ek, e, "None");
    out->SetKeys(xk, yk, ek);
    return out;
}

P0LambdaCorrection::P0LambdaCorrection()
    : _NumOfMulTh(VelkarisGetNumOfMulTh()), _MessageTag("P0LambdaCorrection::"), _Up(NULL), _Down(NULL) {}

P0LambdaCorrection::P0LambdaCorrection(ElementContainerMatrix* up, ElementContainerMatrix* down)
    : _NumOfMulTh(VelkarisGetNumOfMulTh()), _MessageTag("P0LambdaCorrection::"), _Up(up), _Down(down) {}

P0LambdaCorrection::~P0LambdaCorrection() {}

void P0LambdaCorrection::SetData(ElementContainerMatrix* up, ElementContainerMatrix* down) {
    _Up = up;
    _Down = down;
}

bool P0LambdaCorrection::SetPolarizationTable(std::string fileName) {
    return SasSetPolarizationTable(_MessageTag, fileName, _PolLambda, _Pol);
}

bool P0LambdaCorrection::Execute(ElementContainerMatrix* upOut, ElementContainerMatrix* downOut) {
    if (_PolLambda.empty()) {
        VelkarisError(_MessageTag + "Execute >> Not read polarization table. Do SetPolarizationTable.");
        return false;
    }
    if (_Up == NULL || _Down == NULL) {
        VelkarisError(_MessageTag + "Execute >> Not set data. Do SetData.");
        return false;
    }
    ElementContainer* first = SasFirstPixel(_Up);
    // The first pixel supplies the wavelength grid for the whole matrix, so it has to hold a
    // "Lamb" vector.
    if (first == NULL || first->PutP("Lamb") == NULL) {
        VelkarisError(_MessageTag + "Execute >> Given data is invalid.");
        return false;
    }
    const std::vector<Double> P0 = SasPolarizationVector(_Up, _PolLambda, _Pol);
    if (!SasSameStructure(_Up, _Down) || upOut == NULL || downOut == NULL) {
        VelkarisError(_MessageTag + "Execute >> up and down data differ in structure, or an output is missing.");
        return false;
    }
    // Every pixel is read at the first pixel's wavelengths: longer vectors
    // than that grid would index past P0.
    for (UInt4 i = 0; i < _Up->PutSize(); ++i) {
        ElementContainerArray* a = _Up->PutPointer(i);
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            ElementContainer* ec = a->PutPointer(j);
            if (ec->PutP(ec->PutYKey())->size() > P0.size()) {
                VelkarisError(_MessageTag + "Execute >> Given data is invalid.");
                return false;
            }
        }
    }
    // num_threads needs a positive number, so a setting of 0 becomes one thread.
    const int team = _NumOfMulTh == 0 ? 1 : static_cast<int>(_NumOfMulTh);
    upOut->InputHeader(_Up->PutHeader());
    downOut->InputHeader(_Up->PutHeader());
    upOut->Allocate(_Up->PutSize());
    downOut->Allocate(_Up->PutSize());
    size_t masked = 0;
    for (UInt4 i = 0; i < _Up->PutSize(); ++i) {
        ElementContainerArray* ua = _Up->PutPointer(i);
        ElementContainerArray* da = _Down->PutPointer(i);
        ElementContainerArray* na = new ElementContainerArray(ua->PutHeader());
        ElementContainerArray* nb = new ElementContainerArray(ua->PutHeader());
        na->Allocate(ua->PutSize());
        nb->Allocate(ua->PutSize());
        for (UInt4 j = 0; j < ua->PutSize(); ++j) {
            ElementContainer* up = ua->PutPointer(j);
            ElementContainer* dn = da->PutPointer(j);
            const std::vector<Double>& Iu = *up->PutP(up->PutYKey());
            const std::vector<Double>& Su = *up->PutP(up->PutEKey());
            const std::vector<Double>& Id = *dn->PutP(dn->PutYKey());
            const std::vector<Double>& Sd = *dn->PutP(dn->PutEKey());
            const Int4 n = static_cast<Int4>(Iu.size());
            // Starting from zeros gives masked bins their value 0 without a further assignment.
            std::vector<Double> ru(Iu.size(), 0.0), rd(Iu.size(), 0.0), eu(Iu.size(), 0.0), ed(Iu.size(), 0.0);
#pragma omp parallel for schedule(static) num_threads(team) reduction(+ : masked)
            // Each k writes only its own elements and the reduction sums masked, so the threads
            // need no lock.
            for (Int4 k = 0; k < n; ++k) {
                const Double P = P0[static_cast<size_t>(k)];
                // S is the half sum, which does not depend on P, and T the half difference, which
                // partial polarization had shrunk by P. With P = 0.8, measured 92 and 28 give S =
                // 60 and T = 64 / 1.6 = 40, hence 100 and 20.
                const Double S = (Iu[k] + Id[k]) / 2.0, T = (Iu[k] - Id[k]) / (2.0 * P);
                // The same solution written as weights, vu = a * Iu + b * Id and vd = b * Iu + a *
                // Id, which the errors need. For P = 0.8, a = 1.125 and b = -0.125.
                const Double a = (P + 1.0) / (2.0 * P), b = (P - 1.0) / (2.0 * P);
                const Double vu = S + T, vd = S - T;
                // Up and down errors are taken as independent, so they add in quadrature with the
                // weights above.
                const Double su = std::sqrt((Su[k] * a) * (Su[k] * a) + (Sd[k] * b) * (Sd[k] * b));
                const Double sd = std::sqrt((Sd[k] * a) * (Sd[k] * a) + (Su[k] * b) * (Su[k] * b));
                // With P = 0 the two measurements hold no difference to separate, and the
                // divisions above give infinity or NaN.
                if (P == 0.0 || !std::isfinite(vu) || !std::isfinite(vd) || !std::isfinite(su) || !std::isfinite(sd)) {
                    eu[k] = ed[k] = -1.0;
                    ++masked;
                    continue;
                }
                ru[k] = vu;
                rd[k] = vd;
                eu[k] = su;
                ed[k] = sd;
            }
            na->Set(j, SasPixelWith(up, ru, eu));
            nb->Set(j, SasPixelWith(up, rd, ed));
        }
        upOut->Set(i, na);
        downOut->Set(i, nb);
    }
    if (masked > 0)
        VelkarisWarning(_MessageTag + "Execute >> " + std::to_string(masked) +
                        " bins outside the polarization table are set to 0 with error -1");
    return true;
}
