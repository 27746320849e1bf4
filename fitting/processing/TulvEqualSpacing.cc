/*
 * Resamples histograms onto grids of one bin width by cutting old and new bins at each other's
 * edges and averaging the pieces by length. checkParam refuses settings that eval could not turn
 * into grids; toInnerForm copies the parameters and the domain's part of each histogram into
 * members; eval trims the resolution, builds the grids and fills the new arrays;
 * toElementContainerArray writes them out in input order. They must run in that order, since each
 * step relies on what the earlier ones stored or checked. Sources are stored without a gap for the
 * resolution, so array index and source index differ after it.
 */
#include "fitting/processing/TulvEqualSpacing.hh"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

const std::string TulvEqualSpacing::BIN_WIDTH = "bin width";
const std::string TulvEqualSpacing::className = "TulvEqualSpacing";

namespace {
const char* const SOURCE_FILE = "TulvEqualSpacing.cc";
const char* const CHECK_PARAM = "checkParam(ElementContainerArray&, std::vector<TulvDomain>&, TulvParamSet&)";
}  // namespace

TulvEqualSpacing::TulvEqualSpacing()
    : TulvMultiDataMethod("TulvEqualSpacing"), resIndex(0), widthThreshold(0.0), binWidth(0.0) {}

// The default width is the mean bin width of the first histogram, whichever one is the resolution:
// edges 0, 1, 4, 10 give 10 / 3. With no histogram or fewer than two edges it stays 0, which
// checkParam refuses.
TulvParamSet TulvEqualSpacing::setDefaultParam(ElementContainerArray& src) {
    TulvParamSet p;
    p.add(RES_INDEX, DEFAULT_RES_INDEX);
    Double width = 0.0;
    if (src.PutSize() > 0) {
        const std::vector<Double> x = src(0)->PutX();
        if (x.size() > 1) width = (x.back() - x.front()) / static_cast<Double>(x.size() - 1);
    }
    p.add(BIN_WIDTH, width);
    p.add(WIDTH_THRESHOLD, DEFAULT_WIDTH_THRESHOLD);
    return p;
}

Bool TulvEqualSpacing::checkAllBinWidth(const std::vector<Double>& bins, Double threshold) const {
    const std::size_t n = bins.size();
    if (n == 1) return true;
    if (n == 0) return false;
    const Double m = std::fabs(bins.back() - bins.front()) / static_cast<Double>(n - 1);
    // The comparison is negated so that NaN counts as a failure: when the first and last edge
    // coincide, m is 0 and the ratio is NaN or infinite.
    for (std::size_t k = 1; k < n; ++k)
        if (!(std::fabs(std::fabs(bins[k] - bins[k - 1]) / m - 1.0) < threshold)) return false;
    return true;
}

// Reads the member widthThreshold, so it means something only after toInnerForm. It looks at the
// mean width alone, which is why eval pairs it with checkAllBinWidth. The tolerance is a fraction
// of the larger width: 1.0 and 1.02 at threshold 0.05 may differ by 0.051.
Bool TulvEqualSpacing::sameWidth(const std::vector<Double>& bins, Double width) const {
    if (bins.size() < 2) return true;
    const Double m = std::fabs(bins.back() - bins.front()) / static_cast<Double>(bins.size() - 1);
    return std::fabs(m - width) <= widthThreshold * std::max(m, width);
}

