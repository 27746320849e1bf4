/*
 * Turns a conversion type and its parameters into the bin edges of a pixel, as times of flight or
 * wavelengths. A table holds the functions and labels of each type; SetParams picks an entry and
 * lays out the axis shared by the pixels, and the bin functions combine it with flight path, time
 * focusing, origin shift and background region. Positions come before SetTofShift, because setting
 * them drops the origin correction. Speeds, shifts and the primary flight time are kept between
 * calls, so asking for bins writes to the object and threads must not share one unguarded.
 */
#include "reduction/binning/WiringInfoConversionDictionary.hh"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Codes index the table directly, so the highest code, 28, needs 29 slots. A type with a larger
// code needs this raised, or SetDict would write past the end.
const Int4 kNumOfSlots = 29;

typedef std::vector<Double> Vec;

std::string Int4Text(Int4 v) { return std::to_string(v); }

// With "%f" the largest double takes 309 digits, a point, six decimals and perhaps a sign, so 512
// characters hold any value.
std::string FixedText(Double v) {
    char buf[512];
    snprintf(buf, sizeof(buf), "%f", v);
    return buf;
}

// The vector must hold at least three elements; callers turn shorter ones away before they get
// here.
inline Double Length(const Vec& p) { return std::sqrt(p[1] * p[1] + p[0] * p[0] + p[2] * p[2]); }

// t_i = primary + L2 / v_i (+ shift_i), bound by the division: where the
// processor has AVX2 it divides four values at a time (the quotients are the
// same); 150,000 pixels of 102 edges took 19 ms two at a time, 15 ms so.
__attribute__((target_clones("avx2", "default"))) void HwEdges(const Double* v, const Double* shift, size_t n,
                                                                 Double primary, Double L2, Double* out) {
    // The shift is tested once outside the loops, which keeps each loop free of branches so that
    // it can run on several values at a time.
    if (shift == NULL) {
#pragma omp simd
        for (size_t i = 0; i < n; ++i) out[i] = primary + L2 / v[i];
    } else {
#pragma omp simd
        // The shift goes on last, to the finished sum, so an edge is the same as if the shift were
        // added to an unshifted edge afterwards.
        for (size_t i = 0; i < n; ++i) out[i] = (primary + L2 / v[i]) + shift[i];
    }
}

// The same quotients as HwEdges without a division per edge: q = L2 * (1/v)
// is within an ulp of L2 / v, and one correction with the exact remainder
// (an FMA) rounds it to the correctly rounded quotient, bit for bit what the
// division gives (Markstein's theorem: 1/v correctly rounded, no underflow or
// overflow on the way, which HwFmaRange keeps). 150,000 pixels of 102 edges
// took 4.6 ms in the divisions, 2 ms so.
// Signed zeros and NaNs included, so a kept value is always the one made.
inline bool SameBits(Double a, Double b) { return std::memcmp(&a, &b, sizeof(Double)) == 0; }

// Unlike == on the vectors, this takes a NaN as equal to the same NaN and tells 0.0 from -0.0.
inline bool SameBits(const Vec& a, const Vec& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i])) return false;
    return true;
}

// Zero, negative, infinite and NaN values fail this test. The quotient of two values that pass
// lies between 2^-800 and 2^800, far from the limits of a double.
inline bool HwFmaRange(Double x) { return x >= 0x1p-400 && x <= 0x1p400; }

// May be called only where HasFma() is true, since it is compiled for those instructions whatever
// the processor. Each inv[i] must be 1.0 / v[i] as the division rounds it.
__attribute__((target("avx2,fma"))) void HwEdgesFma(const Double* v, const Double* inv, const Double* shift,
                                                    size_t n, Double primary, Double L2, Double* out) {
    if (shift == NULL) {
#pragma omp simd
        for (size_t i = 0; i < n; ++i) {
            // q is the first estimate. The inner FMA gives the remainder L2 - q * v without
            // rounding, and the outer one adds remainder * inv to q with a single rounding;
            // separate products and sums would lose the remainder.
            const Double q = L2 * inv[i];
            out[i] = primary + __builtin_fma(__builtin_fma(-q, v[i], L2), inv[i], q);
        }
    } else {
#pragma omp simd
        for (size_t i = 0; i < n; ++i) {
            const Double q = L2 * inv[i];
            out[i] = (primary + __builtin_fma(__builtin_fma(-q, v[i], L2), inv[i], q)) + shift[i];
        }
    }
}

// Both features are needed, as HwEdgesFma is compiled for both. The processor is asked on the
// first call and the answer kept.
bool HasFma() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

// Deletes what the list owns and empties it, so no dangling pointer stays behind. NULL entries,
// which stand for pixels without data, are harmless to delete.
void FreeAll(std::vector<Vec*>& list) {
    for (Vec* v : list) delete v;
    list.clear();
}

}  // namespace

// The owned pointers must be NULL before the body runs, because Initialize deletes whatever they
// hold.
WiringInfoConversionDictionary::WiringInfoConversionDictionary()
    : TimeDependBackGroundRegion(NULL),
      _TofOriginCorrection(NULL),
      _L1(0.0),
      _SamplePosition(3, 0.0),
      _isTimeDependBackGroundSet(false),
      _Current(NULL),
      _isHwShiftsSet(false),
      _isSetKept(false),
      _SetCode(-1),
      _isAxisTheBins(false),
      _isHwTheBins(false),
      _isHwPrimarySet(false),
      _HwPrimaryL1(0.0),
      _HwPrimaryEi(0.0),
      _HwPrimary(0.0) {
    Initialize();
}

WiringInfoConversionDictionary::~WiringInfoConversionDictionary() {
    _Clear();
    // The table owns its entries; _Current only points at one of them and is not deleted
    // separately.
    for (WiringInfoConversionTemplate* t : _Dict) delete t;
    _Dict.clear();
    _ClearBackGroundRegion();
    _ClearFrameBoundaryInfoList();
}

