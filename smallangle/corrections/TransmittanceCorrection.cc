/*
 * Turns fitted transmission curves into a division of each bin. Execute picks a path by type, and
 * each path checks the parameters, the target and the sizes before a pixel is changed. For each
 * array the polar angles are read first, then two workers compute T and its error at the pixel's
 * own wavelengths and divide the pixel by them. DumpFactorIntoContainer uses the same factor code
 * but writes T and its error to a second matrix, leaving the target's pixels alone. SetParameters
 * only stores its arguments, so a wrong length is reported at Execute.
 */
#include "smallangle/corrections/TransmittanceCorrection.hh"

#include "smallangle/corrections/SasMask.hh"
#include "smallangle/corrections/SasPixelDivision.hh"
#include "smallangle/corrections/SasPolarizationTable.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

// The type is compared with these strings exactly, including case. "exp" needs three parameters,
// the other two need four.
const std::string TransmittanceCorrection::TRANSMIT_TYPE_EXP = "exp";
const std::string TransmittanceCorrection::TRANSMIT_TYPE_POLY3 = "poly3";
const std::string TransmittanceCorrection::TRANSMIT_TYPE_POLYAPPROX = "PolyApproximation";

namespace {

const Double kPi = 3.141592653589793;

Double PolarAngle(ElementContainer* ec) {
    const std::vector<Double> a = ec->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle");
    return a.empty() ? 0.0 : a[0];
}

// The mean path through a slab for a scattered neutron at angle theta; its
// limit at theta = 0 (and wherever N vanishes) is T itself.
Double AngleTransmission(Double T, Double thetaDeg) {
    const Double c = std::cos(thetaDeg / 180.0 * kPi);
    const Double L = std::log(T);
    // The result is the mean of exp(L * path) between the straight path 1 and the slanted path
    // 1/c. For T = 0.5 at 60 degrees, c = 0.5, L = -0.693 and N = 0.693, which gives 0.25 * 1 /
    // 0.693 = 0.361, between T = 0.5 and T squared = 0.25.
    const Double N = -L * (1.0 / c - 1.0);
    // N is 0 at theta = 0 and also for T = 1; the quotient below would then be 0/0. For a small N,
    // expm1 keeps the digits that exp(N) - 1 would lose.
    if (N == 0.0) return std::exp(L / c);
    return std::exp(L / c) * std::expm1(N) / N;
}

// The polar angles of the pixels of an array (0 for a missing pixel), read in
// the calling thread: a missing key is reported.
std::vector<Double> PolarAngles(ElementContainerArray* arr) {
    std::vector<Double> theta(arr->PutSize(), 0.0);
    for (UInt4 j = 0; j < arr->PutSize(); ++j) {
        ElementContainer* ec = arr->PutPointer(j);
        if (ec != NULL) theta[j] = PolarAngle(ec);
    }
    return theta;
}

// Divides one pixel by the transmission T (error sT); counts the bins it had
// to mask.
size_t DividePixel(ElementContainer* ec, const std::vector<Double>& T, const std::vector<Double>& sT,
                   const SasPixelDivision& division) {
    const std::vector<Double>* ip = ec->PutP("Intensity");
    const std::vector<Double>* ep = ec->PutP("Error");
    if (ip == NULL || ep == NULL) return 0;
    const size_t len = T.size();
    // The output has one bin per wavelength. If the intensity or error vector is shorter, the bins
    // past its end stay 0 with error 0 and are not counted as masked.
    const size_t n = std::min(len, std::min(ip->size(), ep->size()));
    std::vector<Double> nI(len, 0.0), nE(len, 0.0);
    size_t masked = 0;
    for (size_t j = 0; j < n; ++j) {
        const Double Ij = (*ip)[j], Ej = (*ep)[j], t = T[j];
        // These are the two error terms of I/t, from the intensity and from the transmission,
        // added in quadrature. For I = 10, E = 1, t = 0.5 and sT = 0.01 they are 2 and 0.4, so the
        // quotient 20 gets the error 2.04. The absolute value only matters for reading; a negative
        // E passes its sign on in SasDividedBin, so a masked bin stays masked.
        const Double a = std::fabs(Ej) / t, b = Ij * sT[j] / (t * t);
        // Only a transmission above 0 can be divided by (an extrapolated
        // fit may fall below 0, a negative path makes it infinite).
        const bool usable = t > 0.0 && std::isfinite(t);
        if (SasDividedBin(usable, Ij, Ej, Ij / t, std::sqrt(a * a + b * b), nI[j], nE[j])) ++masked;
    }
    division.Store(ec, nI, nE);
    return masked;
}

}  // namespace

