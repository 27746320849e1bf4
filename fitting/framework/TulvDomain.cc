/*
 * Selects a contiguous range of histogram bins from a copy of a container's x boundaries. The
 * range is held as two boundary indices, lowerBinID and upperBinBoundID, so the bins run from
 * lowerBinID to upperBinBoundID - 1. Setters accept bin numbers, boundary numbers or x values, the
 * last being moved to the nearest boundary. Getters first check the indices against the
 * boundaries, then build new vectors of edges, centres or dividing points, which the GSL variants
 * convert. The searches by value need boundaries in ascending order.
 */
#include "fitting/framework/TulvDomain.hh"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
const std::string kClass = "TulvDomain";

std::string text(const char* func, const char* reason) { return kClass + ": " + func + ": " + reason; }

const char* const kLowerOut = "the lower bound is out of range.";
const char* const kUpperOut = "the upper bound is out of range.";

gsl_vector* toGsl(const std::vector<Double>& v) {
    gsl_vector* g = gsl_vector_alloc(v.size());
    for (size_t i = 0; i < v.size(); ++i) gsl_vector_set(g, i, v[i]);
    return g;
}
}  // namespace

// A default domain has no bins: both IDs at 0 give zero bins until a range is set.
TulvDomain::TulvDomain() : lowerBinID(0), upperBinBoundID(0), type(CC) {}

// The last bin comes from the number of y values: with 4 boundaries and 3 values, setBinRange(0,
// 2) stores the boundaries 0 and 3. For n = 0, n - 1 wraps to the largest UInt4, which setBinRange
// refuses.
TulvDomain::TulvDomain(ElementContainer& src) : TulvDomain() {
    setSource(src);
    const std::string yKey = src.PutYKey();
    const UInt4 n = src.PutSize(yKey);
    setBinRange(0, n - 1);
}

TulvDomain::TulvDomain(ElementContainer& src, const Double lower, const Double upper) : TulvDomain() {
    set(src, lower, upper);
}

TulvDomain::TulvDomain(ElementContainer& src, const UInt4 first, const UInt4 last) : TulvDomain() {
    set(src, first, last);
}

TulvDomain::TulvDomain(ElementContainer& src, const Double lower, const Double upper, const BoundsType t)
    : TulvDomain() {
    set(src, lower, upper, t);
}

TulvDomain::TulvDomain(ElementContainer& src, const UInt4 first, const UInt4 last, const BoundsType t)
    : TulvDomain() {
    set(src, first, last, t);
}

TulvDomain TulvDomain::operator=(const TulvDomain& other) {
    srcBin = other.srcBin;
    lowerBinID = other.lowerBinID;
    upperBinBoundID = other.upperBinBoundID;
    type = other.type;
    return *this;
}

void TulvDomain::set(ElementContainer& src, const Double lower, const Double upper) {
    setSource(src);
    type = CC;
    setRange(lower, upper);
}

void TulvDomain::set(ElementContainer& src, const UInt4 first, const UInt4 last) {
    setSource(src);
    type = CC;
    setBinRange(first, last);
}

void TulvDomain::set(ElementContainer& src, const Double lower, const Double upper, const BoundsType t) {
    set(src, lower, upper);
    // Has to follow the shorter set, which resets the type to CC.
    type = t;
}

void TulvDomain::set(ElementContainer& src, const UInt4 first, const UInt4 last, const BoundsType t) {
    set(src, first, last);
    type = t;
}

void TulvDomain::setSource(ElementContainer& src) {
    const std::string xKey = src.PutXKey();
    // One bin needs two boundaries. The check comes before the assignment, so a refused source
    // leaves the old boundaries in place.
    if (xKey == "None" || src.PutSize(xKey) < 2)
        throw std::invalid_argument(text("setSource(ElementContainer&)", "too few bin"));
    srcBin = src.PutX();
}

void TulvDomain::requireBins(const char* func) const {
    if (srcBin.size() < 2) throw std::invalid_argument(text(func, "too few bin"));
}

// Takes inclusive bin numbers. n boundaries make n - 1 bins, so with 5 boundaries the highest
// number is 3, and setBinRange(1, 2) stores the boundaries 1 and 3.
void TulvDomain::setBinRange(const UInt4 first, const UInt4 last) {
    const char* func = "setBinRange(cons UInt4, const UInt4)";
    requireBins(func);
    const UInt4 n = static_cast<UInt4>(srcBin.size());
    if (first >= n - 1) throw std::out_of_range(text(func, kLowerOut));
    if (last >= n - 1) throw std::out_of_range(text(func, kUpperOut));
    if (first > last) throw std::invalid_argument(text(func, "argument error"));
    lowerBinID = first;
    upperBinBoundID = last + 1;
}