// Brings the object back to its state after construction: no positions, correction, region,
// parameters or axis. The kept primary flight time may stay, as it is compared with its own L1 and
// Ei before use.
void WiringInfoConversionDictionary::Initialize() {
    SetDict();
    _KeyCode.clear();
    _Xaxis.clear();
    _Params.clear();
    _MessageTag = "WiringInfoConversionDictionary::";
    _Clear();
    _L1 = 0.0;
    _SamplePosition.assign(3, 0.0);
    _TimeFocusingParams.clear();
    _ClearBackGroundRegion();
    _ClearFrameBoundaryInfoList();
    // SetDict searched with the former key, so the search is repeated now that the key is empty.
    // An empty key matches every entry and selects the last, code 28; the empty axis still stops
    // the bin functions until SetParams has run.
    _Current = _Search(_KeyCode);
    _ForgetAxisCache();
    _ForgetSetParams();
}

// These flags let PutTofBin skip SetParams and the tests on the type, so they must go down before
// the table, type or parameters change.
void WiringInfoConversionDictionary::_ForgetSetParams() {
    _isSetKept = false;
    _isAxisTheBins = false;
    _isHwTheBins = false;
}

// Drops the positions together with the copies kept of them as set, which would otherwise be
// matched with other pixels. The origin correction goes too, so a shift has to be set again after
// new positions.
void WiringInfoConversionDictionary::_Clear() {
    FreeAll(_PixelPositions);
    FreeAll(_PixelPositionsAsSet);
    delete _TofOriginCorrection;
    _TofOriginCorrection = NULL;
    _isHwShiftsSet = false;
}

// Forgets what was derived from the axis and Ei. This has to accompany each change of either,
// since the speeds are checked only by their number.
void WiringInfoConversionDictionary::_ForgetAxisCache() {
    _HwSpeeds.clear();
    _HwInvSpeeds.clear();
    _HwShifts.clear();
    _isHwShiftsSet = false;
}

// Frees the region of each pixel and the list itself. The flag goes down as well, so that the bin
// functions stop placing a region.
void WiringInfoConversionDictionary::_ClearBackGroundRegion() {
    if (TimeDependBackGroundRegion != NULL) {
        FreeAll(*TimeDependBackGroundRegion);
        delete TimeDependBackGroundRegion;
        TimeDependBackGroundRegion = NULL;
    }
    _isTimeDependBackGroundSet = false;
}

// The list may hold NULL entries where SetFrameBoundaryInfoList gave up before reaching the last
// pixel.
void WiringInfoConversionDictionary::_ClearFrameBoundaryInfoList() {
    for (std::pair<UInt4, Double>* e : FrameBoundaryInfoList) delete e;
    FrameBoundaryInfoList.clear();
}

// ---- the conversion table ------------------------------------------------------

namespace {

// One row of the conversion table, which SetDict copies into a template. The counts are the
// numbers of parameters of the type: "q", for example, has 6 or 3.
struct TypeRow {
    Int4 code;
    const char* key;
    std::vector<UInt4> counts;
    const char* memo;
    std::string xName, xUnit;
    Bool reversed, needsPosition;
    WiringInfoConversionTemplate::CheckParamsFuncType check;
    WiringInfoConversionTemplate::PutXaxisFuncType axis;
    WiringInfoConversionTemplate::PutTofFuncType tof, lambda;
};

}  // namespace

