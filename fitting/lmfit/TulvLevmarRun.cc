/*
 * Takes one fit at a time through a fixed cycle: prepare builds its objects, start launches it
 * once, and teardown ends it and frees them. Snapshots travel from the fit job through fitToReport
 * to the report job, which puts them into history. The readers look only at history, and a latest
 * snapshot whose TERMINATION_STAT is no longer CONTINUE marks the end of the fit. The flag
 * fitStarted stays set after that end, so the results remain readable until the next prepare or
 * teardown.
 */
#include "fitting/lmfit/TulvLevmarRun.hh"

#include <memory>
#include <stdexcept>

using C = TulvLevmarConsts;

// The running check comes before teardown, so a refused call leaves the current fit untouched. The
// pointer returned stays the run's and is valid only until the next prepare or teardown.
TulvLevmarImmutables* TulvLevmarRun::prepare(const std::string& owner, UInt4 capacity) {
    if (running()) throw std::runtime_error(owner + "::toInnerForm: a fit is running; stop it or wait for its end");
    teardown();
    // All four or none: a refused capacity leaves no half-made fit.
    std::unique_ptr<TulvConvergenceStat> q(new TulvConvergenceStat(capacity)), h(new TulvConvergenceStat(capacity));
    // The queues stay in their unique_ptrs until both other objects exist; if one of these
    // allocations throws, the queues free themselves and teardown frees what the members already
    // hold.
    immutables = new TulvLevmarImmutables();
    command = new TulvFitCommand();
    fitToReport = q.release();
    history = h.release();
    return immutables;
}

// The checks run from the cheapest state to the content of the immutables, and none of them
// changes anything, so after a notReady refusal the same prepared fit can be started again. Once
// fitStarted is set, only a new prepare allows another start.
Int4 TulvLevmarRun::start(const std::string& owner) {
    if (immutables == NULL) {
        errorMessage(owner, "fit()", "toInnerForm must come first\n");
        return -1;
    }
    if (fitStarted) {
        errorMessage(owner, "fit()", "this fit has been started; call toInnerForm for a new one\n");
        return -1;
    }
    if (const char* why = TulvLevmarFit::notReady(immutables)) {
        errorMessage(owner, "fit()", "%s\n", why);
        return -1;
    }
    fitThread = new TulvLevmarFit(immutables, fitToReport, command);
    reportThread = new TulvReportConvergenceProcess(immutables, fitToReport, history);
    fitStarted = true;
    // TulvWorkers::run gives back a ticket to wait on; an empty one means that the job got no
    // worker and will not run.
    fitDone = TulvWorkers::run(fitThread);
    if (!fitDone) {
        // The report would wait for ever: give it the final snapshot itself.
        const TulvLevmarArgs& a = immutables->args;
        // Placeholders for a fit that never ran: zero info and covariance, and the start values as
        // parameters. The covariance has one element more than n * n, for example 10 for 3
        // parameters, so its data() is valid even with no parameters.
        std::vector<Double> info(10, 0.0), p(a.param, a.param + a.nParam), links(a.linkids, a.linkids + a.nParam),
            cov(static_cast<size_t>(a.nParam) * a.nParam + 1, 0.0);
        fitToReport->push(fitThread->createStat(immutables->control, immutables->args,
                                                TulvLevmarConsts::INVALID_FUNC_VALUES, info.data(), p.data(),
                                                cov.data(), links.data(), 0));
        // No worker holds this object, so it can go at once; the null pointer keeps teardown from
        // deleting it again.
        delete fitThread;
        fitThread = NULL;
    }
    reportDone = TulvWorkers::run(reportThread);
    if (!reportDone) {
        // Without a thread of its own the report runs here, so the history
        // still receives every snapshot; fit then returns at the end.
        reportThread->Run();
        return -1;
    }
    return 0;
}

void TulvLevmarRun::stop() {
    if (command != NULL) command->setStop();
}

// Can be called at any time and repeatedly: with nothing prepared each step finds null pointers
// and does nothing. Snapshots already lent are kept, since lentLatest and lentHistory are not
// touched here.
void TulvLevmarRun::teardown() {
    // The stop request must precede the waits, or they would last until the fit ended by itself.
    // The deletes must follow the waits, because both jobs work on the immutables, the queues and
    // the command.
    stop();
    if (fitDone) fitDone->wait();
    if (reportDone) reportDone->wait();
    fitDone.reset();
    reportDone.reset();
    delete reportThread;
    delete fitThread;
    reportThread = NULL;
    fitThread = NULL;
    delete history;
    delete fitToReport;
    delete command;
    delete immutables;
    history = fitToReport = NULL;
    command = NULL;
    immutables = NULL;
    fitStarted = false;
}

// Does not wait for a first snapshot: a started fit with an empty history counts as running. That
// lets prepare refuse at once.
Bool TulvLevmarRun::running() const {
    if (!fitStarted || history == NULL) return false;
    if (history->empty()) return true;
    TulvConvergenceStat::Snapshot s = history->referLatestStat();
    return s->getInt4(TulvLevmarConsts::TERMINATION_STAT) == TulvLevmarConsts::CONTINUE;
}