// Here the numbers are boundaries, so n - 1 is allowed, and first == last is accepted as a range
// without bins.
void TulvDomain::setBinBoundRange(const UInt4 first, const UInt4 last) {
    const char* func = "setBinBoundRange(cons UInt4, const UInt4)";
    requireBins(func);
    const UInt4 n = static_cast<UInt4>(srcBin.size());
    if (first >= n) throw std::out_of_range(text(func, kLowerOut));
    if (last >= n) throw std::out_of_range(text(func, kUpperOut));
    if (first > last) throw std::invalid_argument(text(func, "argument error"));
    lowerBinID = first;
    upperBinBoundID = last;
}

void TulvDomain::setRange(const Double lower, const Double upper) {
    const char* func = "setRange(const Double, const Double)";
    requireBins(func);
    const Double lo = srcBin.front(), hi = srcBin.back();
    // NaN compares false with everything and would pass the range tests, so it is tested by
    // itself. Values equal to the outermost boundaries are allowed.
    if (std::isnan(lower) || lower < lo || lower > hi) throw std::out_of_range(text(func, kLowerOut));
    if (std::isnan(upper) || upper < lo || upper > hi) throw std::out_of_range(text(func, kUpperOut));
    if (lower >= upper) throw std::invalid_argument(text(func, "the lower bound is not small the upper boud."));
    UInt4 l = nearest(lower);
    UInt4 u = nearest(upper);
    // Two different values can be nearest to the same boundary, which would leave no bin. The
    // range is then widened by one boundary on each side where there is one: with boundaries 0, 1,
    // 2, 3 the values 0.9 and 1.1 both give 1 and become 0 and 2. At the first boundary the result
    // is 0 and 1, at the last one 2 and 3.
    if (l == u) {
        warningMessage(kClass, func, "the lower and upper bounds are too near.\n");
        warningMessage(kClass, func, "lower=%f, upper=%f\n", lower, upper);
        const UInt4 k = l;
        const UInt4 last = static_cast<UInt4>(srcBin.size()) - 1;
        if (k > 0) {
            l = k - 1;
            u = (k == last) ? k : k + 1;
        } else {
            u = 1;
        }
        warningMessage(kClass, func, "reset the lower and upper bound.\n");
        warningMessage(kClass, func, "lowerBound=%u\n", l);
        warningMessage(kClass, func, "upperBound=%u\n", u);
    }
    lowerBinID = l;
    upperBinBoundID = u;
}

// Checks the index against the boundaries but not against the upper bound, so the two setters can
// be called in either order. While the bounds are crossed, checkedBins counts zero bins.
void TulvDomain::setLowerBoundID(const UInt4 lower) {
    const char* func = "setLowerBoundID(const UInt4)";
    requireBins(func);
    if (lower > srcBin.size() - 1) throw std::out_of_range(text(func, kLowerOut));
    lowerBinID = lower;
}

void TulvDomain::setUpperBoundID(const UInt4 upper) {
    const char* func = "setUpperBoundID(const UInt4)";
    requireBins(func);
    if (upper > srcBin.size() - 1) throw std::out_of_range(text(func, kUpperOut));
    upperBinBoundID = upper;
}

void TulvDomain::setLowerBound(const Double v) {
    const char* func = "setLowerBound(const Double)";
    const UInt4 k = nearest(v);
    // The new bound must leave at least one bin; otherwise the old one stays and the caller learns
    // of it only through the warnings.
    if (k < upperBinBoundID) {
        lowerBinID = k;
        return;
    }
    warningMessage(kClass, func, "the lower bound is eqaul to or larger than the upper Bound.\n");
    warningMessage(kClass, func, "the lower bound is not changed.\n");
    warningMessage(kClass, func, "given the lower bound=%f", v);
    warningMessage(kClass, func, ", the upper bound = %f\n", srcBin.at(upperBinBoundID));
}

void TulvDomain::setUpperBound(const Double v) {
    const char* func = "setUpperBound(const Double)";
    const UInt4 k = nearest(v);
    if (k > lowerBinID) {
        upperBinBoundID = k;
        return;
    }
    warningMessage(kClass, func, "the upper bound is eqaul to or smaller than the lower Bound.\n");
    warningMessage(kClass, func, "the upper bound is not changed.\n");
    warningMessage(kClass, func, "given the upper bound=%f", v);
    warningMessage(kClass, func, ", the lower bound = %f\n", srcBin.at(lowerBinID));
}

// The caller owns the returned vector. The second entry is the last bin inside the range, one less
// than the upper boundary index.
std::vector<UInt4>* TulvDomain::getBinIDs() const {
    return new std::vector<UInt4>{lowerBinID, upperBinBoundID - 1};
}

std::vector<UInt4>* TulvDomain::getBinBoundIDs() const { return new std::vector<UInt4>{lowerBinID, upperBinBoundID}; }

std::vector<Double> TulvDomain::getBinBounds() const { return {srcBin.at(lowerBinID), srcBin.at(upperBinBoundID)}; }

