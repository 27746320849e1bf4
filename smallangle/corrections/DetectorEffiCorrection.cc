/*
 * Divides intensities and errors bin by bin by a detector efficiency and writes them back into the
 * containers they came from. Execute takes the efficiency from a loaded table by wavelength and
 * secant, N2MonEffiCorrection computes it for one container from a closed formula, and Formula1
 * uses two parameters; each leaves the choice between dividing and masking to DivideBin. Execute
 * needs a target and a successful LoadEffiData first, the RPMT class a target and
 * SetParamsFormula1.
 */
#include "smallangle/corrections/DetectorEffiCorrection.hh"

#include "smallangle/corrections/SasMask.hh"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// 1/|t x u| for a unit u along p; NaN when p is the origin or not finite.
inline Double SecantOf(const Double* t, const Double* p) {
    const Double L = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // The negated test also catches a NaN length, which a plain L <= 0 would let through.
    if (!(L > 0.0) || !std::isfinite(L)) return std::nan("");
    const Double ux = p[0] / L, uy = p[1] / L, uz = p[2] / L;
    // For a unit t the length of the cross product is the sine of the angle between axis and path.
    // With t = (0, 1, 0) and p = (3, 4, 0), u is (0.6, 0.8, 0), the length 0.6 and the secant
    // about 1.667.
    const Double cx = t[1] * uz - t[2] * uy, cy = t[2] * ux - t[0] * uz, cz = t[0] * uy - t[1] * ux;
    return 1.0 / std::sqrt(cx * cx + cy * cy + cz * cz);
}

// Divides one bin by eff, or masks it when eff cannot divide.
inline bool DivideBin(Double& y, Double& e, Double eff) {
    if (eff > 0.0 && std::isfinite(eff)) {
        // Both quotients are tested before either is stored, so a bin changes whole or not at all;
        // an eff of 1e-310 passes the first test but overflows here. A positive eff keeps the sign
        // of e, so a bin that came in with a negative error stays masked.
        const Double ny = y / eff, ne = e / eff;
        if (std::isfinite(ny) && std::isfinite(ne)) {
            y = ny;
            e = ne;
            return true;
        }
    }
    e = SasMaskedError(e);
    return false;
}

}  // namespace

DetectorEffiCorrection::DetectorEffiCorrection() : _Target(NULL), _Effi(NULL) { Initialize(); }

DetectorEffiCorrection::DetectorEffiCorrection(ElementContainerMatrix* ecm) : _Target(ecm), _Effi(NULL) {
    Initialize();
}

DetectorEffiCorrection::DetectorEffiCorrection(ElementContainerMatrix* ecm, std::string fileName)
    : _Target(ecm), _Effi(NULL) {
    Initialize();
    LoadEffiData(fileName);
}

DetectorEffiCorrection::~DetectorEffiCorrection() { delete _Effi; }

// Starts again with a new table and no file name but keeps the target. The constructors set _Effi
// to NULL first because of the delete here, and a pointer taken from PutTable before the call is
// dead afterwards.
void DetectorEffiCorrection::Initialize() {
    delete _Effi;
    _Effi = new SASCalcDetectorEffi();
    _FileName.clear();
    _MessageTag = "DetectorEffiCorrection::";
}

bool DetectorEffiCorrection::LoadEffiData(std::string fileName) {
    if (!_Effi->loadData(fileName)) return false;
    _FileName = fileName;
    return true;
}

// Unlike Execute, this does not normalise the axis: passing (0, 2, 0) for (0, 1, 0) halves the
// result.
Double DetectorEffiCorrection::CalcSecAtPixel(std::vector<Double>* axis, std::vector<Double>* position) {
    if (axis == NULL || position == NULL || axis->size() != 3 || position->size() < 3) return 0.0;
    const Double s = SecantOf(axis->data(), position->data());
    return std::isnan(s) ? 0.0 : s;
}

void DetectorEffiCorrection::Execute() {
    if (_FileName.empty()) {
        std::cout << _MessageTag << "Execute : No load efficiency data file" << std::endl;
        return;
    }
    if (_Target == NULL) {
        std::cout << _MessageTag << "Execute : No target" << std::endl;
        return;
    }
    HeaderBase* mh = _Target->PutHeaderPointer();
    std::vector<std::string> processed = mh->PutStringVector("DATAPROCESSED");
    const SASCalcDetectorEffi& table = *_Effi;
    for (UInt4 i = 0; i < _Target->PutSize(); ++i) {
        ElementContainerArray* arr = _Target->PutPointer(i);
        if (arr == NULL) continue;
        HeaderBase* ah = arr->PutHeaderPointer();
        if (ah->CheckKey("DETPOSINFO") != 1) continue;
        const std::vector<Double> info = ah->PutDoubleVector("DETPOSINFO");
        // Only entries 3 to 5, the axis direction, are used; they are scaled to length 1 below
        // because SecantOf expects a unit axis.
        if (info.size() < 6) continue;
        const Double tl = std::sqrt(info[3] * info[3] + info[4] * info[4] + info[5] * info[5]);
        if (!(tl > 0.0) || !std::isfinite(tl)) continue;
        const Double t[3] = {info[3] / tl, info[4] / tl, info[5] / tl};
        for (UInt4 j = 0; j < arr->PutSize(); ++j) {
            ElementContainer* ec = arr->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* ph = ec->PutHeaderPointer();
            if (ph->CheckKey("PixelPosition") != 1) continue;
            const std::vector<Double> pos = ph->PutDoubleVector("PixelPosition");
            if (pos.size() != 3) continue;
            const Double sec = SecantOf(t, pos.data());
            if (std::isnan(sec)) continue;
            const std::vector<Double>* lp = ec->PutP("Lamb");
            std::vector<Double>* Y = ec->PutP(ec->PutYKey());
            std::vector<Double>* E = ec->PutP(ec->PutEKey());
            if (lp == NULL || Y == NULL || E == NULL) continue;
            const size_t n = Y->size();
            // Bins are matched by index, so Lamb may be longer than Y, as with n + 1 bin edges,
            // but a shorter Lamb or error vector skips the pixel.
            if (lp->size() < n || E->size() < n) continue;
            std::vector<Double> y(*Y), e(*E);
            for (size_t k = 0; k < n; ++k) DivideBin(y[k], e[k], table.PutApproximateVal((*lp)[k], sec));
            // The keys are read before Replace and set again after it, so the pixel ends with the
            // same x, y and error keys whatever Replace does to them.
            const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
            ec->Replace(yk, y);
            ec->Replace(ek, e);
            ec->SetKeys(xk, yk, ek);
        }
    }
    processed.push_back("DetectorEffiCorrection with " + _FileName);
    mh->OverWrite("DATAPROCESSED", processed);
}