// Builds the table afresh, with each type in the slot of its code. Types 12 and 13 share the
// parameter checks and axes of types 2 and 3 and differ from them in their edge and wavelength
// functions.
void WiringInfoConversionDictionary::SetDict() {
    typedef WiringInfoConversionDictionary D;
    const TypeRow rows[] = {
        {1, "list", {0}, "List of histogram", VELKARIS_KEY_TOF, VELKARIS_KEY_TOF_UNIT, false, false,
         D::CheckParamsType001, D::PutXaxisConvType001, D::PutTofBinConvType001, D::PutLambdaConvType001},
        {2, "tof", {3}, "delta-T const. : start_tof, end_tof, delta_tof", VELKARIS_KEY_TOF, VELKARIS_KEY_TOF_UNIT,
         false, false, D::CheckParamsType002, D::PutXaxisConvType002, D::PutTofBinConvType002, D::PutLambdaConvType001},
        {3, "rtof", {3}, "delta-T const. : start_tof, end_tof, ratio_of_(dtof/tof)", VELKARIS_KEY_TOF,
         VELKARIS_KEY_TOF_UNIT, false, false, D::CheckParamsType003, D::PutXaxisConvType003, D::PutTofBinConvType003,
         D::PutLambdaConvType001},
        {12, "tf-tof", {3}, "delta-T const. : start_tof, end_tof, delta_tof", "TF-TOF", VELKARIS_KEY_TOF_UNIT, false,
         false, D::CheckParamsType002, D::PutXaxisConvType002, D::PutTofBinConvType012Type013,
         D::PutLambdaConvType012Type013},
        {13, "tf-rtof", {3}, "(delta-T)/T const. : start_tof, end_tof, ratio_of_(dtof/tof)", "TF-TOF",
         VELKARIS_KEY_TOF_UNIT, false, false, D::CheckParamsType003, D::PutXaxisConvType003,
         D::PutTofBinConvType012Type013, D::PutLambdaConvType012Type013},
        {20, VELKARIS_KEY_HW.c_str(), {5, 6, 4}, "Energy Transfer : Ei, min_hw, max_hw, delta_hw [,L1], T0shift",
         VELKARIS_KEY_ENERGY, VELKARIS_KEY_ENERGY_UNIT, false, true, D::CheckParamsType020, D::PutXaxisConvType020,
         D::PutTofBinConvType020, D::PutLambdaConvType020},
        {21, "energy", {3}, "Energy : start_energy, end_energy, delta_energy", VELKARIS_KEY_ENERGY,
         VELKARIS_KEY_ENERGY_UNIT, true, true, D::CheckParamsType021, D::PutXaxisConvType021, D::PutTofBinConvType021,
         D::PutLambdaConvType021},
        {22, "q", {6, 3}, "Momentum Transfer Q : min_Q, max_Q, delta_Q, Ki_x, Ki_y, Ki_z", VELKARIS_KEY_MOMENTTRANSFER,
         VELKARIS_KEY_MOMENTTRANSFER_UNIT, true, true, D::CheckParamsType022, D::PutXaxisConvType022,
         D::PutTofBinConvType022, D::PutLambdaConvType022},
        {23, "lambda", {3}, "delta-Lambda const. : start_lam, end_lam, delta_lam", VELKARIS_KEY_LAMBDA,
         VELKARIS_KEY_LAMBDA_UNIT, false, true, D::CheckParamsType023, D::PutXaxisConvType023, D::PutTofBinConvType023,
         D::PutLambdaConvType023},
        {24, "rlambda", {3}, "(delta-Lambda)/Lambda const. : start_lam, end_lam, ratio_of_(dlamda/lambda)",
         VELKARIS_KEY_LAMBDA, VELKARIS_KEY_LAMBDA_UNIT, false, true, D::CheckParamsType024, D::PutXaxisConvType024,
         D::PutTofBinConvType024, D::PutLambdaConvType024},
        {25, VELKARIS_KEY_DVALUE.c_str(), {3}, "d value : start_d, end_d, delta-d", VELKARIS_KEY_DVALUE,
         VELKARIS_KEY_LAMBDA_UNIT, false, true, D::CheckParamsType025, D::PutXaxisConvType025, D::PutTofBinConvType025,
         D::PutLambdaConvType025},
        {26, "rd", {3}, "(delta d)/d const : start_d, end_d, ratio_of_(delta-d/d)", VELKARIS_KEY_DVALUE,
         VELKARIS_KEY_LAMBDA_UNIT, false, true, D::CheckParamsType026, D::PutXaxisConvType026, D::PutTofBinConvType026,
         D::PutLambdaConvType026},
        {27, "ihw", {3}, "Energy Transfer for inverted geometory: dummy function", VELKARIS_KEY_ENERGYTRANSFER,
         VELKARIS_KEY_ENERGY_UNIT, true, true, D::CheckParamsType027, D::PutXaxisConvType027, D::PutTofBinConvType027,
         D::PutLambdaConvType027},
        {28, "ihw2", {3}, "Energy Transfer for inverted geometory: dummy function", VELKARIS_KEY_ENERGYTRANSFER,
         VELKARIS_KEY_ENERGY_UNIT, true, true, D::CheckParamsType028, D::PutXaxisConvType028, D::PutTofBinConvType028,
         D::PutLambdaConvType028},
    };

    for (WiringInfoConversionTemplate* t : _Dict) delete t;
    // Codes without a row, such as 4 to 11, keep NULL, which the searches treat as no such type.
    _Dict.assign(kNumOfSlots, NULL);
    for (const TypeRow& r : rows) {
        WiringInfoConversionTemplate* t = new WiringInfoConversionTemplate();
        t->ConvType = r.code;
        t->KeyCode = r.key;
        t->NumOfParams = r.counts;
        t->Memo = r.memo;
        t->isReversed = r.reversed;
        t->isRequiredPixelPosi = r.needsPosition;
        t->CheckParamsFunc = r.check;
        t->PutXaxisFunc = r.axis;
        t->PutTofFunc = r.tof;
        t->PutLambdaFunc = r.lambda;
        t->LabelsOfEC[0] = std::make_pair(r.xName, r.xUnit);
        t->LabelsOfEC[1] = std::make_pair(VELKARIS_KEY_INTENSITY, VELKARIS_KEY_COUNTS_UNIT);
        t->LabelsOfEC[2] = std::make_pair(VELKARIS_KEY_ERROR, VELKARIS_KEY_COUNTS_UNIT);
        _Dict[static_cast<size_t>(r.code)] = t;
    }
    // The entry _Current pointed at has just been deleted, so it is looked up again by key before
    // anyone can use it.
    _Current = _Search(_KeyCode);
    _ForgetSetParams();
}

// Finds a type by the beginning of its key, and the highest code wins: "r" fits "rtof", "rlambda"
// and "rd" and gives "rd", code 26. Only the text asked for is put in lower case, so a table key
// must be in lower case to be found.
WiringInfoConversionTemplate* WiringInfoConversionDictionary::_Search(std::string key) {
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    WiringInfoConversionTemplate* found = NULL;
    for (WiringInfoConversionTemplate* t : _Dict) {
        if (t == NULL) continue;
        if (key.empty() || t->KeyCode.compare(0, key.size(), key) == 0) found = t;
    }
    return found;
}

// Gives NULL for a code outside the table and also for an empty slot inside it, so callers have to
// test the result.
WiringInfoConversionTemplate* WiringInfoConversionDictionary::_Search(Int4 code) {
    if (code < 0 || code >= static_cast<Int4>(_Dict.size())) return NULL;
    return _Dict[static_cast<size_t>(code)];
}

Bool WiringInfoConversionDictionary::isValidConvType(Int4 code) { return _Search(code) != NULL; }

// The text may be just the beginning of a key, and an empty one gives the last type rather than an
// error. The -1 for no match is no valid code, so it can be passed on to the functions that take a
// code and fails there.
Int4 WiringInfoConversionDictionary::PutConvType(std::string key) {
    WiringInfoConversionTemplate* t = _Search(key);
    if (t == NULL) {
        VelkarisError(_MessageTag + "PutConvType >> no KeyCode (" + key + ")");
        return -1;
    }
    return t->ConvType;
}

std::string WiringInfoConversionDictionary::PutKeyCode(Int4 code) {
    WiringInfoConversionTemplate* t = _Search(code);
    if (t == NULL) {
        VelkarisError(_MessageTag + "PutKeyCode >> no ConvType (" + Int4Text(code) + ")");
        return "";
    }
    return t->KeyCode;
}