// Errors are collected in ok instead of returning at the first one, so one call reports several
// problems. Uneven bins only bring warnings, because eval rebins them.
Bool TulvEqualSpacing::checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) {
    Bool ok = true;
    const UInt4 n = src.PutSize();
    if (n == 1) {
        errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__, "too few data.\n");
        ok = false;
    }
    if (domains.size() != n) {
        errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                     "the number of element conainers in the given array is not equal to the number of domains.\n");
        ok = false;
    }
    const UInt4 res = param.getUInt4(RES_INDEX);
    // An empty array is refused here too: with n = 0 no index is in range.
    if (res >= n) {
        errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                     "the index for the  resolution in src is out of range.\n");
        errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__, "it must be  0 <= index < %d \n",
                     static_cast<int>(n));
        ok = false;
    }
    // The new grid must be finite: a width that is not a positive number, or
    // that would make more than MAX_BINS bins of some histogram, is refused.
    const Double width = param.getDouble(BIN_WIDTH);
    if (!(std::isfinite(width) && width > 0.0)) {
        errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                     "the bin width must be a finite positive number: %e\n", width);
        ok = false;
    }
    const Double threshold = param.getDouble(WIDTH_THRESHOLD);
    for (std::size_t i = 0; i < domains.size() && i < n; ++i) {
        std::unique_ptr<std::vector<Double> > bins(domains[i].getBin());
        // Testing ok first keeps a refused width out of the division. It also means that only the
        // first oversized histogram is reported. A range of 100 with width 1e-6 would need 1e8
        // bins and is refused.
        if (bins && ok && bins->size() > 1 &&
            std::fabs(bins->back() - bins->front()) / width > static_cast<Double>(MAX_BINS)) {
            errorMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                         "the bin width makes more than %u bins of the %d-th. data.\n", MAX_BINS,
                         static_cast<int>(i));
            ok = false;
        }
        if (!bins || !checkAllBinWidth(*bins, threshold)) {
            warningMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                           i == res ? "the all bin's width of resolution data ate not constant.\n"
                                    : "the all bin's width of source data ate not constant.\n");
            warningMessage(className, CHECK_PARAM, SOURCE_FILE, __LINE__,
                           "the bins are rebinning so that all bis width are const.\n");
        }
    }
    return ok;
}

// The parameters must have passed checkParam, since resIndex selects a histogram here. Sources are
// stored in array order with the resolution skipped: with four histograms and resIndex 1, entries
// 0, 2 and 3 become sources 0, 1 and 2.
void TulvEqualSpacing::toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                   TulvParamSet& param) {
    binWidth = param.getDouble(BIN_WIDTH);
    widthThreshold = param.getDouble(WIDTH_THRESHOLD);
    resIndex = param.getUInt4(RES_INDEX);
    // The imports append; a new import replaces the earlier one, so a method
    // run again sees the data as they are now.
    resBins.clear();
    resValues.clear();
    resErrors.clear();
    srcBins.clear();
    srcValues.clear();
    srcErrors.clear();
    newResBins.clear();
    newResValues.clear();
    newResErrors.clear();
    importResolution(*src(resIndex), domains.at(resIndex));
    for (UInt4 i = 0; i < src.PutSize(); ++i)
        if (i != resIndex) importSource(*src(i), domains.at(i));
    // Sized here because eval writes these lists by index and does not grow them.
    const std::size_t sources = src.PutSize() > 0 ? src.PutSize() - 1 : 0;
    newSrcBins.assign(sources, std::vector<Double>());
    newSrcValues.assign(sources, std::vector<Double>());
    newSrcErrors.assign(sources, std::vector<Double>());
}

// Copies only the values from the domain's lower bin bound up to, but not including, its upper
// one, to go with the edges that getBin gives. A missing error becomes 0, so resErrors stays as
// long as resValues.
void TulvEqualSpacing::importResolution(ElementContainer& src, TulvDomain& domain) {
    std::unique_ptr<std::vector<Double> > bins(domain.getBin());
    resBins = bins ? *bins : std::vector<Double>();
    const std::vector<Double> y = src.PutY(), e = src.PutE();
    for (UInt4 i = domain.getLowerBinBoundID(); i < domain.getUpperBinBoundID() && i < y.size(); ++i) {
        resValues.push_back(y[i]);
        resErrors.push_back(i < e.size() ? e[i] : 0.0);
    }
}

// Makes the same cut as importResolution, but appends one entry to each of the three source lists,
// even when it is empty, so that they stay parallel.
void TulvEqualSpacing::importSource(ElementContainer& src, TulvDomain& domain) {
    std::unique_ptr<std::vector<Double> > bins(domain.getBin());
    srcBins.push_back(bins ? *bins : std::vector<Double>());
    const std::vector<Double> y = src.PutY(), e = src.PutE();
    std::vector<Double> v, er;
    for (UInt4 i = domain.getLowerBinBoundID(); i < domain.getUpperBinBoundID() && i < y.size(); ++i) {
        v.push_back(y[i]);
        er.push_back(i < e.size() ? e[i] : 0.0);
    }
    srcValues.push_back(v);
    srcErrors.push_back(er);
}