TransmittanceCorrection::TransmittanceCorrection()
    : _Type(TRANSMIT_TYPE_EXP), _ErrProp(false), _AngleDep(false), _MessageTag("Transmittance correction>> ") {}

TransmittanceCorrection::TransmittanceCorrection(ElementContainerMatrix* ecm)
    : _Type(TRANSMIT_TYPE_EXP), _ErrProp(false), _AngleDep(false), _MessageTag("Transmittance correction>> ") {
    SetTarget(ecm);
}

TransmittanceCorrection::~TransmittanceCorrection() {}

void TransmittanceCorrection::SetParameters(std::vector<Double> params, std::vector<Double> errors, std::string type,
                                            bool angleDependent) {
    _Params = params;
    _Errors = errors;
    _Type = type;
    _AngleDep = angleDependent;
}

void TransmittanceCorrection::SetErrorPropagation(bool flag) { _ErrProp = flag; }

bool TransmittanceCorrection::Execute() {
    // Only this type needs the thickness from the header, so it has its own path; an unknown type
    // is rejected in _Execute.
    if (_Type == TRANSMIT_TYPE_POLYAPPROX) return _ExecutePolyApproximation();
    return _Execute();
}

bool TransmittanceCorrection::_Enough(const char* op, size_t need) const {
    // Errors count only with error propagation, so an empty error vector is accepted without it.
    if (_Params.size() >= need && (!_ErrProp || _Errors.size() >= need)) return true;
    // Execute checks before its workers call the functions, so only a
    // direct call comes here.
    VelkarisError(_MessageTag + op + " >> needs " + std::to_string(need) +
                  " parameters (and as many errors with error propagation)");
    return false;
}

void TransmittanceCorrection::Exponential(double x, double* T, double* sigma) const {
    if (!_Enough("Exponential", 3)) return;
    const Double p0 = _Params[0], p1 = _Params[1], p2 = _Params[2];
    // The curve is p0 * exp(-p1 * x) + p2. With parameters 1, 0.1 and 0, x = 5 gives exp(-0.5) =
    // 0.607.
    const Double ex = std::exp(-p1 * x);
    *T = p0 * ex + p2;
    // Sigma is written only with error propagation, so a caller that reads it must preset it, as
    // _Factors does with 0. The three terms are the derivatives by p2, p0 and p1 times their
    // errors, with no covariance. An error of 0.01 on p1 alone gives 5 * 0.607 * 0.01 = 0.030 in
    // the example above.
    if (_ErrProp) {
        const Double e0 = _Errors[0], e1 = _Errors[1], e2 = _Errors[2];
        *sigma = std::sqrt(e2 * e2 + (ex * e0) * (ex * e0) + (x * p0 * ex * e1) * (x * p0 * ex * e1));
    }
}

void TransmittanceCorrection::Polynomial3(double x, double* T, double* sigma) const {
    if (!_Enough("Polynomial3", 4)) return;
    *T = _Params[0] + _Params[1] * x + _Params[2] * x * x + _Params[3] * x * x * x;
    if (_ErrProp) {
        const Double a = _Errors[0], b = x * _Errors[1], c = x * x * _Errors[2], d = x * x * x * _Errors[3];
        *sigma = std::sqrt(a * a + b * b + c * c + d * d);
    }
}

void TransmittanceCorrection::PolynominalApproximation(double x, double* T, double* sigma, double a) const {
    if (!_Enough("PolynominalApproximation", 4)) return;
    // The cubic is the attenuation per unit length and a is the path length, so a = 0 gives T = 1
    // whatever the parameters are.
    const Double t = std::exp(-a * (_Params[0] + _Params[1] * x + _Params[2] * x * x + _Params[3] * x * x * x));
    *T = t;
    if (_ErrProp) {
        // The derivative of T by the k-th parameter is -a * x^k * T, hence the common factor t * a
        // in sigma.
        const Double e0 = _Errors[0], e1 = x * _Errors[1], e2 = x * x * _Errors[2], e3 = x * x * x * _Errors[3];
        *sigma = std::sqrt((t * a) * (t * a) * (e0 * e0 + e1 * e1 + e2 * e2 + e3 * e3));
    }
}