// Only asks the type's check; the type, parameters and axis set before stay as they are.
Bool WiringInfoConversionDictionary::CheckParams(Int4 code, std::vector<Double> params) {
    WiringInfoConversionTemplate* t = _Search(code);
    if (t == NULL) {
        VelkarisError(_MessageTag + "CheckParams >> no such convtype (" + Int4Text(code) + ")");
        return false;
    }
    return t->CheckParams(params);
}

// An empty result means an unknown key. A type without parameters gives a list holding 0 instead,
// as "list" does.
std::vector<UInt4> WiringInfoConversionDictionary::PutNumOfParams(std::string key) {
    WiringInfoConversionTemplate* t = _Search(key);
    if (t == NULL) {
        VelkarisError(_MessageTag + "PutNumOfParams >> no such keycode (" + key + ")");
        return std::vector<UInt4>();
    }
    return t->NumOfParams;
}

std::vector<UInt4> WiringInfoConversionDictionary::PutNumOfParams(Int4 code) {
    WiringInfoConversionTemplate* t = _Search(code);
    if (t == NULL) {
        VelkarisError(_MessageTag + "PutNumOfParams >> no such convtype (" + Int4Text(code) + ")");
        return std::vector<UInt4>();
    }
    return t->NumOfParams;
}

std::string WiringInfoConversionDictionary::PutMemo(std::string key) {
    WiringInfoConversionTemplate* t = _Search(key);
    if (t == NULL) {
        VelkarisError(_MessageTag + "PutMemo >> no such keycode (" + key + ")");
        return "";
    }
    return t->Memo;
}

// An unknown type gives false without a message, so false does not show that the type exists.
Bool WiringInfoConversionDictionary::isReverseXaxis(std::string key) {
    WiringInfoConversionTemplate* t = _Search(key);
    return t != NULL && t->isReversed;
}

Bool WiringInfoConversionDictionary::isReverseXaxis(Int4 code) {
    WiringInfoConversionTemplate* t = _Search(code);
    return t != NULL && t->isReversed;
}

// Selects a type and lays out its axis from the parameters. An unknown code leaves the former
// type, parameters and axis in place. True means only that the type exists: the axis can still be
// empty, which the bin functions report when they are asked.
Bool WiringInfoConversionDictionary::SetParams(Int4 code, std::vector<Double>* params) {
    _ForgetSetParams();
    WiringInfoConversionTemplate* t = _Search(code);
    if (t == NULL) {
        VelkarisError(_MessageTag + "SetParams( convtype ) >> no such convtype (" + Int4Text(code) + ")");
        return false;
    }
    // Decoders set the same pattern for pixel after pixel: an axis already
    // laid out for this type and these parameters is kept as it is.
    const bool sameKey = _Current != NULL && t->KeyCode == _KeyCode;
    // NULL stands for no parameters. A NaN never equals itself, so parameters holding one count as
    // changed each time and the axis is laid out again.
    const bool sameParams = params == NULL ? _Params.empty() : *params == _Params;
    if (!sameKey) {
        _KeyCode = t->KeyCode;
        _Current = _Search(_KeyCode);
    }
    if (!sameParams) {
        if (params == NULL) _Params.clear();
        else _Params = *params;
    }
    if (!sameKey || !sameParams || _Xaxis.empty()) {
        // The kept speeds must go with the axis: _PutHwTofBin compares only their number, so a new
        // axis of the same length would otherwise be used with the old speeds.
        _ForgetAxisCache();
        _Xaxis.clear();
        _Xaxis = t->PutXaxisVect(_Params, 0.0);
    }
    // PutTofBin compares parameters by their bits and would take a NaN as unchanged where the
    // comparison above does not. Not keeping such a set makes both ways agree.
    bool noNaN = true;
    for (Double v : _Params) noNaN = noNaN && v == v;
    // An empty axis is not kept either, so the next PutTofBin with a type tries to lay it out
    // again.
    _isSetKept = noNaN && !_Xaxis.empty() && _Current != NULL;
    _SetCode = code;
    const WiringInfoConversionTemplate* c = _Current;
    // The functions are compared as well as the code, because returning the axis stands in for
    // exactly these three. The number of parameters is tested here once, so PutTofBin need not
    // repeat it for each pixel.
    _isAxisTheBins = _isSetKept && c->ConvType >= 1 && c->ConvType <= 3 &&
                     (c->PutTofFunc == PutTofBinConvType001 || c->PutTofFunc == PutTofBinConvType002 ||
                      c->PutTofFunc == PutTofBinConvType003) &&
                     c->isAllowedNumOfParams(static_cast<UInt4>(_Params.size()));
    // The number of parameters is left out of this test because _PutHwTofBin checks it itself.
    _isHwTheBins = _isSetKept && c->ConvType == 20;
    return true;
}

// A key that is not found becomes -1, which the other SetParams refuses, so both functions report
// an error.
Bool WiringInfoConversionDictionary::SetParams(std::string key, std::vector<Double>* params) {
    return SetParams(PutConvType(key), params);
}

// The code only decides whether anything is returned. The parameters are those set last, whichever
// type they were set for.
std::vector<Double> WiringInfoConversionDictionary::PutParams(Int4 code) {
    return _Search(code) != NULL ? _Params : Vec();
}

// A negative code asks for the current type. The index is 0 for the axis, 1 for the intensity and
// 2 for the error; the given name and unit serve when there is no such type or label.
std::pair<std::string, std::string> WiringInfoConversionDictionary::_PutLabel(Int4 code, size_t which,
                                                                              const std::string& name,
                                                                              const std::string& unit) {
    WiringInfoConversionTemplate* t = code < 0 ? _Current : _Search(code);
    if (t == NULL || t->LabelsOfEC.size() <= which) return std::make_pair(name, unit);
    return t->LabelsOfEC[which];
}