// Each leading zero leaves with its left edge, so the first remaining edge still belongs to the
// first remaining value: edges 0 to 4 with values 0, 0, 5, 0 become edges 2, 3, 4 with values 5,
// 0. If all values are zero, no value and one edge remain, a case eval tests for.
void TulvEqualSpacing::eraseZeroSequenceAtFront(std::vector<Double>& bins, std::vector<Double>& values,
                                                std::vector<Double>& errors) const {
    std::size_t k = 0;
    while (k < values.size() && values[k] == 0.0) ++k;
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k));
    errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(std::min(k, errors.size())));
    bins.erase(bins.begin(), bins.begin() + static_cast<std::ptrdiff_t>(std::min(k, bins.size())));
}

// Here each trailing zero leaves with its right edge: edges 2, 3, 4 with values 5, 0 become edges
// 2, 3 with value 5. The last remaining value is kept even if it is zero.
void TulvEqualSpacing::eraseZeroSequenceAtBack(std::vector<Double>& bins, std::vector<Double>& values,
                                               std::vector<Double>& errors) const {
    while (values.size() > 1 && values.back() == 0.0) {
        values.pop_back();
        if (!errors.empty()) errors.pop_back();
        if (!bins.empty()) bins.pop_back();
    }
}

// Both lists must ascend. An edge present in both is kept once: 0, 1, 2 and 0.5, 1 give 0, 0.5, 1,
// 2. Edges that differ only by rounding both stay and enclose a very narrow piece, which gets an
// equally small weight in binning.
std::vector<Double> TulvEqualSpacing::mergeBin(const std::vector<Double>& a, const std::vector<Double>& b) const {
    std::vector<Double> m;
    m.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] < b[j]) m.push_back(a[i++]);
        else if (b[j] < a[i]) m.push_back(b[j++]);
        else {
            m.push_back(a[i]);
            ++i;
            ++j;
        }
    }
    while (i < a.size()) m.push_back(a[i++]);
    while (j < b.size()) m.push_back(b[j++]);
    return m;
}

// Gives k with bins[k] <= x < bins[k + 1]. For edges 0, 1, 2, x = 1 gives 1 and x = -0.5 gives -1,
// while x = 2 gives 2, which is no bin; the caller must compare the result with the number of
// values.
Int4 TulvEqualSpacing::indexOfBin(const std::vector<Double>& bins, Double x) const {
    const std::size_t n = bins.size();
    if (n == 0 || x < bins[0]) return -1;
    if (x >= bins[n - 1]) return static_cast<Int4>(n - 1);
    if (n - 1 < 2) return 0;
    std::size_t lo = 0, hi = n - 1;
    // Keeps bins[lo] <= x < bins[hi] until the two are neighbours, so lo is then the bin.
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (x < bins[mid]) hi = mid;
        else lo = mid;
    }
    return static_cast<Int4>(lo);
}

// Compares edges exactly, without a tolerance. That works for binning because mergeBin copies the
// new edges unchanged into the fine list.
Int4 TulvEqualSpacing::indexOfBinBound(const std::vector<Double>& bins, Double x) const {
    const std::size_t n = bins.size();
    if (n == 0 || x < bins[0] || x > bins[n - 1]) return -1;
    std::size_t lo = 0, hi = n - 1;
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (x < bins[mid]) hi = mid;
        else lo = mid;
    }
    if (bins[lo] == x) return static_cast<Int4>(lo);
    // Only x equal to the last edge can match here, since hi otherwise moves only to edges above
    // x.
    if (bins[hi] == x) return static_cast<Int4>(hi);
    return -1;
}

// A piece takes the value of its old bin undivided, as the values are densities. Looking up its
// left edge is enough, provided fine contains all edges of bins, so that no piece crosses an old
// edge.
void TulvEqualSpacing::assignValueAndErr(const std::vector<Double>& bins, const std::vector<Double>& values,
                                         const std::vector<Double>& errors, const std::vector<Double>& fine,
                                         std::vector<Double>& fineValues, std::vector<Double>& fineErrors) const {
    fineValues.clear();
    fineErrors.clear();
    if (fine.size() <= 1) return;
    for (std::size_t k = 0; k + 1 < fine.size(); ++k) {
        const Int4 j = indexOfBin(bins, fine[k]);
        // Catches both sides of the old range: j is -1 before its first edge and the number of
        // values from its last edge on.
        if (j < 0 || static_cast<std::size_t>(j) >= values.size()) {
            fineValues.push_back(0.0);
            fineErrors.push_back(0.0);
        } else {
            fineValues.push_back(values[static_cast<std::size_t>(j)]);
            fineErrors.push_back(static_cast<std::size_t>(j) < errors.size() ? errors[static_cast<std::size_t>(j)] : 0.0);
        }
    }
}