bool TransmittanceCorrection::_CheckSizes(size_t need) {
    // Tests the same condition as _Enough, but once in the calling thread, so a shortfall is
    // reported one time and not once per wavelength.
    if (_Params.size() < need || (_ErrProp && _Errors.size() < need)) {
        VelkarisError(_MessageTag + "the type " + _Type + " needs " + std::to_string(need) +
                      " parameters (and as many errors with error propagation)");
        return false;
    }
    return true;
}

bool TransmittanceCorrection::_Thickness(Double& d) {
    HeaderBase* mh = _Target->PutHeaderPointer();
    // The key location tells how the header stores the value: 0 is a missing key, 1 an integer, 2
    // a double, 3 a string, and other kinds are read as a vector whose first element counts. Text
    // that is not a number and an empty vector both give 0, which is accepted and means T = 1.
    const UInt4 kind = mh->PutKeyLocation("TransmittancePolyApproxThick");
    if (kind == 0) {
        VelkarisError("SAS::TransmittanceCorrection::ExecutePolyApproximation >> required argument of thickness");
        return false;
    }
    if (kind == 1) {
        d = mh->PutInt4("TransmittancePolyApproxThick");
    } else if (kind == 2) {
        d = mh->PutDouble("TransmittancePolyApproxThick");
    } else if (kind == 3) {
        d = std::atof(mh->PutString("TransmittancePolyApproxThick").c_str());
    } else {
        const std::vector<Double> v = mh->PutDoubleVector("TransmittancePolyApproxThick");
        d = v.empty() ? 0.0 : v[0];
    }
    // Written as a negated comparison so that NaN is refused too.
    if (!(d >= 0.0) || !std::isfinite(d)) {
        VelkarisError("SAS::TransmittanceCorrection::ExecutePolyApproximation >> the thickness must be a finite "
                      "length of 0 or more (thickness=" +
                      std::to_string(d) + ")");
        return false;
    }
    return true;
}

void TransmittanceCorrection::_Factors(const std::vector<Double>& lamb, Double theta, bool polyApprox, Double thick,
                                       std::vector<Double>& T, std::vector<Double>& sT) const {
    T.assign(lamb.size(), 1.0);
    sT.assign(lamb.size(), 0.0);
    const bool isExp = _Type == TRANSMIT_TYPE_EXP;
    // The path is the thickness times the mean of 1 and 1/cos(theta): thickness 2 at 60 degrees
    // gives 2 * 0.5 * (2 + 1) = 3. The angle therefore enters this form in any case, and _AngleDep
    // is consulted only for the other two types.
    const Double a = polyApprox ? thick * 0.5 * (1.0 / std::cos(theta / 180.0 * kPi) + 1.0) : 0.0;
    for (size_t k = 0; k < lamb.size(); ++k) {
        // Preset because the functions leave sigma alone without error propagation.
        double t = 1.0, s = 0.0;
        if (polyApprox) {
            PolynominalApproximation(lamb[k], &t, &s, a);
        } else {
            if (isExp) Exponential(lamb[k], &t, &s);
            else Polynomial3(lamb[k], &t, &s);
            if (_AngleDep) t = AngleTransmission(t, theta);
        }
        T[k] = t;
        sT[k] = s;
    }
}

void TransmittanceCorrection::_PrintBanner(ElementContainerMatrix* ecm) const {
    std::cout << _MessageTag << "ECM size: " << ecm->PutSize() << std::endl;
    std::cout << _MessageTag << "Function type: " << _Type << std::endl;
    // The line is left open so that the dots of the array loop follow on it.
    std::cout << _MessageTag << "Processing " << std::flush;
}

bool TransmittanceCorrection::_Divide(SasPixelDivision& division, bool polyApprox, Double thick) {
    _PrintBanner(_Target);
    std::vector<Double> theta;
    // The angles are replaced between arrays, while no worker runs, and the workers only read
    // them. T and sT are local to the pixel, so the two threads share no buffer.
    division.Run([&](ElementContainerArray* arr) { theta = PolarAngles(arr); },
                 [&](ElementContainer* ec, UInt4 j) -> size_t {
                     const std::vector<Double>* lp = ec->PutP("Lamb");
                     // A pixel without "Lamb" stays undivided and is not counted as masked.
                     if (lp == NULL) return 0;
                     std::vector<Double> T, sT;
                     _Factors(*lp, theta[j], polyApprox, thick, T, sT);
                     return DividePixel(ec, T, sT, division);
                 });
    division.Finish(_MessageTag + "Execute >> ", "without a usable transmission", "TransmittanceCorrection");
    return true;
}

