/*
 * Gives each pixel wavelengths computed from its x vector. Execute settles the flight path _L1,
 * has the angles calculated if that is still to be done, then offers each pixel to _FastTofPixel
 * and falls back to _OnePixel when that declines. The Calc methods differ only in their formula
 * and share Convert for the choice between bin centres and x values. A time-of-flight pixel that
 * cannot be converted sets _TofFailed and the loop goes on; Execute reads the flag at the end and
 * then leaves the step unrecorded.
 */
#include "smallangle/reduction/CreateLambVector.hh"

#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/steps/VelkarisReductionCommon.hh"
#include "smallangle/reduction/SasReductionTools.hh"

#include <cmath>
#include <iostream>
#include <utility>

namespace {
const char* const kTag = "CreateLambVector::";

// Values at the x values, or at the bin centres.
template <typename F>
std::vector<Double> Convert(const std::vector<Double>& x, Bool perValue, F f) {
    // The centre is taken before f is applied, because f is not linear in general: x values 10,
    // 20, 40 give f(15) and f(30), not means of f at the edges. Fewer than two edges make no bin,
    // so the result is empty.
    std::vector<Double> out;
    if (perValue) {
        out.reserve(x.size());
        for (size_t i = 0; i < x.size(); ++i) out.push_back(f(x[i]));
    } else if (x.size() > 1) {
        out.reserve(x.size() - 1);
        for (size_t i = 0; i + 1 < x.size(); ++i) out.push_back(f((x[i] + x[i + 1]) / 2.0));
    }
    return out;
}
// Flight paths: only a positive finite length gives a wavelength.
inline bool UsableLength(Double L) { return L > 0.0 && std::isfinite(L); }

// Reads three components without looking at the size, so it may be called only after PixelPosition
// has returned true.
inline bool FinitePosition(const std::vector<Double>& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}
}  // namespace

// An _L1 of 0 stands for "not known yet" and makes Execute look for the value in the matrix
// header.
CreateLambVector::CreateLambVector()
    : _ecm(NULL), _L1(0.0), _MessageTag(kTag), _UC(new VelkarisUnitConverter()), _TofFailed(false) {}

CreateLambVector::CreateLambVector(ElementContainerMatrix* ecm, Double L1)
    : _ecm(ecm), _L1(L1), _MessageTag(kTag), _UC(new VelkarisUnitConverter()), _TofFailed(false) {}

CreateLambVector::~CreateLambVector() { delete _UC; }

// Does nothing when an entry in the matrix's list of processing steps contains "Phi Calculation",
// so a second Execute does not calculate the angles again.
void CreateLambVector::CalcSphericalAngles(Double dx, Double dy, Double dz) {
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "CalcSphericalAngles >> no matrix is given");
        return;
    }
    HeaderBase* mh = _ecm->PutHeaderPointer();
    std::vector<std::string> done;
    if (mh->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED) == 1) done = mh->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    for (size_t i = 0; i < done.size(); ++i)
        if (done[i].find("Phi Calculation") != std::string::npos) return;
    VelkarisReductionCommon vrc(_ecm);
    vrc.CalcPhi(dx, dy, dz);
}

std::vector<Double> CreateLambVector::CalcLambFromTof(HeaderBase* header, const std::vector<Double>& x,
                                                      Bool perValue) {
    // An L1 taken from a pixel header is kept in _L1, so later calls use it without another
    // lookup.
    if (_L1 == 0.0) {
        if (header != NULL && header->CheckKey("L1") == 1) {
            _L1 = header->PutDouble("L1");
        } else {
            std::cout << _MessageTag << "CalcLambFromTof >> L1 is not defined" << std::endl;
            _TofFailed = true;
            return std::vector<Double>();
        }
    }
    if (!UsableLength(_L1)) {
        std::cout << _MessageTag << "CalcLambFromTof >> L1 must be a positive finite length (L1=" << _L1 << ")"
                  << std::endl;
        _TofFailed = true;
        return std::vector<Double>();
    }
    std::vector<Double> pos;
    if (!SasReduction::PixelPosition(header, pos)) {
        std::cout << _MessageTag << "CalcLambFromTof >> PixelPosition is not defined" << std::endl;
        _TofFailed = true;
        return std::vector<Double>();
    }
    if (!FinitePosition(pos)) {
        std::cout << _MessageTag << "CalcLambFromTof >> PixelPosition is not a finite position" << std::endl;
        _TofFailed = true;
        return std::vector<Double>();
    }
    // The second flight path is the pixel's distance from the origin of its coordinates. With _L1
    // = 18000 and a position of (0, 300, 400), L2 is 500 and L is 18500 / 1000 = 18.5.
    const Double L2 = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
    const Double L = (_L1 + L2) / 1000.0;
    VelkarisUnitConverter* uc = _UC;
    return Convert(x, perValue, [uc, L](Double t) { return uc->TLtoLambda(t, L); });
}