// Each new value is the length-weighted mean of its pieces, with uncovered length counting as
// zero. Old edges 0, 1, 2 with values 2, 4 on new edges 0, 1.5, 3 give 2 * 1/1.5 + 4 * 0.5/1.5 =
// 2.67 and then 4 * 0.5/1.5 = 1.33.
void TulvEqualSpacing::binning(const std::vector<Double>& fine, const std::vector<Double>& fineValues,
                               const std::vector<Double>& fineErrors, const std::vector<Double>& bins,
                               std::vector<Double>& values, std::vector<Double>& errors) const {
    values.clear();
    errors.clear();
    if (bins.size() <= 1) return;
    // One mean width serves for all new bins, so the weights add up to 1 only if bins is evenly
    // spaced, as the grids built in eval are.
    const Double u = (bins.back() - bins.front()) / static_cast<Double>(bins.size() - 1);
    // Fine boundary index of each new boundary, walked forward (both ascend).
    for (std::size_t i = 0; i + 1 < bins.size(); ++i) {
        const Int4 lo = indexOfBinBound(fine, bins[i]);
        const Int4 hi = indexOfBinBound(fine, bins[i + 1]);
        Double v = 0.0, e = 0.0;
        if (lo >= 0 && lo < hi) {
            for (Int4 k = lo; k < hi && static_cast<std::size_t>(k) < fineValues.size(); ++k) {
                const Double w = (fine[static_cast<std::size_t>(k) + 1] - fine[static_cast<std::size_t>(k)]) / u;
                v += fineValues[static_cast<std::size_t>(k)] * w;
                // Errors are added linearly with the same weights, not in quadrature: two halves
                // with errors 0.2 and 0.4 give 0.3.
                e += fineErrors[static_cast<std::size_t>(k)] * w;
            }
        }
        values.push_back(v);
        errors.push_back(e);
    }
}

// The merge has to come first: assignValueAndErr needs the old edges in the fine list and binning
// needs the new ones.
void TulvEqualSpacing::extRebin(const std::vector<Double>& bins, const std::vector<Double>& values,
                                const std::vector<Double>& errors, const std::vector<Double>& newBins,
                                std::vector<Double>& newValues, std::vector<Double>& newErrors) const {
    const std::vector<Double> fine = mergeBin(bins, newBins);
    std::vector<Double> fv, fe;
    assignValueAndErr(bins, values, errors, fine, fv, fe);
    binning(fine, fv, fe, newBins, newValues, newErrors);
}

void TulvEqualSpacing::sizeLines(const std::vector<Double>& b, const std::vector<Double>& v,
                                 const std::vector<Double>& e) {
    std::cerr << "size of bin  : " << b.size() << std::endl;
    std::cerr << "size of value: " << v.size() << std::endl;
    std::cerr << "size of err  : " << e.size() << std::endl;
}