std::pair<std::string, std::string> WiringInfoConversionDictionary::PutXLabel(Int4 code) {
    return _PutLabel(code, 0, VELKARIS_KEY_UNKNOWN, VELKARIS_KEY_UNKNOWN);
}

std::pair<std::string, std::string> WiringInfoConversionDictionary::PutYLabel(Int4 code) {
    return _PutLabel(code, 1, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_COUNTS_UNIT);
}

std::pair<std::string, std::string> WiringInfoConversionDictionary::PutELabel(Int4 code) {
    return _PutLabel(code, 2, VELKARIS_KEY_ERROR, VELKARIS_KEY_COUNTS_UNIT);
}

// ---- per-pixel state -------------------------------------------------------------

void WiringInfoConversionDictionary::SetL1(Double l1) { _L1 = l1; }

// Takes effect only when SetFrameBoundaryInfoList subtracts it from the positions; setting it
// moves no pixel by itself.
void WiringInfoConversionDictionary::SetSamplePosition(Double x, Double y, Double z) {
    _SamplePosition.assign(3, 0.0);
    _SamplePosition[0] = x;
    _SamplePosition[1] = y;
    _SamplePosition[2] = z;
}

// Copies the vectors, so the caller keeps its own. A NULL stays in the list as NULL, because the
// place in the list is the pixel number. The old positions are freed first, so the argument must
// not be this object's own list.
void WiringInfoConversionDictionary::SetPixelPosition(const std::vector<std::vector<Double>*>& positions) {
    _Clear();
    _PixelPositions.reserve(positions.size());
    for (const Vec* p : positions) _PixelPositions.push_back(p == NULL ? NULL : new Vec(*p));
}

// A single entry serves all pixels; with more, the pixel number picks the entry. NULL removes them
// all.
void WiringInfoConversionDictionary::SetTimeFocusingParam(std::vector<std::vector<Double> >* params) {
    _TimeFocusingParams.clear();
    if (params != NULL) _TimeFocusingParams = *params;
}

// Replaces the correction; a refused type leaves none at all, not the former one. Type 0 also
// counts as a correction: without table points it adds zeros, yet it still turns off the short
// ways and the background region.
Bool WiringInfoConversionDictionary::SetTofShift(UInt4 type) {
    _isHwShiftsSet = false;
    delete _TofOriginCorrection;
    _TofOriginCorrection = new VelkarisTofOriginCorrection();
    if (_TofOriginCorrection->SetTofOriginCorrectionType(type)) return true;
    delete _TofOriginCorrection;
    _TofOriginCorrection = NULL;
    return false;
}

// As above, with parameters for the function. Type 1 uses them only if there are exactly five, and
// its built-in ones otherwise.
Bool WiringInfoConversionDictionary::SetTofShift(UInt4 type, std::vector<Double> params) {
    // The kept shifts came from the correction that is about to be deleted.
    _isHwShiftsSet = false;
    delete _TofOriginCorrection;
    _TofOriginCorrection = new VelkarisTofOriginCorrection();
    if (_TofOriginCorrection->SetTofOriginCorrectionType(type, params)) return true;
    delete _TofOriginCorrection;
    _TofOriginCorrection = NULL;
    return false;
}

// Stores the region for each pixel as three numbers: the case found by _PlaceBackGroundRegion,
// then the lower and the upper end. The ends may come in either order: 20000 and 10000 are stored
// as 10000 and 20000.
void WiringInfoConversionDictionary::SetTimeDependBackGroundRegion(Double t0, Double t1) {
    const Double lo = std::min(t0, t1), hi = std::max(t0, t1);
    VelkarisMessage("WiringInfoConversionDictionary::SetTimeDependBackGGroundRegion tof0,tof1=" + FixedText(lo) + "," +
                    FixedText(hi));
    _isTimeDependBackGroundSet = false;
    // An infinite end would become an infinite bin edge.
    if (!(lo >= 0.0 && hi > 0.0 && std::isfinite(hi))) {
        // A refused region, such as one that begins below 0 or has both ends at 0, also removes
        // the one set before.
        _ClearBackGroundRegion();
        return;
    }
    // Without positions the number of pixels is unknown, so one entry is made now and
    // _PlaceBackGroundRegion copies it to the pixels later.
    if (TimeDependBackGroundRegion == NULL) {
        TimeDependBackGroundRegion = new std::vector<Vec*>();
        TimeDependBackGroundRegion->push_back(new Vec{0.0, lo, hi});
    }
    std::vector<Vec*>& list = *TimeDependBackGroundRegion;
    if (!_PixelPositions.empty()) {
        // Shrinking the list drops only the pointers, so the surplus vectors are deleted first.
        for (size_t i = _PixelPositions.size(); i < list.size(); ++i) delete list[i];
        list.resize(_PixelPositions.size(), NULL);
    }
    for (Vec*& e : list) {
        // Pixels added by the resize are still NULL and get their vector here; the others keep
        // theirs and only change their ends.
        if (e == NULL || e->size() < 3) {
            delete e;
            e = new Vec(3, 0.0);
        }
        (*e)[1] = lo;
        (*e)[2] = hi;
    }
    VelkarisMessage("WiringInfoConversionDictionary::SetTimeDependBackGGroundRegion size=" +
                    std::to_string(list.size()));
    _isTimeDependBackGroundSet = true;
}