// Differs from running in the time just after start: with an empty history this call waits for the
// first snapshot instead of answering at once. After stop it can still return true, until a final
// snapshot reaches the history.
Bool TulvLevmarRun::isFitting() const {
    if (!fitStarted || history == NULL) return false;
    TulvConvergenceStat::Snapshot s = history->referLatestStat();
    return s->getInt4(TulvLevmarConsts::TERMINATION_STAT) == TulvLevmarConsts::CONTINUE;
}

// The throw also protects callers that go on to use immutables: once this returns, a fit has been
// started and its objects exist.
TulvConvergenceStat::Snapshot TulvLevmarRun::latest(const std::string& owner, const std::string& func) const {
    if (!fitStarted || history == NULL) throw std::runtime_error(owner + "::" + func + ": no fit has been started");
    return history->referLatestStat();
}

// Null only when no fit has been started; otherwise it waits for a first snapshot just as latest
// does.
TulvConvergenceStat::Snapshot TulvLevmarRun::latestOrNull() const {
    if (!fitStarted || history == NULL) return TulvConvergenceStat::Snapshot();
    return history->referLatestStat();
}

std::vector<TulvConvergenceStat::Snapshot> TulvLevmarRun::historySnapshots() const {
    std::vector<TulvConvergenceStat::Snapshot> out;
    if (history == NULL) return out;
    // The size is read again on each pass, so snapshots that arrive during the loop are included.
    // A null entry ends the list, which lets historyInt4 and historyDouble dereference each
    // element unchecked.
    for (UInt4 i = 0; i < history->size(); ++i) {
        TulvConvergenceStat::Snapshot s = history->at(i);
        if (!s) break;
        out.push_back(s);
    }
    return out;
}

// Combines the settings and start values kept in the immutables with the results of the latest
// snapshot. Called during a fit it returns intermediate values, so wait until isFitting is false.
TulvParamSet TulvLevmarRun::fittedParam(const std::string& owner, Bool multi) const {
    TulvConvergenceStat::Snapshot s = latest(owner, "getFittedParam()");
    const TulvLevmarImmutables& im = *immutables;
    const TulvLevmarArgs& a = im.args;
    const Int4 c = im.control.constrain;
    TulvParamSet r;
    r.add(C::CONSTRAIN, c);
    r.add(C::USE_NUMERICAL_DIFF, im.control.useNumericalDiff);
    r.add(C::DIFF_METHOD, im.control.diffMethod);
    r.add(C::USE_DATA_WEIGHTS, im.control.useDataWeights);
    r.add(C::MAX_ITERATIONS, im.control.maxIterations);
    r.add(C::OUTPUT_INTERVAL, im.control.outputInterval);
    if (multi)
        r.add(C::FUNCTIONS, a.funcList);
    else
        r.add(C::FUNCTIONS, a.funcList.at(0));
    std::vector<Double> init(a.param, a.param + a.nParam);
    r.add(C::INITIAL_PARAM_VALUES, init);
    std::vector<Double> pv = s->getVector(C::PARAMETER_VALUES);
    r.add(C::PARAMETER_VALUES, pv);
    if (C::hasBox(c)) {
        std::vector<Double> lo, hi;
        // Either side of the box may be missing; its key is then left out rather than filled with
        // a substitute.
        if (a.lb != NULL) {
            lo.assign(a.lb, a.lb + a.nParam);
            r.add(C::LOWER_BOUNDS, lo);
        }
        if (a.ub != NULL) {
            hi.assign(a.ub, a.ub + a.nParam);
            r.add(C::UPPER_BOUNDS, hi);
        }
    }
    if (C::hasBoxWeights(c) && a.boxWeights != NULL) {
        std::vector<Double> w(a.boxWeights, a.boxWeights + a.nParam);
        r.add(C::BOX_WEIGHTS, w);
    }
    if (C::hasEquations(c)) {
        // The matrix getter returns a new object that belongs to the caller; the unique_ptr frees
        // it after the copy.
        std::unique_ptr<std::vector<std::vector<Double> > > m(a.getEqMatrix());
        r.add(C::EQUATIONS, *m);
    }
    if (C::hasInequalities(c)) {
        std::unique_ptr<std::vector<std::vector<Double> > > m(a.getIneqMatrix());
        r.add(C::INEQUALITIES, *m);
    }
    // Each of the three stopping limits is reported under two names: opts[1], opts[2] and opts[3]
    // fill the tolerance keys here and the threshold keys below.
    r.add(C::GRADIENT_TOLERANCE, a.opts[1]);
    r.add(C::TOLERANCE, a.opts[2]);
    r.add(C::RELATIVE_TOLERANCE, a.opts[3]);
    r.add(C::GRADIENT_THRESH, a.opts[1]);
    r.add(C::PARAM_DIFF_THRESH, a.opts[2]);
    r.add(C::RESIDU_ERR_THRESH, a.opts[3]);
    // opts[4] exists only when nOpts exceeds 4, so the count must be tested before the read.
    if (im.control.useNumericalDiff && a.nOpts > 4) r.add(C::DIFF_DELTA, a.opts[4]);
    std::vector<Double> err = s->getVector(C::PARAM_ERRORS);
    r.add(C::PARAM_ERRORS, err);
    r.add(C::COVARIANCE_MATRIX, s->getMatrix(C::COVARIANCE_MATRIX));
    r.add(C::FUNCTION_EVALUATIONS, s->getInt4(C::FUNCTION_EVALUATIONS));
    r.add(C::JACOBIAN_EVALUATIONS, s->getInt4(C::JACOBIAN_EVALUATIONS));
    r.add(C::LINEAR_SYSTEMS_SOLVED, s->getInt4(C::LINEAR_SYSTEMS_SOLVED));
    return r;
}

