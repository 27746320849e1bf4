#include "reduction/binning/VelkarisTofOriginCorrection.hh"

#include <cmath>

VelkarisTofOriginCorrection::VelkarisTofOriginCorrection()
    : _Type(0), _ShiftFunc(NULL), _NumOfParamsFunc(NULL) {}

VelkarisTofOriginCorrection::~VelkarisTofOriginCorrection() {}

void VelkarisTofOriginCorrection::Initialize() { _Type = 0; }

Bool VelkarisTofOriginCorrection::SetTofOriginCorrectionType(UInt4 type) {
    if (type == 1) {
        _ShiftFunc = VelkarisPutTofShiftFunc01;
        _NumOfParamsFunc = VelkarisPutTofShiftFunc01_NumOfParams;
    } else if (type == 0) {
        _ShiftFunc = NULL;
        _NumOfParamsFunc = NULL;
    } else {
        return false;
    }
    _Type = type;
    _FuncParams.clear();
    return true;
}

Bool VelkarisTofOriginCorrection::SetTofOriginCorrectionType(UInt4 type, std::vector<Double> params) {
    if (!SetTofOriginCorrectionType(type)) return false;
    _FuncParams = params;
    return true;
}

Bool VelkarisTofOriginCorrection::SetDiscreteData(std::vector<Double> lambdas, std::vector<Double> shifts) {
    if (lambdas.size() != shifts.size()) return false;
    _LambdaList = lambdas;
    _ShiftList = shifts;
    return true;
}

Double VelkarisTofOriginCorrection::_Shift(Double lambda) const {
    if (_Type != 0) {
        if (_ShiftFunc == NULL) return 0.0;
        std::vector<Double>* p = _FuncParams.empty() ? NULL : const_cast<std::vector<Double>*>(&_FuncParams);
        return _ShiftFunc(lambda, p);
    }
    const std::vector<Double>& L = _LambdaList;
    const std::vector<Double>& S = _ShiftList;
    if (L.size() < 2 || S.size() != L.size()) return 0.0;
    // The table is used as stored (unsorted); a later matching interval wins.
    Double shift = 0.0;
    for (size_t i = 0; i + 1 < L.size(); ++i) {
        if (L[i] <= lambda && lambda < L[i + 1])
            shift = S[i] + (S[i + 1] - S[i]) / (L[i + 1] - L[i]) * (lambda - L[i]);
    }
    return shift;
}

Double VelkarisTofOriginCorrection::TofOriginShiftByLambda(Double lambda) { return _Shift(lambda); }

namespace {

inline Double Func01(Double lambda, const Double* p) {
    return p[0] / (p[3] + std::exp(-p[1] * (lambda - p[2]))) + p[4] * lambda;
}

const Double kFunc01Defaults[5] = {5.0, 8.464, 2.08765, 1.23477, 5.32657};

const Double* Func01Params(const std::vector<Double>* params) {
    return params != NULL && params->size() == 5 ? params->data() : kFunc01Defaults;
}

// The rest of Func01 once the exponentials e_i are known, four values at a
// time where the processor has AVX2 (the same operations in the same order).
__attribute__((target_clones("avx2", "default"))) void Func01Rest(const Double* l, Double* e, size_t n, Double p0,
                                                                    Double p3, Double p4) {
#pragma omp simd
    for (size_t i = 0; i < n; ++i) e[i] = p0 / (p3 + e[i]) + p4 * l[i];
}

}  // namespace

std::vector<Double> VelkarisTofOriginCorrection::TofOriginShiftByLambda(std::vector<Double> lambdas) {
    if (_Type != 0 && _ShiftFunc == VelkarisPutTofShiftFunc01) {
        // The function inlined with its parameters read once: through the
        // pointer, the call per edge cost as much as the exponential.
        // The exponentials first, then the rest of the formula in a loop of
        // its own that runs several values at a time.
        const Double* p = Func01Params(&_FuncParams);
        const size_t n = lambdas.size();
        std::vector<Double> shifts(n);
        const Double* l = lambdas.data();
        Double* s = shifts.data();
        for (size_t i = 0; i < n; ++i) s[i] = std::exp(-p[1] * (l[i] - p[2]));
        Func01Rest(l, s, n, p[0], p[3], p[4]);
        return shifts;
    }
    for (Double& l : lambdas) l = _Shift(l);
    return lambdas;
}

UInt4 VelkarisTofOriginCorrection::PutNumOfParam() { return _NumOfParamsFunc != NULL ? _NumOfParamsFunc() : 0; }

Double VelkarisTofOriginCorrection::VelkarisPutTofShiftFunc01(Double lambda, std::vector<Double>* params) {
    return Func01(lambda, Func01Params(params));
}

UInt4 VelkarisTofOriginCorrection::VelkarisPutTofShiftFunc01_NumOfParams() { return 5; }