// Works out for each pixel when the boundary reaches it and stores a frame number with the time
// within that frame. The value is a time for "tof", a wavelength for "lambda", an energy over the
// whole path for "energy", and an energy over L1 alone for "ei".
Bool WiringInfoConversionDictionary::SetFrameBoundaryInfoList(UInt4 frameNo, Double value, std::string type) {
    if (_PixelPositions.empty()) {
        VelkarisError(_MessageTag + "SetFrameBoundaryInfoList >> Not yet SetPixelPosition.");
        return false;
    }
    // Frame 0 asks for nothing: the former list stays, and the type is not even looked at.
    if (frameNo == 0) return true;
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type.empty()) type = "tof";
    // An L1 of exactly 0 counts as not set. A plain time needs no path, so "tof" works without it.
    if (type != "tof" && _L1 == 0.0) {
        VelkarisError(_MessageTag + "SetFrameBoundaryInfoList >> Not yet SetL1.");
        return false;
    }
    if (type != "tof" && type != "lambda" && type != "energy" && type != "ei") {
        VelkarisError(_MessageTag + "SetFrameBoundaryInfoList >> Type is invalid.");
        return false;
    }

    // The former list is freed only after the tests above, so a call they refuse leaves it intact.
    _ClearFrameBoundaryInfoList();
    FrameBoundaryInfoList.assign(_PixelPositions.size(), NULL);
    if (type != "tof" && _PixelPositionsAsSet.empty()) {
        // Offsets from the sample are always taken from the positions as set,
        // so a second call gives the same boundaries.
        for (const Vec* p : _PixelPositions) _PixelPositionsAsSet.push_back(p == NULL ? NULL : new Vec(*p));
    }
    VelkarisUnitConverter uc;
    const Double F = YXA_TARGET_FRAME_MICROSEC;
    // Lengths are stored in millimetres and the converter takes metres: 18000 becomes 18.
    const Double L1m = _L1 / 1000.0;
    for (size_t i = 0; i < _PixelPositions.size(); ++i) {
        Double o = value;
        if (type != "tof") {
            const Vec* asSet = _PixelPositionsAsSet[i];
            // A pixel without a usable position ends the call. Entries of earlier pixels are
            // already filled in and the later ones stay NULL.
            if (asSet == NULL || asSet->size() < 3) {
                VelkarisError(_MessageTag + "SetFrameBoundaryInfoList >> Invalid PixelPosition.");
                return false;
            }
            Vec offset(*asSet);
            // The offset also replaces the stored position, so bins asked for after this take L2
            // from the sample.
            for (size_t k = 0; k < 3; ++k) offset[k] -= _SamplePosition[k];
            *_PixelPositions[i] = offset;
            const Double L = L1m + Length(offset) / 1000.0;
            // TLtoLambda(1, 1) is the bare factor, so this solves lambda = factor * t / L for t.
            if (type == "lambda") o = value * L / uc.TLtoLambda(1.0, 1.0);
            else if (type == "energy") o = uc.LEtoT(L, value);
            else o = uc.LEtoT(L1m, value);
        }
        // A time that is negative, NaN or beyond two frames leaves the pair at 0 and 0.
        std::pair<UInt4, Double>* entry = new std::pair<UInt4, Double>(0, 0.0);
        // For a frame length F and frame 1 or 2, a time of 0.5 F gives 2 and 0.5 F; for frame 3 it
        // gives 3 and 0.5 F. A time of 1.25 F gives 3 and 0.25 F whatever the frame, and exactly F
        // gives 3 and 0.
        if (o >= 0.0 && o < F) {
            entry->first = (frameNo == 1 || frameNo == 2) ? 2 : (frameNo == 3 ? 3 : 0);
            entry->second = o;
        } else if (o >= F && o <= 2.0 * F) {
            entry->first = 3;
            entry->second = o - F;
        }
        FrameBoundaryInfoList[i] = entry;
    }
    return true;
}

// ---- bins of one pixel -----------------------------------------------------------

std::vector<Double> WiringInfoConversionDictionary::PutTofBin(UInt4 pixel) { return _PutTofBinOrLambda(pixel, true); }

// Selects the type and gives the edges in one call. The selection stays in force for later calls
// that name only the pixel. An unknown type gives no edges.
std::vector<Double> WiringInfoConversionDictionary::PutTofBin(UInt4 pixel, Int4 code, std::vector<Double>* params) {
    // Decoders ask pixel after pixel with the same type and parameters, where
    // SetParams would change nothing; it took a fifth of a 191-edge call.
    const bool kept = _isSetKept && code == _SetCode &&
                      (params == NULL ? _Params.empty() : SameBits(*params, _Params));
    if (!kept && !SetParams(code, params)) {
        VelkarisError(_MessageTag + "PutTofBin");
        return Vec();
    }
    // What _PutTofBinOrLambda does in these cases, without its tests.
    if (_isAxisTheBins && _TofOriginCorrection == NULL && !_isTimeDependBackGroundSet) return _Xaxis;
    // The correction and the region are tested at each call, not in the flags, because their
    // setters can run between two calls without SetParams.
    if (_isHwTheBins && _TofOriginCorrection == NULL && !_isTimeDependBackGroundSet) {
        Vec* P = pixel < _PixelPositions.size() ? _PixelPositions[pixel] : NULL;
        // A position with fewer than three numbers is passed as NULL, for which no edges are
        // given.
        return _PutHwTofBin(_Current, P != NULL && P->size() < 3 ? NULL : P, NULL);
    }
    return _PutTofBinOrLambda(pixel, true);
}

// Uses the type and parameters of the last SetParams. Neither the origin shift nor the background
// region is applied to wavelengths.
std::vector<Double> WiringInfoConversionDictionary::PutLambda(UInt4 pixel) { return _PutTofBinOrLambda(pixel, false); }

// The argument is not used, as the axis is common to all pixels. It is in the unit of the type, an
// energy for type 20, and empty before SetParams.
std::vector<Double> WiringInfoConversionDictionary::PutXaxis(Double) { return _Xaxis; }