void DetectorEffiCorrection::N2MonEffiCorrection(ElementContainer* ec, Double p, Double L, Double w) {
    if (ec == NULL) return;
    const std::vector<Double>* lp = ec->PutP("Lamb");
    std::vector<Double>* Y = ec->PutP(ec->PutYKey());
    std::vector<Double>* E = ec->PutP(ec->PutEKey());
    if (lp == NULL || Y == NULL || E == NULL) return;
    const size_t n = Y->size();
    if (lp->size() < n || E->size() < n) return;
    std::vector<Double> y(*Y), e(*E);
    for (size_t k = 0; k < n; ++k) {
        const Double lam = (*lp)[k];
        // With lam = 5, p = 1 and the default L = 12 and w = 0.5 the factors are about 0.941 and
        // 3.02e-4, so eff is about 2.84e-4. A zero lam or p gives eff = 0 and masks the bin.
        const Double eff =
            std::exp(-0.0111 * lam - 0.0977 * w / 10.0) * (1.0 - std::exp(-5.034e-5 * p * (L / 10.0) * lam));
        DivideBin(y[k], e[k], eff);
    }
    const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
    ec->Replace(yk, y);
    ec->Replace(ek, e);
    ec->SetKeys(xk, yk, ek);
}

// ---- RPMT ---------------------------------------------------------------------

DetectorEffiCorrectionRPMT::DetectorEffiCorrectionRPMT()
    : formula(NULL), _Target(NULL), _MessageTag("DetectorEffiCorrectionRPMT::") {}

DetectorEffiCorrectionRPMT::DetectorEffiCorrectionRPMT(ElementContainerMatrix* ecm)
    : formula(NULL), _Target(ecm), _MessageTag("DetectorEffiCorrectionRPMT::") {}

DetectorEffiCorrectionRPMT::~DetectorEffiCorrectionRPMT() {}

bool DetectorEffiCorrectionRPMT::SetParamsFormula1(Double c, Double d) {
    // assign drops earlier parameters, so repeated calls still leave exactly the two values
    // Formula1 asks for.
    _Params.assign(1, c);
    _Params.push_back(d);
    formula = &DetectorEffiCorrectionRPMT::Formula1;
    return true;
}

bool DetectorEffiCorrectionRPMT::Formula1(ElementContainerMatrix* ecm, std::vector<Double> params) {
    if (ecm == NULL || params.size() != 2) return false;
    if (ecm->PutSize() == 0) return true;
    ElementContainerArray* a0 = ecm->PutPointer(0);
    ElementContainer* e0 = a0 == NULL || a0->PutSize() == 0 ? NULL : a0->PutPointer(0);
    if (e0 == NULL || e0->PutP("Lamb") == NULL) return false;
    const Double c = params[0], d = params[1];
    // This is where the derivative of (1 - exp(-c u)) exp(-d u) is zero. With c = d = 0.5 it lies
    // at ln(2)/0.5 = 1.386, where the efficiency is 0.5 * 0.5 = 0.25; longer wavelengths are
    // divided by that same value.
    const Double lm = std::log((c + d) / d) / c;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* arr = ecm->PutPointer(i);
        if (arr == NULL) continue;
        for (UInt4 j = 0; j < arr->PutSize(); ++j) {
            ElementContainer* ec = arr->PutPointer(j);
            if (ec == NULL) continue;
            const std::vector<Double>* lp = ec->PutP("Lamb");
            std::vector<Double>* Y = ec->PutP(ec->PutYKey());
            std::vector<Double>* E = ec->PutP(ec->PutEKey());
            if (lp == NULL || Y == NULL || E == NULL) continue;
            const size_t n = std::min(Y->size(), std::min(lp->size(), E->size()));
            for (size_t k = 0; k < n; ++k) {
                // NaN lambda_m (d = 0 or c + d <= 0) leaves u = lambda.
                const Double u = (*lp)[k] > lm ? lm : (*lp)[k];
                DivideBin((*Y)[k], (*E)[k], (1.0 - std::exp(-c * u)) * std::exp(-d * u));
            }
        }
    }
    return true;
}

bool DetectorEffiCorrectionRPMT::Execute() {
    if (_Target == NULL || formula == NULL || _Params.empty()) return false;
    return formula(_Target, std::vector<Double>(_Params));
}
