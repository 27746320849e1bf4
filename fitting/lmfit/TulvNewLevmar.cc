/*
 * Fits one histogram and writes the fitted curve with its settings and statistics into a result
 * container. The conversion in toInnerForm stores the bins and x values here and the rest in the
 * run's immutables. After fit, the other methods combine these with the latest snapshot of the
 * history. Call eval between the end of the fit and toElementContainer, because the container
 * takes its curve from fittedValues and fittedErrors.
 */
#include "fitting/lmfit/TulvNewLevmar.hh"

#include "fitting/functions/TulvFuncComb.hh"

#include <memory>
#include <stdexcept>

const std::string TulvNewLevmar::className = "TulvNewLevmar";

TulvNewLevmar::TulvNewLevmar() : TulvMethod("Levenberg-Marquardt") {}

TulvNewLevmar::~TulvNewLevmar() { run.teardown(); }

TulvParamSet TulvNewLevmar::setDefaultParam(ElementContainer&) { return TulvLevmarRun::defaultParam(false); }

Bool TulvNewLevmar::checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    // A local object takes the check, so the immutables of the run stay unchanged.
    TulvLevmarImmutables im;
    return im.checkParam(src, domain, param);
}

void TulvNewLevmar::toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    // Must come first: it throws during a running fit, and the old curve is then still there.
    // After it succeeds the curve is cleared, as it would no longer match the new bins.
    TulvLevmarImmutables* im = run.prepare(className, param.getUInt4(HISTORY_CAPACITY));
    fittedValues.clear();
    fittedErrors.clear();
    try {
        std::unique_ptr<std::vector<Double> > b(domain.getBin()), c(domain.createXC());
        bin = *b;
        xc = *c;
        im->toInnerForm(src, domain, param);
    } catch (...) {
        // After a failed conversion the run is as empty as before any prepare, and the bins go
        // too, so nothing of the rejected input remains for later calls.
        run.teardown();
        bin.clear();
        xc.clear();
        throw;
    }
}

void TulvNewLevmar::fit() { fitResult = run.start(className); }

// False before fit. Just after fit it can block until the first snapshot reaches the history.
Bool TulvNewLevmar::isFitting() { return run.isFitting(); }

void TulvNewLevmar::stopFit() { run.stop(); }

TulvParamSet* TulvNewLevmar::getLatestConvergenceStat() const { return run.lendLatest(); }

// Replaces the stored curve with one from the latest snapshot. The single data set has its
// function list at index 0.
void TulvNewLevmar::eval() {
    TulvConvergenceStat::Snapshot s = run.latest(className, "eval()");
    TulvFuncComb comb(run.immutables->args.funcList.at(0), s->getVector(PARAMETER_VALUES), s->getVector(PARAM_ERRORS));
    fittedValues = comb.eval(xc);
    fittedErrors = comb.evalError(xc);
}

// Returns the function and its first and second derivatives, in that order, over xc. It leaves the
// curve stored by eval alone.
std::vector<std::vector<Double> > TulvNewLevmar::getTrend() {
    TulvConvergenceStat::Snapshot s = run.latest(className, "getTrend()");
    TulvFuncComb comb(run.immutables->args.funcList.at(0), s->getVector(PARAMETER_VALUES));
    std::vector<std::vector<Double> > out;
    out.push_back(comb.eval(xc));
    out.push_back(comb.der1st(xc));
    out.push_back(comb.der2nd(xc));
    return out;
}