// Collects what the type's functions need for one pixel, calls them, and then applies either the
// origin shift or the background region. Each failure gives an empty vector.
std::vector<Double> WiringInfoConversionDictionary::_PutTofBinOrLambda(UInt4 pixel, Bool isTof) {
    WiringInfoConversionTemplate* t = _Current;
    if (t == NULL) {
        VelkarisError(_MessageTag + "PutTofBin >> No definition for key code = " + _KeyCode);
        return Vec();
    }
    if (_Xaxis.empty()) {
        VelkarisError(_MessageTag + "PutTofBin >> At first SetParams must be executed.");
        return Vec();
    }
    const Int4 code = t->ConvType;
    // Bins that are the axis itself (types 1, 2, 3 without origin
    // correction) need neither the pixel's position nor its parameters: the
    // axis is copied without going through the type's functions, which
    // would copy it the same way. 150,000 pixels of 191 edges took 7.9 ms
    // the long way.
    if (isTof && _TofOriginCorrection == NULL && code >= 1 && code <= 3 &&
        (t->PutTofFunc == PutTofBinConvType001 || t->PutTofFunc == PutTofBinConvType002 ||
         t->PutTofFunc == PutTofBinConvType003)) {
        if (!t->isAllowedNumOfParams(static_cast<UInt4>(_Params.size()))) return Vec();
        if (!_isTimeDependBackGroundSet) return _Xaxis;  // built in the caller's place
        // The edges are copied because _PlaceBackGroundRegion may empty the vector it is given,
        // and the axis must last for the next pixel.
        Vec edges(_Xaxis);
        return _PlaceBackGroundRegion(pixel, edges);
    }
    // A pixel beyond the list is treated like one without a position.
    Vec* P = pixel < _PixelPositions.size() ? _PixelPositions[pixel] : NULL;
    if (P != NULL && P->size() < 3) P = NULL;

    // Energy transfer takes a path that keeps what all pixels share (and
    // reads no pixel parameters); the others go through the type's
    // functions, which apply the count and position tests.
    if (isTof && code == 20) {
        // The shifts are added as the edges are made.
        Vec edges = _PutHwTofBin(t, P, _TofOriginCorrection != NULL ? &_PutHwShifts(t) : NULL);
        // The region is placed only without an origin correction, here as for the other types.
        if (_TofOriginCorrection == NULL && _isTimeDependBackGroundSet) return _PlaceBackGroundRegion(pixel, edges);
        return edges;
    }

    // A member is used so that its memory lasts from pixel to pixel; it must be emptied first, or
    // the values of the pixel before would remain.
    Vec& q = _PixelParams;
    q.clear();
    if (code >= 1 && code <= 3) {
        // Only the wavelengths read the flight path of these types.
        if (!isTof || _TofOriginCorrection != NULL) q.push_back(P == NULL ? 0.0 : (_L1 + Length(*P)) / 1000.0);
    } else if (code == 12 || code == 13) {
        if (_TimeFocusingParams.empty()) {
            VelkarisError(_MessageTag + "PutTofBin >> SetTimeFocusingParam  must be executed.");
            return Vec();
        }
        // One set of focusing parameters is shared by all pixels; otherwise the pixel must have
        // its own.
        if (_TimeFocusingParams.size() == 1) q = _TimeFocusingParams[0];
        else if (pixel < _TimeFocusingParams.size()) q = _TimeFocusingParams[pixel];
        else {
            VelkarisError(_MessageTag + "PutTofBin >> Correct SetTimeFocusingParam  must be executed.");
            return Vec();
        }
        // The flight path in metres goes behind the focusing parameters, so an L1 of 18000 and an
        // L2 of 2000 append 20. Without a position nothing is appended.
        if (P != NULL) q.push_back((_L1 + Length(*P)) / 1000.0);
    } else if (code >= 20 && code <= 26) {
        // These types get L1 as stored, in millimetres, with the position passed separately.
        q.push_back(_L1);
    }

    Vec edges = t->PutTofBin(&_Xaxis, &_Params, P, &q);
    // Wavelengths are only worked out where they are used.
    if (!isTof) return t->PutLambdaVec(&_Xaxis, &_Params, P, &q);
    if (_TofOriginCorrection != NULL) {
        // The shift depends on the wavelength, so the wavelengths of the same edges are worked out
        // first.
        Vec shift = _TofOriginCorrection->TofOriginShiftByLambda(t->PutLambdaVec(&_Xaxis, &_Params, P, &q));
        // Without one shift for each edge the two cannot be paired, and no edges are given.
        if (shift.size() != edges.size()) return Vec();
        for (size_t i = 0; i < edges.size(); ++i) edges[i] += shift[i];
        return edges;
    }
    if (_isTimeDependBackGroundSet) return _PlaceBackGroundRegion(pixel, edges);
    return edges;
}

