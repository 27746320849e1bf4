/*
 * Drives a fit from source histograms to fitted curves, for one histogram and for a list of them.
 * The blocking path checks and starts the method through checkAndFit, waits for it and then
 * evaluates; the stepwise path runs neither the check nor the wait, so its caller polls isFitting
 * and calls eval once the fit has ended. Readers of results go through namingRefusal, and
 * component curves are rebuilt from the fitted parameter set by one helper that both classes
 * share.
 */
#include "fitting/processing/TulvPeakFit.hh"

#include "fitting/functions/TulvFuncComb.hh"

#include <memory>
#include <stdexcept>

const std::string TulvPeakFit::className = "TulvPeakFit";
// This key and the two below serve twice: they look up entries in the fitted parameter set and
// label the header entries of each component histogram, so changing one changes the output too.
const std::string TulvPeakFit::FUNCTIONS = "functions";
const std::string TulvPeakFit::PARAMETER_VALUES = "parameter values";
const std::string TulvPeakFit::PARAM_ERRORS = "param errors";
const std::string TulvPeakFit::CORRECTION = "correction";
const std::string TulvPeakFit::CORRECTION_VALUE = "intensity coorection at monitor";
const std::string TulvMultiDataPeakFit::className = "TulvMultiDataPeakFit";

namespace {

// The component histograms of one fitted function list over one domain.
template <class Msg>
ElementContainerArray Components(const Msg& msg, const std::string& cls, const ElementContainer& src,
                                 const TulvParamSet& fitted, const TulvDomain& domain, Bool multi, UInt4 row,
                                 Bool withCorrection) {
    // Keys and units come from the source, so that each component can be laid over the histogram
    // it was fitted to.
    const std::string xk = src.PutXKey(), yk = src.PutYKey(), ek = src.PutEKey();
    const std::string xu = src.PutUnit(xk), yu = src.PutUnit(yk);
    ElementContainerArray out;
    // Added before the lookups below, so an array returned early after an error message still
    // carries this entry, though it holds no histograms.
    if (withCorrection) out.AddToHeader(TulvPeakFit::CORRECTION, TulvPeakFit::CORRECTION_VALUE);
    const char* func = "getResultComponents()";
    if (!fitted.contain(TulvPeakFit::FUNCTIONS)) {
        msg.errorMessage(cls, func, "can't get functions\n");
        return out;
    }
    if (!fitted.contain(TulvPeakFit::PARAMETER_VALUES)) {
        msg.errorMessage(cls, func, "can't get fitted parameters\n");
        return out;
    }
    if (!fitted.contain(TulvPeakFit::PARAM_ERRORS)) {
        msg.errorMessage(cls, func, "can't get parameter errors\n");
        return out;
    }
    // The list is taken by value. With multi set, row selects one function list of the matrix, and
    // a row beyond it raises std::out_of_range.
    const std::vector<TulvFuncBase*> funcs =
        multi ? fitted.getFuncMatrix(TulvPeakFit::FUNCTIONS).at(row) : fitted.getFuncList(TulvPeakFit::FUNCTIONS);
    TulvFuncComb comb(funcs, fitted.getVector(TulvPeakFit::PARAMETER_VALUES),
                      fitted.getVector(TulvPeakFit::PARAM_ERRORS));
    // The pointers from getBin and createXC are owned here and freed on every way out, including
    // an exception from the evaluation.
    std::unique_ptr<std::vector<Double> > bins(domain.getBin());
    std::unique_ptr<std::vector<Double> > xc(domain.createXC());
    for (UInt4 j = 0; j < comb.getNumberOfComponents(); ++j) {
        // Starts from the source's header, then adds the name, parameters and errors of component
        // j alone.
        ElementContainer h(src.PutHeader());
        h.Add(xk, *bins, xu);
        h.Add(yk, comb.evalComponent(*xc, j), yu);
        h.Add(ek, comb.evalErrorComponent(*xc, j), yu);
        h.SetKeys(xk, yk, ek);
        h.AddToHeader(TulvPeakFit::FUNCTIONS, comb.getName(j));
        h.AddToHeader(TulvPeakFit::PARAMETER_VALUES, comb.getSubsequenceOfParam(j));
        h.AddToHeader(TulvPeakFit::PARAM_ERRORS, comb.getSubsequenceOfParamError(j));
        out.Add(h);
    }
    return out;
}

}  // namespace

// ---- one histogram ----

TulvPeakFit::~TulvPeakFit() { stopAndJoin(); }

void TulvPeakFit::execute() {
    TulvMethod& m = requireMethod("execute()");
    // A refusal ends the run before the wait and before eval, which would have no fit to work on.
    if (!checkAndFit(m, *source, domain)) return;
    // The fit may still be running in its own thread, so eval must not come before this returns.
    waitWhileFitting(m);
    m.eval();
}

