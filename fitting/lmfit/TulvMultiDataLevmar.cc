/*
 * Fits several histograms with one common parameter vector and turns the result into curves and
 * containers. The calls build on each other: toInnerForm stores the bins and the x values of each
 * domain, fit starts the run, eval computes the fitted curves from the latest snapshot, and the
 * container writers copy them out. The vectors bins, xcs, fittedValues and fittedErrors share one
 * index, the number of the data set, which also selects the function list.
 */
#include "fitting/lmfit/TulvMultiDataLevmar.hh"

#include "fitting/functions/TulvFuncComb.hh"

#include <ctime>
#include <memory>
#include <stdexcept>

const std::string TulvMultiDataLevmarConsts::className = "TulvMultiDataLevmarConsts";
const std::string TulvMultiDataLevmarConsts::PARTIAL_R_FACTOR = "partial R factor";
const std::string TulvMultiDataLevmarConsts::PARTIAL_RESIDUAL_ERR_NORM = "partial residual error norm";

const std::string TulvMultiDataLevmar::className = "TulvMultiDataLevmar";

TulvMultiDataLevmar::TulvMultiDataLevmar() : TulvMultiDataMethod("Multi Data Levenberg-Marquardt") {}

// Ends the fit while the whole object still exists; the run's own destructor calls teardown again
// and finds nothing left to free.
TulvMultiDataLevmar::~TulvMultiDataLevmar() { run.teardown(); }

TulvParamSet TulvMultiDataLevmar::setDefaultParam(ElementContainerArray&) { return TulvLevmarRun::defaultParam(true); }

Bool TulvMultiDataLevmar::checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                     TulvParamSet& param) {
    // The check works on temporary immutables, so it leaves a prepared or running fit as it is.
    TulvLevmarImmutables im;
    return im.checkParam(src, domains, param);
}

void TulvMultiDataLevmar::toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                      TulvParamSet& param) {
    // Tested before prepare, so that a call with, say, 3 histograms and 2 domains leaves the
    // previous fit and its results in place.
    if (domains.size() < src.PutSize())
        throw std::out_of_range(className + "::toInnerForm: fewer domains than histograms");
    // This throws while a fit is running, so it must stay ahead of the clears, which would
    // otherwise empty the data of that fit.
    TulvLevmarImmutables* im = run.prepare(className, param.getUInt4(HISTORY_CAPACITY));
    bins.clear();
    xcs.clear();
    fittedValues.clear();
    fittedErrors.clear();
    try {
        for (UInt4 i = 0; i < src.PutSize(); ++i) {
            // Both calls hand over new vectors; the unique_ptrs free them after the copy, also
            // when a later step throws.
            std::unique_ptr<std::vector<Double> > b(domains[i].getBin()), c(domains[i].createXC());
            bins.push_back(*b);
            xcs.push_back(*c);
        }
        im->toInnerForm(src, domains, param);
    } catch (...) {
        // Drops the half-converted immutables, so a later fit reports that toInnerForm must come
        // first instead of starting on incomplete data. The exception itself goes on to the
        // caller.
        run.teardown();
        bins.clear();
        xcs.clear();
        throw;
    }
    im->output();
}

void TulvMultiDataLevmar::fit() { fitResult = run.start(className); }

Bool TulvMultiDataLevmar::isFitting() { return run.isFitting(); }

void TulvMultiDataLevmar::stopFit() { run.stop(); }

TulvParamSet* TulvMultiDataLevmar::getLatestConvergenceStat() const { return run.lendLatest(); }

// Waits for a first snapshot and throws if no fit was started. During a fit it uses intermediate
// parameters, so call it once isFitting is false, and again after each new fit, since toInnerForm
// empties the curves.
void TulvMultiDataLevmar::eval() {
    TulvConvergenceStat::Snapshot s = run.latest(className, "eval()");
    // Values and errors are taken from the same snapshot, so they belong together even if the fit
    // moves on meanwhile.
    const std::vector<Double> p = s->getVector(PARAMETER_VALUES), e = s->getVector(PARAM_ERRORS);
    fittedValues.clear();
    fittedErrors.clear();
    for (size_t j = 0; j < xcs.size(); ++j) {
        TulvFuncComb comb(run.immutables->args.funcList.at(j), p, e);
        fittedValues.push_back(comb.eval(xcs[j]));
        fittedErrors.push_back(comb.evalError(xcs[j]));
    }
}

