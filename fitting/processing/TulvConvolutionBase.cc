/*
 * Prepares an array of equally binned histograms for a computation in which one of them, the
 * resolution, acts on the others. checkParam reports inputs that cannot be combined, toInnerForm
 * copies the data into member vectors with empty result slots, and a derived eval fills those
 * slots before toElementContainer copies them out. The source and result lists leave the
 * resolution out, so array indices above resIndex are one higher than their slot. resIndex must
 * therefore be set before importSrc runs.
 */
#include "fitting/processing/TulvConvolutionBase.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

const std::string TulvConvolutionConsts::CONVOLUTION_TYPE = "convolution type";
const std::string TulvConvolutionConsts::ConvolutionTypeStr[2] = {"linewr", "cyclic"};
const Int4 TulvConvolutionConsts::DEFAULT_CONVOLUTION_TYPE = 0;
const std::string TulvConvolutionConsts::RES_INDEX = "res index";
const UInt4 TulvConvolutionConsts::DEFAULT_RES_INDEX = 0;
const std::string TulvConvolutionConsts::WIDTH_THRESHOLD = "width threshold";
const Double TulvConvolutionConsts::DEFAULT_WIDTH_THRESHOLD = 1e-9;

const std::string TulvConvolutionBase::className = "TulvConvolutionBase";

namespace {
const char* const SOURCE_FILE = "TulvConvolutionBase.cc";
const char* const CHECK_PARAM = "checkParam(ElementContainer&, std::vector<TulvDomain>&, TulvParamSet&)";

// Length of y once its trailing zeros are dropped.
std::size_t WithoutTrailingZeros(const std::vector<Double>& y) {
    std::size_t n = y.size();
    while (n > 0 && y[n - 1] == 0.0) --n;
    return n;
}
// Mean step of x values; NaN when there are fewer than two.
Double MeanStep(const std::vector<Double>& x) {
    // NaN makes ordering comparisons false, so runsAgainstResolution answers false for an axis too
    // short to have a direction, and checkParam skips its width comparison.
    if (x.size() < 2) return std::numeric_limits<Double>::quiet_NaN();
    // The sign is kept: a descending axis gives a negative step, which runsAgainstResolution
    // depends on.
    return (x.back() - x.front()) / static_cast<Double>(x.size() - 1);
}
Double MeanStep(ElementContainer* ec) {
    const std::vector<Double>* x = ec->PutP(ec->PutXKey());
    return x == nullptr ? std::numeric_limits<Double>::quiet_NaN() : MeanStep(*x);
}
}  // namespace

TulvConvolutionBase::TulvConvolutionBase() : TulvMultiDataMethod(), resIndex(0) {}

TulvConvolutionBase::TulvConvolutionBase(const std::string& methodName)
    : TulvMultiDataMethod(methodName), resIndex(0) {}

TulvParamSet TulvConvolutionBase::setDefaultParam(ElementContainerArray&) {
    TulvParamSet p;
    p.add(RES_INDEX, DEFAULT_RES_INDEX);
    p.add(WIDTH_THRESHOLD, DEFAULT_WIDTH_THRESHOLD);
    setDefaultConvolutionType(p);
    return p;
}

Bool TulvConvolutionBase::checkBinWidth(const std::vector<Double>& bins, Double threshold) {
    const std::size_t n = bins.size();
    if (n <= 1) return true;
    // Signed like the steps themselves, so a uniformly descending axis gives ratios of 1 and
    // passes. Bins 0, 1, 2.1 have mean 1.05; the first ratio is about 0.952, so any threshold
    // below about 0.048 refuses them.
    const Double mean = (bins[n - 1] - bins[0]) / static_cast<Double>(n - 1);
    // The negated comparison also refuses NaN, which arises as 0/0 when all the bins are equal.
    for (std::size_t k = 1; k < n; ++k)
        if (!(std::fabs((bins[k] - bins[k - 1]) / mean - 1.0) < threshold)) return false;
    return true;
}