// The edges of PutTofBinConvType020, with the final speed of each edge worked
// out once per axis instead of once per pixel (the same operations, so the
// same values): 150,000 pixels of 102 edges took 140 ms pixel by pixel.
std::vector<Double> WiringInfoConversionDictionary::_PutHwTofBin(WiringInfoConversionTemplate* t, const Vec* P,
                                                                 const Vec* shifts) {
    // The test of the number also covers the read of Ei from the first parameter below.
    if (P == NULL || !t->isAllowedNumOfParams(static_cast<UInt4>(_Params.size()))) return Vec();
    VelkarisUnitConverter& U = *t->PutUnitConverter();
    const Double Ei = _Params[0];
    const size_t n = _Xaxis.size();
    // The number of speeds tells whether they are kept, which suffices because _ForgetAxisCache
    // empties them when the axis or parameters change.
    if (_HwSpeeds.size() != n) {
        _HwSpeeds.resize(n);
        // The final energy is Ei less the transfer: 50 less 20 leaves 30 meV. An edge at Ei has
        // speed 0 and one above it NaN.
        for (size_t i = 0; i < n; ++i) _HwSpeeds[i] = U.EtoV(Ei - _Xaxis[i]);
        _HwInvSpeeds.clear();
        bool inRange = HasFma();
        // One speed or reciprocal out of range, as at an edge at Ei, leaves the reciprocals empty
        // and sends the whole axis through the divisions.
        for (size_t i = 0; i < n && inRange; ++i) inRange = HwFmaRange(_HwSpeeds[i]) && HwFmaRange(1.0 / _HwSpeeds[i]);
        if (inRange) {
            _HwInvSpeeds.resize(n);
            for (size_t i = 0; i < n; ++i) _HwInvSpeeds[i] = 1.0 / _HwSpeeds[i];
        }
    }
    // With six parameters the fifth is an L1 that replaces the one set for the instrument, in
    // millimetres like it.
    const Double L1 = _Params.size() == 6 ? _Params[4] : _L1;
    // The primary flight time, one division, is the same for every pixel.
    if (!_isHwPrimarySet || !SameBits(L1, _HwPrimaryL1) || !SameBits(Ei, _HwPrimaryEi)) {
        // Metres divided by metres per microsecond give microseconds.
        _HwPrimary = (L1 / 1000.0) / U.EtoV(Ei);
        _HwPrimaryL1 = L1;
        _HwPrimaryEi = Ei;
        _isHwPrimarySet = true;
    }
    const Double primary = _HwPrimary;
    const Double L2 = Length(*P) / 1000.0;
    // The wavelength of every edge is real only while the shifts cover them.
    if (shifts != NULL && shifts->size() != n) return Vec();
    Vec t2(n);
    // Reciprocals exist only if the processor has FMA, so this test also guards the call. An L2 of
    // 0 is allowed although out of range, because quotient and remainder are then both 0 and the
    // edge is the primary time.
    if (!_HwInvSpeeds.empty() && (L2 == 0.0 || HwFmaRange(L2))) {
        HwEdgesFma(_HwSpeeds.data(), _HwInvSpeeds.data(), shifts == NULL ? NULL : shifts->data(), n, primary, L2,
                   t2.data());
        return t2;
    }
    HwEdges(_HwSpeeds.data(), shifts == NULL ? NULL : shifts->data(), n, primary, L2, t2.data());
    return t2;
}

// The wavelength of an energy-transfer edge does not depend on the pixel,
// nor does its origin shift.
const std::vector<Double>& WiringInfoConversionDictionary::_PutHwShifts(WiringInfoConversionTemplate* t) {
    // SetTofShift, _Clear and _ForgetAxisCache lower this flag, so the shifts are made anew after
    // a change of correction, axis or parameters. The caller must make sure that a correction
    // exists.
    if (!_isHwShiftsSet) {
        VelkarisUnitConverter& U = *t->PutUnitConverter();
        // This runs before _PutHwTofBin tests the number of parameters, so an empty list has to be
        // survived here.
        const Double Ei = _Params.empty() ? 0.0 : _Params[0];
        Vec lambda(_Xaxis.size());
        for (size_t i = 0; i < lambda.size(); ++i) lambda[i] = U.EtoLambda(Ei - _Xaxis[i]);
        _HwShifts = _TofOriginCorrection->TofOriginShiftByLambda(lambda);
        _isHwShiftsSet = true;
    }
    return _HwShifts;
}

// Adds ends of the region that lie outside the pixel's edges as further edges, and notes the case
// in the pixel's entry. The first edge is taken as the lowest and the last as the highest. The
// vector passed in may be emptied, so callers must not use it afterwards.
std::vector<Double> WiringInfoConversionDictionary::_PlaceBackGroundRegion(UInt4 pixel, std::vector<Double>& edges) {
    if (TimeDependBackGroundRegion == NULL || TimeDependBackGroundRegion->empty()) return edges;
    std::vector<Vec*>& list = *TimeDependBackGroundRegion;
    // One entry set before the positions serves every pixel.
    if (list.size() == 1 && _PixelPositions.size() > 1) {
        const Vec first = list[0] == NULL ? Vec() : *list[0];
        list.resize(_PixelPositions.size(), NULL);
        // Each pixel gets a vector of its own, because the case noted in it differs from pixel to
        // pixel.
        for (size_t i = 1; i < list.size(); ++i) list[i] = first.empty() ? NULL : new Vec(first);
    }
    // A pixel beyond the list (more pixels than positions) gets the region
    // too, rather than a read past the list's end.
    if (pixel >= list.size()) {
        // The new entries take their ends from the first one: with 4 entries, pixel 6 adds entries
        // 4, 5 and 6.
        const Vec* model = list[0];
        const size_t from = list.size();
        list.resize(static_cast<size_t>(pixel) + 1, NULL);
        for (size_t i = from; i < list.size(); ++i)
            if (model != NULL && model->size() >= 3) list[i] = new Vec{0.0, (*model)[1], (*model)[2]};
    }
    Vec* R = list[pixel];
    if (R == NULL || R->size() < 3) return Vec();
    if (edges.empty()) return Vec();

    // For edges from 1000 to 2000, a region 200 to 500 is case 1 and puts both ends in front; 2500
    // to 3000 is case 2 and puts both behind; 200 to 1500 is case 3 and adds 200; 1500 to 3000 is
    // case 4 and adds 3000; 1200 to 1500 is case 5 and adds nothing.
    const Double t0 = (*R)[1], t1 = (*R)[2];
    const Double first = edges.front(), last = edges.back();
    Vec out;
    if (t1 < first) {
        (*R)[0] = 1;
        out.reserve(edges.size() + 2);
        out.push_back(t0);
        out.push_back(t1);
        out.insert(out.end(), edges.begin(), edges.end());
    } else if (t0 > last) {
        (*R)[0] = 2;
        out.reserve(edges.size() + 2);
        out = edges;
        out.push_back(t0);
        out.push_back(t1);
    } else if (t0 < first && t1 >= first) {
        (*R)[0] = 3;
        out.reserve(edges.size() + 1);
        out.push_back(t0);
        out.insert(out.end(), edges.begin(), edges.end());
    } else if (t0 <= last && t1 > last) {
        (*R)[0] = 4;
        out = edges;
        out.push_back(t1);
    } else {
        (*R)[0] = 5;
        // The edges are handed over without a copy, which leaves the caller's vector empty.
        out.swap(edges);
    }
    return out;
}