std::vector<Double> CreateLambVector::CalcLambFromEnergy(HeaderBase*, const std::vector<Double>& x, Bool perValue) {
    VelkarisUnitConverter* uc = _UC;
    const Double cl = uc->VtoLambda();
    // The energy becomes a speed first, and the wavelength is the constant cl divided by that
    // speed.
    return Convert(x, perValue, [uc, cl](Double E) { return cl / uc->EtoV(E); });
}

std::vector<Double> CreateLambVector::CalcLambFromQ(HeaderBase*, const std::vector<Double>& x, Bool perValue) {
    VelkarisUnitConverter* uc = _UC;
    const Double cl = uc->VtoLambda();
    const Double k2v = uc->Vmm_msToK();
    // k / k2v undoes the speed-to-momentum factor, so the wavelength varies as 1 / k: twice the
    // momentum gives half the wavelength.
    return Convert(x, perValue, [cl, k2v](Double k) { return cl * 1000.0 / (k / k2v); });
}

// The common pixel: time of flight along x, a position, no wavelengths yet,
// L1 known; one look at the header and each value written once, straight
// into the vector the container keeps (the step is bound by the first
// touch of these vectors). Anything else (no position, another x: the
// pixels with a message to tell) is left to _OnePixel, and false is
// returned. Vectors already there are refused by Add as in _OnePixel.
Bool CreateLambVector::_FastTofPixel(ElementContainer* ec) const {
    // The excluded keys are the ones _OnePixel handles in its later branches, which would replace
    // the time-of-flight result there. _L1 is used as it stands, without the check made in
    // CalcLambFromTof, so a usable length must be in place before the call.
    const std::string& xkey = ec->PutXKey();
    if (xkey.find("TOF") == std::string::npos || xkey == "d" || xkey.find("Energy") != std::string::npos ||
        xkey.find("MomentumTransfer") != std::string::npos || xkey.find("Lamb") != std::string::npos)
        return false;
    const std::vector<Double>* xp = SasReduction::Vec(ec, xkey);
    std::vector<Double> pos;
    if (xp == NULL || !SasReduction::PixelPosition(ec->PutHeaderPointer(), pos) || !FinitePosition(pos)) return false;
    const std::vector<Double>& x = *xp;
    const Double L = (_L1 + std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2])) / 1000.0;
    // TLtoLambda's own arithmetic, c / (L / t), in loops the compiler runs
    // in vector lanes: the divisions are most of the step's own work.
    const Double c = _UC->VtoLambda();
    const size_t n = x.size();
    const Double* xv = x.data();
    // The size is tested first because n is unsigned: for an empty x, n - 1 would wrap round to a
    // huge length.
    std::vector<Double> B(n > 1 ? n - 1 : 0), V(n);
    // Both loops keep the order c / (L / t). A time of 0 makes L / t infinite and the wavelength
    // 0, and a rearranged c * t / L could differ from the slower path in the last digits.
    Double* bv = B.data();
    Double* vv = V.data();
#pragma omp simd
    for (size_t i = 0; i < B.size(); ++i) bv[i] = c / (L / ((xv[i] + xv[i + 1]) / 2.0));