// Throws if no fit was started. It does not compute the curve itself: the columns are whatever
// eval last stored.
void TulvNewLevmar::toElementContainer(ElementContainer& src, ElementContainer& result) const {
    TulvConvergenceStat::Snapshot s = run.latest(className, "toElementContainer(ElementContainer&, ElementContainer&)");
    const TulvLevmarImmutables& im = *run.immutables;
    const TulvLevmarArgs& a = im.args;
    const std::string xk = src.PutXKey(), yk = src.PutYKey(), ek = src.PutEKey();
    result.Add(xk, bin, src.PutUnit(xk));
    result.Add(yk, fittedValues, src.PutUnit(yk));
    result.Add(ek, fittedErrors, src.PutUnit(ek));
    result.SetKeys(xk, yk, ek);
    HeaderBase* h = result.PutHeaderPointer();
    const Int4 c = im.control.constrain;
    run.addSettingsToHeader(result, getMethodName());
    std::unique_ptr<std::string> fs(a.getFunctionStr());
    result.AddToHeader(FUNCTIONS, *fs);
    std::unique_ptr<std::vector<Double> > init(a.getInitialParam());
    // With no initial parameters the key is still written, with an empty vector.
    result.AddToHeader(INITIAL_PARAM_VALUES, init ? *init : std::vector<Double>());
    if (hasBox(c)) {
        // The bounds are tested one by one, since a box may have only a lower or only an upper
        // side.
        if (a.lb != NULL) result.AddToHeader(LOWER_BOUNDS, std::vector<Double>(a.lb, a.lb + a.nParam));
        if (a.ub != NULL) result.AddToHeader(UPPER_BOUNDS, std::vector<Double>(a.ub, a.ub + a.nParam));
    }
    if (hasBoxWeights(c) && a.boxWeights != NULL)
        result.AddToHeader(BOX_WEIGHTS, std::vector<Double>(a.boxWeights, a.boxWeights + a.nParam));
    if (hasEquations(c)) {
        std::unique_ptr<std::vector<std::vector<Double> > > m(a.getEqMatrix());
        // Each equation gets its own numbered header entry; the matrix is a new object, freed at
        // the end of this block.
        addExpressionsToHeader(result, EQUATIONS, *m);
    }
    if (hasInequalities(c)) {
        std::unique_ptr<std::vector<std::vector<Double> > > m(a.getIneqMatrix());
        addExpressionsToHeader(result, INEQUALITIES, *m);
    }
    // The array order is scaling factor, gradient, parameter difference, residual error, so the
    // indexes here run 0, 3, 1, 2. Keep key and index paired when moving these lines.
    h->Add(SCALING_FACTOR, a.opts[0]);
    h->Add(RESIDU_ERR_THRESH, a.opts[3]);
    h->Add(GRADIENT_THRESH, a.opts[1]);
    h->Add(PARAM_DIFF_THRESH, a.opts[2]);
    // A fifth option is present only when nOpts is above 4, and it is written only if differences
    // were used.
    if (im.control.useNumericalDiff && a.nOpts > 4) h->Add(DIFF_DELTA, a.opts[4]);
    std::unique_ptr<std::vector<Double> > bounds(a.additionalData->getDomainBounds(0));
    result.AddToHeader("TulvDomain", *bounds);
    h->Add(ITERATION_COUNT, s->getInt4(ITERATION_COUNT));
    // The termination state is written as text, while the snapshot holds it as a number.
    result.AddToHeader(TERMINATION_STAT, terminationText(s->getInt4(TERMINATION_STAT)));
    result.AddToHeader(PARAMETER_VALUES, s->getVector(PARAMETER_VALUES));
    result.AddToHeader(PARAM_ERRORS, s->getVector(PARAM_ERRORS));
    h->Add(R_FACTOR, s->getDouble(R_FACTOR));
    h->Add(RESIDUAL_ERR_NORM, s->getDouble(RESIDUAL_ERR_NORM));
    h->Add(GRADIENT_NORM, s->getDouble(GRADIENT_NORM));
    h->Add(PARAM_DIFF_NORM, s->getDouble(PARAM_DIFF_NORM));
}

// Passing false stores the first function list alone instead of the whole matrix of lists.
TulvParamSet TulvNewLevmar::getFittedParam() const { return run.fittedParam(className, false); }