// Trims the resolution members in place. A second call finds nothing more to trim and yields the
// same result.
void TulvEqualSpacing::eval() {
    eraseZeroSequenceAtFront(resBins, resValues, resErrors);
    eraseZeroSequenceAtBack(resBins, resValues, resErrors);
    const Double w = binWidth;
    // A single edge is what an all-zero resolution is trimmed to, and there is nothing to rebin.
    // Otherwise both tests are needed, because even bins may have another width and the right mean
    // may hide uneven bins.
    if (resBins.size() == 1 || (checkAllBinWidth(resBins, widthThreshold) && sameWidth(resBins, w))) {
        newResBins = resBins;
        newResValues = resValues;
        newResErrors = resErrors;
    } else if (!resBins.empty()) {
        // The convolution shifts a source by whole bins: the new resolution
        // bins are centred on multiples of the width, so x = 0 stays the
        // centre of a bin.
        const Double first = (std::floor(resBins.front() / w - 0.5 + 1e-9) + 0.5) * w;
        // With a front edge of -2.3 and w = 1, first is floor(-2.8) + 0.5 = -2.5. A last edge of
        // 2.2 then gives v = ceil(4.7) = 5, so the edges run from -2.5 to 2.5 and the centres from
        // -2 to 2. The 1e-9 stops a front edge that rounding put just below a grid edge from
        // starting a whole bin earlier.
        const Double last = resBins.back();
        const UInt4 v = static_cast<UInt4>(std::ceil(std::fabs((last - first) / w)));
        infoMessage(className, "eval()", "all bin width of the resolution or the responce are not constant.\n");
        infoMessage(className, "eval()", "the data will be rebined.\n");
        infoMessage(className, "eval()", "new bin's width for all data: %23.15e\n", w);
        infoMessage(className, "eval()", "the range of new bin: [%e, %e)\n", first, last);
        infoMessage(className, "eval()", "size of new bins: %d\n", static_cast<int>(v));
        std::vector<Double> grid(static_cast<std::size_t>(v) + 1);
        // Each edge is computed from first, not from the edge before it, so rounding does not
        // build up along the grid.
        for (UInt4 k = 0; k <= v; ++k) grid[k] = std::fma(static_cast<Double>(k), w, first);
        newResBins = grid;
        extRebin(resBins, resValues, resErrors, newResBins, newResValues, newResErrors);
        std::cerr << "done rebining of the resolution data" << std::endl;
        sizeLines(newResBins, newResValues, newResErrors);
    }
    // Sources are rebinned even if they already have the width, and their grids start at their own
    // first edge. Edges from 0 to 10 with w = 3 give 0, 3, 6, 9, 12; the last bin is only a third
    // covered, so it gets a third of the density there.
    for (std::size_t s = 0; s < srcBins.size(); ++s) {
        const std::vector<Double>& b = srcBins[s];
        std::vector<Double> grid;
        if (!b.empty()) {
            const Double first = b.front(), last = b.back();
            const long n = static_cast<long>(std::ceil(std::fabs(last - first) / w));
            grid.resize(static_cast<std::size_t>(n) + 1);
            for (long k = 0; k <= n; ++k) grid[static_cast<std::size_t>(k)] = std::fma(static_cast<Double>(k), w, first);
        }
        newSrcBins[s] = grid;
        extRebin(b, srcValues[s], srcErrors[s], newSrcBins[s], newSrcValues[s], newSrcErrors[s]);
        std::cerr << "done rebining of the " << s << "-th. data" << std::endl;
        sizeLines(newSrcBins[s], newSrcValues[s], newSrcErrors[s]);
    }
}

// Header, key names and units come from model; only the edges and numbers are new. The container
// is made on the heap and no pointer to it is kept here.
ElementContainer* TulvEqualSpacing::exportAsElementContainer(ElementContainer* model, const std::vector<Double>& bins,
                                                             const std::vector<Double>& values,
                                                             const std::vector<Double>& errors) const {
    ElementContainer* ec = new ElementContainer(model->PutHeader());
    const std::string xk = model->PutXKey(), yk = model->PutYKey(), ek = model->PutEKey();
    ec->Add(xk, bins, model->PutUnit(xk));
    ec->Add(yk, values, model->PutUnit(yk));
    ec->Add(ek, errors, model->PutUnit(ek));
    ec->SetKeys(xk, yk, ek);
    return ec;
}

// Expects the same array that toInnerForm was given, because resIndex and the source lists follow
// its order. Call it after eval, or the exported columns are empty.
void TulvEqualSpacing::toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const {
    std::cerr << "index resolution data  : " << resIndex << std::endl;
    sizeLines(newResBins, newResValues, newResErrors);
    for (UInt4 i = 0; i < src.PutSize(); ++i) {
        std::cerr << "current index  : " << i << std::endl;
        ElementContainer* ec;
        if (i == resIndex) ec = exportAsElementContainer(src(i), newResBins, newResValues, newResErrors);
        else {
            // Sources behind the resolution sit one place earlier in the lists than in the array.
            const std::size_t s = i < resIndex ? i : i - 1;
            ec = exportAsElementContainer(src(i), newSrcBins.at(s), newSrcValues.at(s), newSrcErrors.at(s));
        }
        result.AddPointer(ec);
    }
}