Bool TulvConvolutionBase::checkParam(ElementContainerArray& src, std::vector<TulvDomain>&, TulvParamSet& param) {
    const UInt4 n = src.PutSize();
    if (n < 2) {
        errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__, "too few source data\n");
        return false;
    }
    const UInt4 res = param.getUInt4(RES_INDEX);
    // This returns at once, unlike the checks further down, because src(res) is used below and
    // needs a valid index.
    if (res >= n) {
        errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__, "too few source data\n");
        return false;
    }
    // From here on a failure only clears ok, so a single call reports each unsuitable histogram.
    Bool ok = true;
    const Double threshold = param.getDouble(WIDTH_THRESHOLD);
    for (UInt4 i = 0; i < n; ++i) {
        ElementContainer* ec = src(i);
        const std::vector<Double>* x = ec->PutP(ec->PutXKey());
        if (!checkBinWidth(x ? *x : std::vector<Double>(), threshold)) {
            errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                         "the width of bins of the %d-th. data are not constant.\n", static_cast<int>(i));
            ok = false;
        }
    }
    // The sum runs index by index: a source binned at another width than the
    // resolution would be broadened by the wrong amount.
    const Double resWidth = MeanStep(src(res));
    for (UInt4 i = 0; i < n; ++i) {
        const Double w = MeanStep(src(i));
        if (i == res || std::isnan(resWidth) || std::isnan(w)) continue;
        const Double a = std::fabs(w), b = std::fabs(resWidth);
        // The tolerance is relative to the larger width. With threshold 1e-9, widths 0.1 and
        // 0.1000000002 differ by 2e-10, more than the 1e-10 allowed, and are refused. Only
        // magnitudes are compared, so axes running in opposite directions may be combined.
        if (!(std::fabs(a - b) <= threshold * std::max(a, b))) {
            errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                         "the width of bins of the %d-th. data (%.15g) is not equal to that of the resolution "
                         "(%.15g).\n",
                         static_cast<int>(i), a, b);
            ok = false;
        }
    }
    // A resolution longer than a source (beyond its zero tail) cannot be
    // brought to that source's length.
    const std::size_t resLength = WithoutTrailingZeros(src(res)->PutY());
    for (UInt4 i = 0; i < n; ++i) {
        if (i == res) continue;
        ElementContainer* ec = src(i);
        const std::vector<Double>* y = ec->PutP(ec->PutYKey());
        // A resolution of 10 values ending in 3 zeros counts as 7 long and fits a source of 8
        // values.
        if (resLength > (y ? y->size() : 0)) {
            errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                         "the resolution data are longer than the %d-th. data.\n", static_cast<int>(i));
            ok = false;
        }
    }
    // An unsupported type only draws a warning: ok stays as it was, and the run can go ahead.
    if (!checkConvolutionType(param)) {
        const Int4 t = param.getInt4(CONVOLUTION_TYPE);
        char given[64];
        // Only these two values may index ConvolutionTypeStr, which has two entries; other numbers
        // are printed without a name.
        if (t == LINEAR || t == CYCLIC)
            std::snprintf(given, sizeof given, "%s = %d (%s)", CONVOLUTION_TYPE.c_str(), t,
                          ConvolutionTypeStr[t].c_str());
        else
            std::snprintf(given, sizeof given, "%s = %d", CONVOLUTION_TYPE.c_str(), t);
        warningMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__, "ignore the given values: %s\n", given);
    }
    return ok;
}

void TulvConvolutionBase::toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                      TulvParamSet& param) {
    resIndex = param.getUInt4(RES_INDEX);
    // at() throws std::out_of_range when the resolution has no domain, before any imported data is
    // replaced, though resIndex has already changed.
    TulvDomain& domain = domains.at(resIndex);
    importRes(src(resIndex), domain);
    importSrc(src);
}

void TulvConvolutionBase::importRes(ElementContainer* res, TulvDomain&) {
    if (res == nullptr)
        throw std::invalid_argument(className + "::importRes(ElementContainer*, TulvDomain&): no resolution histogram");
    resX = res->PutX();
    resY = res->PutY();
    resE = res->PutE();
}