// Index of the boundary closest to v, with values outside the range held to the first or last one.
// A value exactly halfway goes to the upper boundary: with 0, 1, 2 the value 0.5 gives 1.
UInt4 TulvDomain::nearest(const Double v) const {
    requireBins("nearest(const Double)");
    const UInt4 n = static_cast<UInt4>(srcBin.size());
    if (v < srcBin[0]) return 0;
    if (v > srcBin[n - 1]) return n - 1;
    UInt4 lo = 0, hi = n - 1;
    // Keeps srcBin[lo] <= v, and v below srcBin[hi] once hi has moved, until lo and hi are
    // neighbours.
    while (lo + 1 < hi) {
        const UInt4 mid = lo + (hi - lo) / 2;
        if (v < srcBin[mid]) hi = mid;
        else lo = mid;
    }
    // v = x[n-1] leaves lo = n-2 with v above the midpoint, so lo+1 stays in range.
    return v < (srcBin[lo] + srcBin[lo + 1]) * 0.5 ? lo : lo + 1;
}

// Number of the bin containing v, where a value on an inner boundary belongs to the bin above it.
// Below the range it gives the largest UInt4, above it n - 1, one past the last bin; v equal to
// the last boundary still gives the last bin, n - 2.
UInt4 TulvDomain::section_search(const Double v) const {
    requireBins("section_search(const Double)");
    const UInt4 n = static_cast<UInt4>(srcBin.size());
    if (v < srcBin[0]) return std::numeric_limits<UInt4>::max();
    if (v > srcBin[n - 1]) return n - 1;
    if (n == 2) return 0;
    UInt4 lo = 0, hi = n - 1;
    while (lo + 1 < hi) {
        const UInt4 mid = lo + (hi - lo) / 2;
        if (v < srcBin[mid]) hi = mid;
        else lo = mid;
    }
    return lo;
}

// Stores boundary indices, not bin numbers, so a reader of the header has to subtract 1 from the
// second to get the last bin.
void TulvDomain::addToHeaderOfResult(const std::string& key, ElementContainer& result) {
    result.AddToHeader(key, std::vector<Int4>{static_cast<Int4>(lowerBinID), static_cast<Int4>(upperBinBoundID)});
}

// Number of bins, after checking that the upper boundary lies inside srcBin.
UInt4 TulvDomain::checkedBins() const {
    // Called only for its check: at throws std::out_of_range if the larger index has no boundary,
    // which includes a domain without a source. The getters can then use plain iterators and
    // pointers.
    srcBin.at(upperBinBoundID > lowerBinID ? upperBinBoundID : lowerBinID);
    return upperBinBoundID > lowerBinID ? upperBinBoundID - lowerBinID : 0;
}

// Returns one boundary more than there are bins. Equal indices therefore give a single boundary,
// and crossed ones an empty vector.
std::vector<Double>* TulvDomain::getBin() const {
    const UInt4 nb = checkedBins();
    if (upperBinBoundID < lowerBinID) return new std::vector<Double>();
    return new std::vector<Double>(srcBin.begin() + lowerBinID, srcBin.begin() + lowerBinID + nb + 1);
}

std::vector<Double>* TulvDomain::createXC() const {
    const UInt4 nb = checkedBins();
    std::vector<Double>* v = new std::vector<Double>(nb);
    const Double* x = srcBin.data() + lowerBinID;
    Double* out = v->data();
    for (UInt4 j = 0; j < nb; ++j) out[j] = (x[j] + x[j + 1]) * 0.5;
    return v;
}

// Lower edges, one per bin: the last boundary of the range is left out, as getXU leaves out the
// first.
std::vector<Double>* TulvDomain::getXL() const {
    const UInt4 nb = checkedBins();
    return new std::vector<Double>(srcBin.begin() + lowerBinID, srcBin.begin() + lowerBinID + nb);
}

std::vector<Double>* TulvDomain::getXU() const {
    const UInt4 nb = checkedBins();
    if (nb == 0) return new std::vector<Double>();
    return new std::vector<Double>(srcBin.begin() + lowerBinID + 1, srcBin.begin() + lowerBinID + 1 + nb);
}

std::vector<Double>* TulvDomain::createDividingPoints(const Double r) const {
    const UInt4 nb = checkedBins();
    std::vector<Double>* v = new std::vector<Double>(nb);
    const Double* x = srcBin.data() + lowerBinID;
    Double* out = v->data();
    const Double s = 1.0 - r;
    for (UInt4 j = 0; j < nb; ++j) out[j] = std::fma(s, x[j], r * x[j + 1]);
    return v;
}

namespace {
// Takes over v: copies it into a new GSL vector and deletes it, so the getters below can hand
// their result straight in. The caller releases the GSL vector with gsl_vector_free.
gsl_vector* owned(std::vector<Double>* v) {
    gsl_vector* g = toGsl(*v);
    delete v;
    return g;
}
}  // namespace

gsl_vector* TulvDomain::getBinAsGslVector() const { return owned(getBin()); }
gsl_vector* TulvDomain::createXCAsGslVector() const { return owned(createXC()); }
gsl_vector* TulvDomain::getXLAsGslVector() const { return owned(getXL()); }
gsl_vector* TulvDomain::getXUAsGslVector() const { return owned(getXU()); }
gsl_vector* TulvDomain::createDividingPointsAsGslVector(const Double r) const {
    return owned(createDividingPoints(r));
}