bool TransmittanceCorrection::_Execute() {
    if (_Params.empty()) return false;
    // Must come before the division object is made, because its constructor reads the target's
    // header.
    if (_Target == NULL) {
        VelkarisError(_MessageTag + "Execute >> no target");
        return false;
    }
    if (_Type != TRANSMIT_TYPE_EXP && _Type != TRANSMIT_TYPE_POLY3) {
        VelkarisError(_MessageTag + "Execute >> unknown function type " + _Type);
        return false;
    }
    if (!_CheckSizes(_Type == TRANSMIT_TYPE_EXP ? 3 : 4)) return false;
    SasPixelDivision division(_Target);
    return _Divide(division, false, 0.0);
}

bool TransmittanceCorrection::_ExecutePolyApproximation() {
    VelkarisMessage("SAS::TransmittanceCorrection::_ExecutePolyApploximation start");
    if (_Params.empty()) return false;
    if (_Target == NULL) {
        VelkarisError(_MessageTag + "Execute >> no target");
        return false;
    }
    if (!_CheckSizes(4)) return false;
    SasPixelDivision division(_Target);
    Double d = 0.0;
    // A bad thickness stops here, before _Divide, so neither the pixels nor the processing record
    // change.
    if (!_Thickness(d)) return false;
    return _Divide(division, true, d);
}

bool TransmittanceCorrection::DumpFactorIntoContainer(ElementContainerMatrix* out) {
    VelkarisMessage("SAS::TransmittanceCorrection::DumpFactorIntoContainer start");
    if (_Params.empty()) return false;
    if (out == NULL || _Target == NULL) {
        VelkarisError(_MessageTag + "DumpFactorIntoContainer >> no target or no output");
        return false;
    }
    // The dump uses the polynomial approximation whatever the stored type is, hence four
    // parameters and the thickness.
    if (!_CheckSizes(4)) return false;
    ElementContainerMatrix* ecm = _Target;
    HeaderBase h;
    // The output gets its own header, rebuilt from the text form of the target's header.
    h.InputString(ecm->PutHeaderPointer()->DumpToString());
    out->InputHeader(h);
    ElementContainer* first = SasFirstPixel(ecm);
    const std::string xkey = first == NULL ? std::string("") : first->PutXKey();
    Double d = 0.0;
    if (!_Thickness(d)) return false;
    std::cout << "# [solveni 240211] thick = " << d << std::endl;

    _PrintBanner(ecm);
    out->Allocate(ecm->PutSize());
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* arr = ecm->PutPointer(i);
        // A missing array becomes an empty one, so the array indices of both matrices agree.
        ElementContainerArray* na = new ElementContainerArray(arr == NULL ? HeaderBase() : arr->PutHeader());
        const Int4 n = arr == NULL ? 0 : static_cast<Int4>(arr->PutSize());
        na->Allocate(static_cast<UInt4>(n));
        std::cout << "." << std::flush;
        const std::vector<Double> theta = arr == NULL ? std::vector<Double>() : PolarAngles(arr);
        // Each worker fills only its own slots here; the output array is set afterwards in the
        // calling thread. A missing pixel leaves NULL in its slot.
        std::vector<ElementContainer*> made(static_cast<size_t>(n), static_cast<ElementContainer*>(NULL));
#pragma omp parallel for schedule(static) num_threads(2)
        for (Int4 j = 0; j < n; ++j) {
            ElementContainer* ec = arr->PutPointer(static_cast<UInt4>(j));
            if (ec == NULL) continue;
            const std::vector<Double>* lp = ec->PutP("Lamb");
            const std::vector<Double> lamb = lp == NULL ? std::vector<Double>() : *lp;
            std::vector<Double> T, sT;
            _Factors(lamb, theta[static_cast<size_t>(j)], true, d, T, sT);
            ElementContainer* ne = new ElementContainer(ec->PutHeader());
            ne->Add("Lamb", lamb, "None");
            // When the x key is "Lamb" itself, the vector has already been added under that name.
            if (xkey != "Lamb") ne->Add(xkey, ec->Put(ec->PutXKey()), "None");
            ne->Add(ec->PutYKey(), T, "none");
            ne->Add(ec->PutEKey(), sT, "none");
            ne->SetKeys(xkey, ec->PutYKey(), ec->PutEKey());
            made[static_cast<size_t>(j)] = ne;
        }
        for (Int4 j = 0; j < n; ++j) na->Set(static_cast<UInt4>(j), made[static_cast<size_t>(j)]);
        out->Set(i, na);
    }
    std::cout << std::endl;
    return true;
}