#pragma omp simd
    for (size_t i = 0; i < n; ++i) vv[i] = c / (L / xv[i]);
    ec->Add("Lamb", std::move(B), "Ang");
    if (!V.empty()) ec->Add("Lambda", std::move(V), "Ang");
    return true;
}

// The tests are separate ifs, not a chain, so a later match replaces what an earlier one computed.
// A key that matches none still gets an empty "Lamb" but no "Lambda".
void CreateLambVector::_OnePixel(ElementContainer* ec) {
    HeaderBase* h = ec->PutHeaderPointer();
    const std::string xkey = ec->PutXKey();
    std::vector<Double> B, V;
    if (xkey.find("TOF") != std::string::npos) {
        const std::vector<Double>* x = SasReduction::Vec(ec, xkey);
        if (x != NULL) {
            B = CalcLambFromTof(h, *x, false);
            V = CalcLambFromTof(h, *x, true);
        }
    }
    // The wavelengths come from the pixel's "TOF" vector here, so their number follows that vector
    // and not the "d" values.
    if (xkey == "d") {
        const std::vector<Double>* t = SasReduction::Vec(ec, "TOF");
        if (t != NULL) {
            B = CalcLambFromTof(h, *t, false);
            V = CalcLambFromTof(h, *t, true);
        }
    }
    if (xkey.find("Energy") != std::string::npos) {
        const std::vector<Double>* x = SasReduction::Vec(ec, xkey);
        if (x != NULL) {
            B = CalcLambFromEnergy(h, *x, false);
            V = CalcLambFromEnergy(h, *x, true);
        }
    }
    if (xkey.find("MomentumTransfer") != std::string::npos) {
        const std::vector<Double>* x = SasReduction::Vec(ec, xkey);
        if (x != NULL) {
            B = CalcLambFromQ(h, *x, false);
            V = CalcLambFromQ(h, *x, true);
        }
    }
    if (xkey.find("Lamb") != std::string::npos) {
        const std::vector<Double>* x = SasReduction::Vec(ec, xkey);
        // Drops anything an earlier branch left. The x values are wavelengths already, so only
        // centres are needed: 2, 4, 8 give 3 and 6.
        B.clear();
        if (x != NULL)
            for (size_t k = 0; k + 1 < x->size(); ++k) B.push_back(((*x)[k] + (*x)[k + 1]) / 2.0);
    }
    const bool hasV = !V.empty();
    ec->Add("Lamb", std::move(B), "Ang");
    if (hasV) ec->Add("Lambda", std::move(V), "Ang");
}

Bool CreateLambVector::Execute() {
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "Execute >> no matrix is given");
        return false;
    }
    HeaderBase* mh = _ecm->PutHeaderPointer();
    // A length from the constructor or SetL1 takes precedence over the header.
    if (_L1 == 0.0) {
        if (mh->CheckKey("L1") == 1) _L1 = mh->PutDouble("L1");
        else std::cout << _MessageTag << " Header has No L1 " << std::endl;
    }
    // 0 still means "not known" (pixels that need it say so); any other L1
    // that is not a positive finite length is refused before anything changes.
    if (_L1 != 0.0 && !UsableLength(_L1)) {
        VelkarisError(_MessageTag + "Execute >> L1 must be a positive finite length (L1=" + std::to_string(_L1) +
                      "); nothing is converted");
        return false;
    }
    CalcSphericalAngles(-1.0, -1.0, -1.0);
    // Cleared for each run, so that a failure in an earlier Execute does not spoil this one.
    _TofFailed = false;
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            // Without a matrix-wide L1 the pixel goes to _OnePixel, where CalcLambFromTof can
            // still find one in the pixel's own header.
            if (_L1 == 0.0 || !_FastTofPixel(ec)) _OnePixel(ec);
        }
    }
    if (_TofFailed) return false;
    std::vector<std::string> done;
    // The list is read only now, after CalcSphericalAngles, so that entries added in the meantime
    // survive the OverWrite.
    if (mh->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED) == 1) done = mh->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    done.push_back("CreateLambVector");
    mh->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, done);
    return true;
}