std::vector<Int4> TulvLevmarRun::historyInt4(const std::string& key) const {
    std::vector<Int4> out;
    for (const TulvConvergenceStat::Snapshot& s : historySnapshots()) out.push_back(s->getInt4(key));
    return out;
}

std::vector<Double> TulvLevmarRun::historyDouble(const std::string& key) const {
    std::vector<Double> out;
    for (const TulvConvergenceStat::Snapshot& s : historySnapshots()) out.push_back(s->getDouble(key));
    return out;
}

// The member keeps the snapshot alive behind the raw pointer. The next lendLatest replaces it,
// while lendHistory has a store of its own and leaves this pointer valid.
TulvParamSet* TulvLevmarRun::lendLatest() const {
    lentLatest = latestOrNull();
    return lentLatest.get();
}

std::deque<TulvParamSet*> TulvLevmarRun::lendHistory() const {
    lentHistory = historySnapshots();
    std::deque<TulvParamSet*> out;
    for (const TulvConvergenceStat::Snapshot& s : lentHistory) out.push_back(s.get());
    return out;
}

TulvParamSet TulvLevmarRun::defaultParam(Bool deltaLast) {
    TulvParamSet s;
    // The casts fix the type under which each value is stored; toInnerForm, for one, reads
    // HISTORY_CAPACITY back with getUInt4.
    s.add(C::CONSTRAIN, static_cast<Int4>(C::DEFAULT_CONSTRAIN));
    s.add(C::USE_NUMERICAL_DIFF, static_cast<Bool>(C::DEFAULT_USE_NUMERICAL_DIFF));
    s.add(C::DIFF_METHOD, C::DEFAULT_DIFF_METHOD);
    if (!deltaLast) s.add(C::DIFF_DELTA, C::DEFAULT_DIFF_DELTA);
    s.add(C::USE_DATA_WEIGHTS, static_cast<Bool>(C::DEFAULT_USE_DATA_WEIGHTS));
    s.add(C::MAX_ITERATIONS, static_cast<UInt4>(C::DEFAULT_MAX_ITERATIONS));
    s.add(C::OUTPUT_INTERVAL, static_cast<UInt4>(C::DEFAULT_OUTPUT_INTERVAL));
    s.add(C::HISTORY_CAPACITY, static_cast<UInt4>(C::DEFAULT_HISTORY_CAPACITY));
    s.add(C::SCALING_FACTOR, C::DEFAULT_SCALING_FACTOR);
    s.add(C::TOLERANCE, C::DEFAULT_TOLERANCE);
    s.add(C::RELATIVE_TOLERANCE, C::DEFAULT_RELATIVE_TOLERANCE);
    s.add(C::GRADIENT_TOLERANCE, C::DEFAULT_GRADIENT_TOLERANCE);
    s.add(C::GRADIENT_THRESH, C::DEFAULT_GRADIENT_THRESH);
    s.add(C::PARAM_DIFF_THRESH, C::DEFAULT_PARAM_DIFF_THRESH);
    s.add(C::RESIDU_ERR_THRESH, C::DEFAULT_RESIDU_ERR_THRESH);
    if (deltaLast) s.add(C::DIFF_DELTA, C::DEFAULT_DIFF_DELTA);
    return s;
}

// Reads immutables without a check, so call it only after prepare; both toElementContainer methods
// call latest first, which throws if no fit was started.
void TulvLevmarRun::addSettingsToHeader(ElementContainer& result, const std::string& method) const {
    const TulvLevmarControl& c = immutables->control;
    HeaderBase* h = result.PutHeaderPointer();
    result.AddToHeader("method", method);
    result.AddToHeader(C::CONSTRAIN, C::constrainText(c.constrain));
    h->Add(C::USE_DATA_WEIGHTS, static_cast<Int4>(c.useDataWeights ? 1 : 0));
    h->Add(C::USE_NUMERICAL_DIFF, static_cast<Int4>(c.useNumericalDiff ? 1 : 0));
    if (c.useNumericalDiff) h->Add(C::DIFF_METHOD, c.diffMethod);
}

void TulvLevmarRun::addRowsToHeader(ElementContainer& result, const std::string& key,
                                    const std::vector<std::vector<Double> >& rows) {
    // Two rows under the key "k" become "k 0" and "k 1"; each row is an entry of its own, so
    // lengths may differ, and no rows add nothing.
    for (size_t i = 0; i < rows.size(); ++i) result.AddToHeader(key + " " + std::to_string(i), rows[i]);
}