long TulvConvolutionBase::zeroShiftIndex() const {
    const Double step = MeanStep(resX);
    // Also keeps front() below from being called on an empty axis, since MeanStep gives NaN for
    // fewer than two values.
    if (!(step != 0.0) || !std::isfinite(step)) return 0;
    // Position of x = 0 in units of bins from the first boundary (or point).
    Double t = -resX.front() / step;
    // Boundaries -2.5 to 2.5 in steps of 1 give t = 2.5, and floor picks bin 2, which spans -0.5
    // to 0.5. Points -2 to 2 give t = 2, raised to 2.5, and again index 2.
    if (resX.size() != resY.size() + 1) t += 0.5;  // points: nearest, ties upwards
    // Rounding must not move a zero that sits on a boundary into the bin below.
    if (!(std::fabs(t) < 1e15)) return 0;
    // A t of 2.9999999 lies within 1e-6 of 3 and yields 3, where floor alone would yield 2.
    const Double nearest = std::round(t);
    return static_cast<long>(std::fabs(t - nearest) < 1e-6 ? nearest : std::floor(t));
}

// s is a slot in the source lists, not an index into the histogram array.
Bool TulvConvolutionBase::runsAgainstResolution(UInt4 s) const {
    if (s >= srcXList.size()) return false;
    const Double a = MeanStep(resX), b = MeanStep(srcXList[s]);
    return (a < 0.0 && b > 0.0) || (a > 0.0 && b < 0.0);
}

void TulvConvolutionBase::importSrc(ElementContainerArray& src) {
    // A new import replaces the earlier one.
    lengthGroups.clear();
    srcXList.clear();
    srcYList.clear();
    srcEList.clear();
    for (UInt4 i = 0; i < src.PutSize(); ++i) {
        if (i == resIndex) continue;
        ElementContainer* ec = src(i);
        const std::vector<Double>* x = ec->PutP(ec->PutXKey());
        const std::vector<Double>* y = ec->PutP(ec->PutYKey());
        const std::vector<Double>* e = ec->PutP(ec->PutEKey());
        // A missing column is stored as an empty vector so that the three lists stay aligned slot
        // by slot.
        srcXList.push_back(x ? *x : std::vector<Double>());
        srcYList.push_back(y ? *y : std::vector<Double>());
        srcEList.push_back(e ? *e : std::vector<Double>());
        // With resIndex 1 and three histograms, histogram 0 takes slot 0 and histogram 2 takes
        // slot 1.
        const UInt4 s = i > resIndex ? i - 1 : i;
        lengthGroups[static_cast<UInt4>(srcYList.back().size())].push_back(s);
    }
    // Every source gets a slot now, so a source that eval passes over comes out with its x axis
    // and empty values instead of making at() throw.
    resultYList.assign(srcXList.size(), std::vector<Double>());
    resultEList.assign(srcXList.size(), std::vector<Double>());
}

// Keys and units are read from src but numbers from the members, so src must have the same order
// as the array that was imported. The resolution itself is returned as imported.
void TulvConvolutionBase::toElementContainer(ElementContainerArray& src, UInt4 i, ElementContainer& result) const {
    ElementContainer* in = src(i);
    if (in == nullptr) throw std::out_of_range("TulvConvolutionBase::toElementContainer: no such histogram");
    const std::string xk = in->PutXKey(), yk = in->PutYKey(), ek = in->PutEKey();
    if (i < resIndex) {
        result.Add(xk, srcXList.at(i), in->PutUnit(xk));
        result.Add(yk, resultYList.at(i), in->PutUnit(yk));
        result.Add(ek, resultEList.at(i), in->PutUnit(ek));
    } else if (i == resIndex) {
        result.Add(xk, resX, in->PutUnit(xk));
        result.Add(yk, resY, in->PutUnit(yk));
        result.Add(ek, resE, in->PutUnit(ek));
    } else {
        result.Add(xk, srcXList.at(i - 1), in->PutUnit(xk));
        result.Add(yk, resultYList.at(i - 1), in->PutUnit(yk));
        result.Add(ek, resultEList.at(i - 1), in->PutUnit(ek));
    }
    result.SetKeys(xk, yk, ek);
}

void TulvConvolutionBase::toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const {
    for (UInt4 i = 0; i < src.PutSize(); ++i) {
        // Until AddPointer is called this function alone holds ec, so a throw while filling it
        // must delete it. Histograms added earlier stay in result.
        ElementContainer* ec = new ElementContainer(src(i)->PutHeader());
        try {
            toElementContainer(src, i, *ec);
        } catch (...) {
            delete ec;
            throw;
        }
        result.AddPointer(ec);
    }
}