void TulvPeakFit::fit() {
    TulvMethod& m = requireMethod("fit()");
    // This path skips checkAndFit, so a refusal kept from an earlier execute must not be blamed
    // for results of this fit.
    refusal.clear();
    // The method fits its inner form, so source, domain and parameters have to be converted before
    // fit starts.
    m.toInnerForm(*source, domain, parameters);
    m.fit();
}

Bool TulvPeakFit::isFitting() { return requireMethod("isFitting()").isFitting(); }
void TulvPeakFit::stopFit() { requireMethod("stopFit()").stopFit(); }
void TulvPeakFit::eval() { requireMethod("eval()").eval(); }

// Returns nullptr for a method that is not multi-threaded, so callers must test the pointer.
TulvParamSet* TulvPeakFit::getLatestConvergenceStat() const {
    TulvMethod& m = requireMethod("getLatestConvergenceStat()");
    return m.isMultiThreaded() ? m.getLatestConvergenceStat() : nullptr;
}

ElementContainer TulvPeakFit::getResult() {
    TulvMethod& m = requireMethod("getResult()");
    ElementContainer out(source->PutHeader());
    // The method fills the histogram in place; the wrapper lets a failure here name the refused
    // settings.
    namingRefusal("getResult()", [&] { m.toElementContainer(*source, out); });
    return out;
}

ElementContainerArray TulvPeakFit::getResultComponents() {
    TulvMethod& m = requireMethod("getResultComponents()");
    const TulvParamSet fitted = namingRefusal("getResultComponents()", [&] { return m.getFittedParam(); });
    return Components(*this, className, *source, fitted, domain, false, 0, true);
}

// ---- several histograms ----

TulvMultiDataPeakFit::~TulvMultiDataPeakFit() { stopAndJoin(method); }

void TulvMultiDataPeakFit::execute() {
    TulvMultiDataMethod& m = requireMethod("execute()");
    if (!checkAndFit(m, *source, domains)) return;
    waitWhileFitting(m);
    m.eval();
}

void TulvMultiDataPeakFit::fit() {
    TulvMultiDataMethod& m = requireMethod("fit()");
    // As for one histogram: no check runs here, so the old refusal is dropped before the new fit.
    refusal.clear();
    m.toInnerForm(*source, domains, parameters);
    m.fit();
}

Bool TulvMultiDataPeakFit::isFitting() { return requireMethod("isFitting()").isFitting(); }
void TulvMultiDataPeakFit::stopFit() { requireMethod("stopFit()").stopFit(); }
void TulvMultiDataPeakFit::eval() { requireMethod("eval()").eval(); }

TulvParamSet* TulvMultiDataPeakFit::getLatestConvergenceStat() const {
    TulvMultiDataMethod& m = requireMethod("getLatestConvergenceStat()");
    return m.isMultiThreaded() ? m.getLatestConvergenceStat() : nullptr;
}

ElementContainerArray TulvMultiDataPeakFit::getResult() {
    TulvMultiDataMethod& m = requireMethod("getResult()");
    ElementContainerArray out(source->PutHeader());
    namingRefusal("getResult()", [&] { m.toElementContainerArray(*source, out); });
    return out;
}

ElementContainer TulvMultiDataPeakFit::getResult(UInt4 i) {
    TulvMultiDataMethod& m = requireMethod("getResult(UInt4)");
    // The index is tested before the method is asked, so a bad one is reported under this method's
    // name.
    if (i >= source->PutSize())
        throw std::out_of_range(className + "::getResult(UInt4): no histogram " + std::to_string(i));
    ElementContainer out(source->PutHeader());
    namingRefusal("getResult(UInt4)", [&] { m.toElementContainer(*source, i, out); });
    return out;
}

ElementContainerArray TulvMultiDataPeakFit::getResultComponents(UInt4 i) {
    TulvMultiDataMethod& m = requireMethod("getResultComponents(UInt4)");
    // Both sizes are tested because domains[i] below is an unchecked access and the two lists may
    // differ in length.
    if (i >= source->PutSize() || i >= domains.size())
        throw std::out_of_range(className + "::getResultComponents(UInt4): no histogram " + std::to_string(i));
    const TulvParamSet fitted = namingRefusal("getResultComponents(UInt4)", [&] { return m.getFittedParam(); });
    // Row i picks the function list of histogram i, and the correction entry is left out.
    return Components(*this, className, *source->PutPointer(i), fitted, domains[i], true, i, false);
}

ElementContainerMatrix TulvMultiDataPeakFit::getResultComponents() {
    // Called for its check alone, so a problem is reported under this name even when the source
    // holds no histogram.
    requireMethod("getResultComponents()");
    ElementContainerMatrix out;
    // One histogram without a domain makes the inner call throw, and then no matrix is returned at
    // all.
    for (UInt4 i = 0; i < source->PutSize(); ++i) out.Add(getResultComponents(i));
    return out;
}