// Returns three rows over the x values of data set i: the function, its first and its second
// derivative. They are computed afresh, so eval is not needed first.
std::vector<std::vector<Double> > TulvMultiDataLevmar::getTrend(UInt4 i) {
    TulvConvergenceStat::Snapshot s = run.latest(className, "getTrend(UInt4)");
    const std::vector<std::vector<TulvFuncBase*> >& lists = run.immutables->args.funcList;
    if (i >= lists.size() || i >= xcs.size())
        throw std::out_of_range(className + "::getTrend(UInt4): no data set " + std::to_string(i));
    TulvFuncComb comb(lists[i], s->getVector(PARAMETER_VALUES));
    std::vector<std::vector<Double> > out;
    out.push_back(comb.eval(xcs[i]));
    out.push_back(comb.der1st(xcs[i]));
    out.push_back(comb.der2nd(xcs[i]));
    return out;
}

std::vector<std::vector<Double> > TulvMultiDataLevmar::getTrend() {
    // Called only for its check: it throws under this method's name before immutables is used
    // below.
    run.latest(className, "getTrend()");
    std::vector<std::vector<Double> > out;
    for (UInt4 i = 0; i < run.immutables->args.funcList.size(); ++i) {
        const std::vector<std::vector<Double> > t = getTrend(i);
        // The rows are joined flat, three to a data set, so set i starts at row 3 * i: with 2 sets
        // there are 6 rows, and row 4 is the first derivative of set 1.
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Needs eval first: without it fittedValues.at(i) throws std::out_of_range, by which time the bins
// are already in result.
void TulvMultiDataLevmar::toElementContainer(ElementContainerArray& src, UInt4 i, ElementContainer& result) const {
    TulvConvergenceStat::Snapshot s =
        run.latest(className, "toElementContainer(ElementContainerArray&, UInt4, ElementContainer&)");
    ElementContainer* h = src.PutPointer(i);
    if (h == NULL) throw std::out_of_range(className + "::toElementContainer: no histogram " + std::to_string(i));
    // Keys and units come from the source histogram, so the fitted curve can be set beside it on
    // the same axes.
    const std::string xk = h->PutXKey(), yk = h->PutYKey(), ek = h->PutEKey();
    result.Add(xk, bins.at(i), h->PutUnit(xk));
    result.Add(yk, fittedValues.at(i), h->PutUnit(yk));
    result.Add(ek, fittedErrors.at(i), h->PutUnit(ek));
    result.SetKeys(xk, yk, ek);
    const TulvLevmarImmutables& im = *run.immutables;
    const TulvLevmarArgs& a = im.args;
    run.addSettingsToHeader(result, getMethodName());
    std::unique_ptr<std::string> fs(a.getFunctionStrForMultiData(i));
    result.AddToHeader(FUNCTIONS, *fs);
    result.AddToHeader(INITIAL_PARAM_VALUES, std::vector<Double>(a.param, a.param + a.nParam));
    std::unique_ptr<std::vector<Double> > bounds(a.additionalData->getDomainBounds(i));
    result.AddToHeader("domain", *bounds);
    result.AddToHeader(PARAMETER_VALUES, s->getVector(PARAMETER_VALUES));
    result.AddToHeader(PARAM_ERRORS, s->getVector(PARAM_ERRORS));
}

void TulvMultiDataLevmar::toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const {
    run.latest(className, "toElementContainerArray(ElementContainerArray&, ElementContainerArray&)");
    // Checks all data sets before anything is written, so a missing eval leaves result unchanged.
    if (fittedValues.size() < src.PutSize())
        throw std::out_of_range(className + "::toElementContainerArray: eval must come first");
    const TulvLevmarImmutables& im = *run.immutables;
    std::time_t now = std::time(NULL);
    std::tm local;
    // localtime_r fills a local structure rather than the shared buffer of localtime, which
    // matters in a process with several threads.
    localtime_r(&now, &local);
    char text[64];
    // The layout is that of ctime, with a space-padded day and the closing newline: "Thu Jan  1
    // 00:00:00 1970".
    std::strftime(text, sizeof(text), "%a %b %e %H:%M:%S %Y\n", &local);
    result.AddToHeader("date", std::string(text));
    result.AddToHeader(CONSTRAIN, constrainText(im.control.constrain));
    result.AddToHeader(USE_DATA_WEIGHTS, static_cast<Int4>(im.control.useDataWeights ? 1 : 0));
    result.AddToHeader(USE_NUMERICAL_DIFF, static_cast<Int4>(im.control.useNumericalDiff ? 1 : 0));
    if (im.control.useNumericalDiff) result.AddToHeader(DIFF_METHOD, im.control.diffMethod);
    for (UInt4 i = 0; i < src.PutSize(); ++i) {
        // A fresh container for each histogram keeps the columns and header entries of one data
        // set out of the next.
        ElementContainer ec;
        toElementContainer(src, i, ec);
        result.Add(ec);
    }
}

TulvParamSet TulvMultiDataLevmar::getFittedParam() const { return run.fittedParam(className, true); }
