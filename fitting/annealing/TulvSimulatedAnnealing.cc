/*
 * Runs the annealing fit on a worker thread and lets other threads steer it through two atomics.
 * Data and settings go into args through toInnerForm, then fit starts Run, which hands GSL a set
 * of static callbacks; these find their object again through Config::owner. RANDOMWALK obeys the
 * command (0 go on, 1 suspend, 2 stop), and energy scores a point and records the best one. The
 * status goes 0 no parameters, 1 ready, 2 running, 3 suspended, 4 done, and fit refuses to start
 * from 0. Results shared between threads are read and written under args->mutex.
 */
#include "fitting/annealing/TulvSimulatedAnnealing.hh"

#include <gsl/gsl_siman.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

const std::string TulvSimulatedAnnealing::className = "TulvSimulatedAnnealing";

namespace {

// Score of a point that was not or could not be evaluated. It is finite, so the difference of two
// such scores is 0, where two infinities would give NaN in the solver's acceptance test.
const Double kHuge = std::numeric_limits<Double>::max();

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

UInt4 paramCount(const std::vector<TulvFuncBase*>& funcs) {
    UInt4 n = 0;
    for (TulvFuncBase* f : funcs) n += f->getNumberOfParam();
    return n;
}

// Progress files are replaced in place, never through a symbolic link.
void writeFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A progress file that cannot be opened is skipped silently, and the fit goes on without it.
    if (fd < 0) return;
    const char* p = text.data();
    size_t left = text.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped until the
    // text is out or a call fails.
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w <= 0) break;
        p += w;
        left -= static_cast<size_t>(w);
    }
    ::close(fd);
}

}  // namespace

TulvSimulatedAnnealing::TulvSimulatedAnnealing()
    : ThreadBase(), TulvSimulatedAnnealingConsts(), TulvMessage(), TulvMethod("Simulated Annealing"),
      args(new TulvSimulatedAnnealingArgs()), status(0), command(0), dataMode(0), stopping(false),
      finalPass(false), statusBeforeFit(-1), progressDir(".") {}

TulvSimulatedAnnealing::~TulvSimulatedAnnealing() {
    // The thread must end before args is deleted, because the run reads it throughout. Ending it
    // here, and not in the base destructor, also keeps this class's requestStop override reachable
    // by virtual call.
    endThread();
    delete args;
}

// A stop reaches the run at its next step, or at once while suspended.
void TulvSimulatedAnnealing::requestStop() {
    ThreadBase::requestStop();
    command = 2;
}

void TulvSimulatedAnnealing::Wait() { waitThread(); }

TulvParamSet TulvSimulatedAnnealing::setDefaultParam(ElementContainer& src) {
    // The overload called last among setDefaultParam, checkParam and toInnerForm decides dataMode,
    // and with it whether Run takes funcList or funcMatrix.
    dataMode = 0;
    return args->setDefaultParam(src);
}

TulvParamSet TulvSimulatedAnnealing::setDefaultParam(ElementContainerArray&) {
    dataMode = 1;
    // The defaults do not depend on the data, so an empty container is enough for the shared code.
    ElementContainer none;
    return args->setDefaultParam(none);
}

Bool TulvSimulatedAnnealing::checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    dataMode = 0;
    return args->checkParam(src, domain, param);
}

Bool TulvSimulatedAnnealing::checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                        TulvParamSet& param) {
    dataMode = 1;
    return args->checkParam(src, domains, param);
}

// Guards toInnerForm: the run reads functions, data and bounds in args without the lock, so
// replacing them while it is running or suspended would change vectors under its hands.
static bool refusedWhileRunning(Int4 s) {
    if (s == 3) {
        say("Cannot call toInnerForm: Stop fitting before calling toInnerForm().\n");
        return true;
    }
    if (s == 2) {
        say("Cannot call toInnerForm(): Fitting is now running.\n");
        return true;
    }
    return false;
}

// An unset or empty variable means the current directory.
static std::string progressFolder() {
    const char* dir = std::getenv("OPTRELL_SIMAN_DIR");
    return (dir != nullptr && dir[0] != '\0') ? std::string(dir) : std::string(".");
}

void TulvSimulatedAnnealing::toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) {
    if (refusedWhileRunning(status)) return;
    progressDir = progressFolder();
    dataMode = 0;
    args->toInnerForm(src, domain, param);
    // Set last, so when the copy throws, the status keeps its earlier value and a first fit still
    // refuses to start.
    status = 1;
}

void TulvSimulatedAnnealing::toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                         TulvParamSet& param) {
    if (refusedWhileRunning(status)) return;
    progressDir = progressFolder();
    dataMode = 1;
    args->toInnerForm(src, domains, param);
    status = 1;
}

void TulvSimulatedAnnealing::fit() {
    const Int4 s = status;
    if (s == 0) {
        say("Fit can not start: parameters are not set.\n");
        return;
    }
    if (s == 2) {
        say("Fit can not start: fitting is now running.\n");
        return;
    }
    // A suspended run still has its thread inside RANDOMWALK, so resuming means clearing the
    // command, not starting again.
    if (s == 3) {
        say("Resume fitting.\n");
        command = 0;
        return;
    }
    // A command left from an earlier run must not end or hold this one.
    command = 0;
    // Run sets status 4 a little before it returns, so the thread of a finished fit may still be
    // ending; it has to be gone before the next Start.
    waitThread();
    // Both values are stored before Start because the new thread reads statusBeforeFit as soon as
    // it enters Run.
    statusBeforeFit = s;
    status = 2;
    if (Start() != 0) {
        // No thread was started, so the earlier status comes back and a later fit can try again.
        status = s;
        statusBeforeFit = -1;
    }
}

// Prints the evaluation count as a side effect. A suspended run counts as fitting.
Bool TulvSimulatedAnnealing::isFitting() {
    Int4 count;
    {
        std::lock_guard<std::mutex> g(args->mutex);
        count = args->evalCount;
    }
    std::printf("current = %d\n", count);
    std::fflush(stdout);
    const Int4 s = status;
    return s == 2 || s == 3;
}

// Stopping and aborting are the same request, and both return before the run has ended; call Wait
// to be sure of the final result.
void TulvSimulatedAnnealing::stopFit() { command = 2; }
void TulvSimulatedAnnealing::abortFit() { command = 2; }
void TulvSimulatedAnnealing::suspendFit() { command = 1; }
void TulvSimulatedAnnealing::eval() { say("eval() is not implemented.\n"); }

// Body of the thread: checks that functions and start values fit together, walks the solver from
// the initial values, then scores the best point once more to keep its curves. The check is
// repeated here because toInnerForm does not call checkParam.
void TulvSimulatedAnnealing::Run() {
    refuseSecondRun(className + "::Run()");
    const Int4 before = statusBeforeFit;
    statusBeforeFit = -1;
    // Puts the status back on the early returns below. If fit moved it from 1 to 2 and the
    // function list is empty, the destructor returns it to 1. A run begun through Start directly
    // has before = -1 and leaves the status alone.
    struct Refused {
        TulvSimulatedAnnealing* self;
        Int4 before;
        bool started = false;
        ~Refused() {
            if (!started && before >= 0) self->status = before;
        }
    } refused{this, before};
    UInt4 needed = 0;
    if (dataMode == 1) {
        if (args->funcMatrix.empty()) {
            say("No function matrix is given\nCannot start fitting\n");
            return;
        }
        // The histograms share one parameter vector, so the largest row decides how many values
        // are needed, not the sum of the rows.
        for (const auto& row : args->funcMatrix) needed = std::max(needed, paramCount(row));
    } else {
        if (args->funcList.empty()) {
            say("No function list is given\nCannot start fitting\n");
            return;
        }
        needed = paramCount(args->funcList);
    }
    if (args->numFitParam < needed) {
        say("Cannot start fitting\n");
        return;
    }
    progressDir = progressFolder();
    stopping = false;
    finalPass = false;
    refused.started = true;
    status = 2;

    Config* start = new Config{this, new Double[args->numFitParam > 0 ? args->numFitParam : 1],
                               static_cast<Int4>(args->numFitParam)};
    // A repeated fit starts again from the initial values, not from the previous best.
    for (UInt4 i = 0; i < args->numFitParam; ++i) start->x[i] = args->initialParam[i];
    {
        std::lock_guard<std::mutex> g(args->mutex);
        args->evalCount = 0;
        // Without this reset, a second fit would have to beat the first one's score before
        // anything was recorded.
        args->bestChi2 = kHuge;
    }
    gsl_siman_Efunc_t ef = dataMode == 1 ? evalFunc_Multi : evalFunc;
    // The element size 0 together with the copy, new and delete callbacks tells GSL that points
    // are variable-sized objects. The null argument is the print function, so the solver prints no
    // trace.
    gsl_siman_solve(args->rng, start, ef, RANDOMWALK, DISTANCE, nullptr, XPCOPY, XPNEW, XPDELATE, 0,
                    args->schedule);

    // The best point the record saw; after a stop the solver's own may be a no-op step.
    {
        std::lock_guard<std::mutex> g(args->mutex);
        if (args->bestParam.size() >= args->numFitParam)
            for (UInt4 i = 0; i < args->numFitParam; ++i) start->x[i] = args->bestParam[i];
    }
    // energy returns kHuge while stopping is set, so the flag must be cleared before the last
    // evaluation or a stopped run would end without fitted curves.
    stopping = false;
    finalPass = true;
    ef(start);
    finalPass = false;
    XPDELATE(start);
    // Set after the last evaluation, so whoever sees status 4 finds the fitted curves in place.
    status = 4;
    say(" ** Fit done **\n");
}

Double TulvSimulatedAnnealing::evalFunc(void* xp) {
    Config* c = static_cast<Config*>(xp);
    return c->owner->energy(c, false);
}

Double TulvSimulatedAnnealing::evalFunc_Multi(void* xp) {
    Config* c = static_cast<Config*>(xp);
    return c->owner->energy(c, true);
}

// Scores one point and updates the shared record. Several histograms add up their scores, and
// since evalF returns a mean over the points it used, one with 1000 points weighs no more than one
// with 10.
Double TulvSimulatedAnnealing::energy(Config* c, bool multi) {
    // After a stop the solver still works through its remaining temperatures; this return keeps
    // those steps cheap.
    if (stopping) return kHuge;
    TulvSimulatedAnnealingArgs* a = args;
    try {
        std::vector<std::vector<Double> > fitted(multi ? a->funcMatrix.size() : 1);
        Double chi = 0.0;
        std::vector<Double> cur;
        if (!multi) {
            const UInt4 n = paramCount(a->funcList);
            cur.assign(c->x, c->x + std::min<Int4>(n, c->n));
            // The at() calls throw when no data was filled in; the catch below turns that into
            // kHuge, so such a point is not recorded as best.
            chi = evalF(a->funcList, a->binCentres.at(0), a->yValues.at(0), a->errors.at(0), cur, fitted[0],
                        a->chi2Mode);
        } else {
            UInt4 prev = 0;
            for (size_t i = 0; i < a->funcMatrix.size(); ++i) {
                const UInt4 n = paramCount(a->funcMatrix[i]);
                if (i == 0) cur.assign(c->x, c->x + std::min<Int4>(n, c->n));
                // Rows must need the same number of values because they read the same leading part
                // of the vector: after a row needing 3, a row needing 2 makes the point unusable.
                if (i > 0 && n != prev) {
                    say("Error: Number of params is different\n");
                    return kHuge;
                }
                prev = n;
                std::vector<Double> p(c->x, c->x + std::min<Int4>(n, c->n));
                chi += evalF(a->funcMatrix[i], a->binCentres.at(i), a->yValues.at(i), a->errors.at(i), p, fitted[i],
                             a->chi2Mode);
            }
        }
        Int4 count;
        bool better;
        {
            std::lock_guard<std::mutex> g(a->mutex);
            a->currentParam = cur;
            count = ++a->evalCount;
            better = chi < a->bestChi2;
            // Curves reach args in the closing pass alone; during the walk they go to the progress
            // file.
            if (finalPass) a->fittedCurves = fitted;
        }
        if (multi && count % 10000 == 0) {
            std::printf(" Eval: %g , ncall = %d\n", chi, count);
            std::fflush(stdout);
        }
        if (better) {
            // The files are written with the mutex released, so isFitting and PrintStatus do not
            // wait for the disk. The better score is stored afterwards under a new lock.
            writeProgress(c, count, chi, fitted);
            std::lock_guard<std::mutex> g(a->mutex);
            a->bestChi2 = chi;
            a->bestParam = a->currentParam;
        }
        return chi;
    } catch (...) {
        // Nothing may unwind through the solver's C frames.
        return kHuge;
    }
}

// Builds both texts in memory, then rewrites both files. With several histograms the parameters
// are listed by the first row's functions, as the vector is shared.
void TulvSimulatedAnnealing::writeProgress(const Config* c, Int4 count, Double chi,
                                           const std::vector<std::vector<Double> >& fitted) {
    const TulvSimulatedAnnealingArgs* a = args;
    std::ostringstream p;
    p << "# Current parameter in Simulated Annealing\n#   ncall = " << count << "\n#   chi2  = " << chi << "\n\n";
    const std::vector<TulvFuncBase*>& funcs =
        dataMode == 1 ? (a->funcMatrix.empty() ? a->funcList : a->funcMatrix[0]) : a->funcList;
    // k runs on across the functions: with 2 and 3 parameters, the second function lists x[2] to
    // x[4].
    Int4 k = 0;
    for (size_t i = 0; i < funcs.size(); ++i) {
        p << "# Function " << i << "\n";
        for (UInt4 j = 0; j < funcs[i]->getNumberOfParam(); ++j, ++k) p << (k < c->n ? c->x[k] : 0.0) << "\n";
    }
    std::ostringstream d;
    d << "# Current fit in Simulated Annealing\n#   ncall = " << count << "\n#   chi2  = " << chi << "\n\n";
    for (size_t i = 0; i < fitted.size(); ++i) {
        if (dataMode == 1) d << "\n# Fit " << i << "\n";
        const std::vector<Double>& x = a->binCentres[i];
        for (size_t j = 0; j < x.size() && j < fitted[i].size(); ++j) d << x[j] << "\t" << fitted[i][j] << "\n";
    }
    writeFile(progressDir + "/.siman_current_param.txt", p.str());
    writeFile(progressDir + "/.siman_current_data.txt", d.str());
}

// Solver callback that moves a point by at most step in each coordinate. It is also the place
// where suspend and stop are noticed, so a command given during an evaluation waits for that
// evaluation to finish.
void TulvSimulatedAnnealing::RANDOMWALK(const gsl_rng* r, void* xp, Double step) {
    Config* c = static_cast<Config*>(xp);
    TulvSimulatedAnnealing* self = c->owner;
    if (self->stopping) return;
    while (self->command == 1) {
        self->status = 3;
        // One look a second, but a stop is taken at once.
        for (int i = 0; i < 20 && self->command == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    self->status = 2;
    if (self->command == 2) {
        // A separate flag carries the stop from here on, so later steps and evaluations return at
        // once without looking at the command.
        self->stopping = true;
        return;
    }
    const TulvSimulatedAnnealingArgs* a = self->args;
    const bool hasUpper = a->upperBounds.size() >= static_cast<size_t>(c->n);
    const bool hasLower = a->lowerBounds.size() >= static_cast<size_t>(c->n);
    for (Int4 i = 0; i < c->n; ++i) {
        Double hi = c->x[i] + step, lo = c->x[i] - step;
        // The window is clipped before the draw, so values stay evenly spread inside the bounds
        // and do not pile up on them. With x = 4.9, step 0.5 and upper bound 5, the draw covers
        // 4.4 to 5.0, and a random 0.5 gives 4.7.
        if (hasUpper && hi > a->upperBounds[i]) hi = a->upperBounds[i];
        if (hasLower && lo < a->lowerBounds[i]) lo = a->lowerBounds[i];
        c->x[i] = lo + gsl_rng_uniform(r) * (hi - lo);
        if (c->x[i] < 0.0) {
            std::ostringstream o;
            o << "ERROR " << "  " << i << "  " << c->x[i] << "  ";
            if (hasLower) o << a->lowerBounds[i]; else o << "none";
            o << "\n";
            say(o.str().c_str());
        }
    }
}

Double TulvSimulatedAnnealing::DISTANCE(void*, void*) { return 0.0; }

// Deep copy onto an existing point. The buffer is reused when the lengths match, which saves an
// allocation for each copy in the walk.
void TulvSimulatedAnnealing::XPCOPY(void* source, void* dest) {
    const Config* s = static_cast<const Config*>(source);
    Config* d = static_cast<Config*>(dest);
    if (d->x != nullptr && d->n != s->n) {
        delete[] d->x;
        d->x = nullptr;
    }
    d->owner = s->owner;
    d->n = s->n;
    if (d->x == nullptr) d->x = new Double[s->n > 0 ? s->n : 1];
    for (Int4 i = 0; i < s->n; ++i) d->x[i] = s->x[i];
}

// The clone gets its own array; sharing x would make XPDELATE free it twice.
void* TulvSimulatedAnnealing::XPNEW(void* xp) {
    const Config* s = static_cast<const Config*>(xp);
    Config* c = new Config{s->owner, new Double[s->n > 0 ? s->n : 1], s->n};
    for (Int4 i = 0; i < s->n; ++i) c->x[i] = s->x[i];
    return c;
}

void TulvSimulatedAnnealing::XPDELATE(void* xp) {
    Config* c = static_cast<Config*>(xp);
    if (c == nullptr) return;
    delete[] c->x;
    delete c;
}

// Adds up the functions at each bin centre into fitted, then returns the mean squared residual
// under the chosen mode.
Double TulvSimulatedAnnealing::evalF(std::vector<TulvFuncBase*> funcs, std::vector<Double> x, std::vector<Double> y,
                                     std::vector<Double> e, std::vector<Double> p, std::vector<Double>& fitted,
                                     TulvSimulatedAnnealingArgs::CHI2MODE mode) {
    const size_t n = x.size();
    fitted.assign(n, 0.0);
    size_t off = 0;
    for (TulvFuncBase* f : funcs) {
        const size_t np = f->getNumberOfParam();
        if (off + np > p.size())
            throw std::out_of_range("TulvSimulatedAnnealing::evalF:fewer parameter values than the functions need");
        // The functions consume p in list order: with 2 and 3 parameters they get p[0] to p[1] and
        // p[2] to p[4].
        const std::vector<Double> slice(p.begin() + off, p.begin() + off + np);
        off += np;
        for (size_t j = 0; j < n; ++j) fitted[j] += f->eval(x[j], slice);
    }
    if (n == 0) return 0.0;
    Double sum = 0.0;
    size_t used = 0;
    for (size_t j = 0; j < n; ++j) {
        const Double yj = j < y.size() ? y[j] : 0.0;
        const Double ej = j < e.size() ? e[j] : 0.0;
        switch (mode) {
        case TulvSimulatedAnnealingArgs::WEIGHTED:
            // With fitted 12, y 10 and error 2, r is 1 and the point adds 1. A point without a
            // positive error is left out of both the sum and the count.
            if (ej > 0.0) { const Double r = (fitted[j] - yj) / ej; sum += r * r; ++used; }
            break;
        case TulvSimulatedAnnealingArgs::RELATIVE:
            if (yj > 0.0) { const Double r = (fitted[j] - yj) / yj; sum += r * r; ++used; }
            break;
        case TulvSimulatedAnnealingArgs::LOGARITHMIC:
            // Both values must be positive, since the logarithm is not finite otherwise.
            if (yj > 0.0 && fitted[j] > 0.0) {
                const Double r = std::log(fitted[j]) - std::log(yj);
                sum += r * r;
                ++used;
            }
            break;
        case TulvSimulatedAnnealingArgs::UNWEIGHTED: {
            const Double r = fitted[j] - yj;
            sum += r * r;
            ++used;
            break;
        }
        default: return 0.0;
        }
    }
    // Dividing by the used points, not by n, keeps skipped points from lowering the mean; the test
    // avoids a division by zero.
    return used > 0 ? sum / used : 0.0;
}

// Pairs the stored bin edges with the fitted curve as values and copies the errors from src. The
// curve is empty until the closing pass of a run has filled it, and x has one item more than the
// curve.
void TulvSimulatedAnnealing::toElementContainer(ElementContainer& src, ElementContainer& result) const {
    if (dataMode != 0) {
        say(" Not Single Fit.\n");
        return;
    }
    const std::string xk = src.PutXKey(), yk = src.PutYKey(), ek = src.PutEKey();
    std::vector<Double> x, f;
    {
        std::lock_guard<std::mutex> g(args->mutex);
        if (!args->xValues.empty()) x = args->xValues[0];
        if (!args->fittedCurves.empty()) f = args->fittedCurves[0];
    }
    result.Add(xk, x, src.PutUnit(xk));
    result.Add(yk, f, src.PutUnit(yk));
    result.Add(ek, src.PutE(), src.PutUnit(ek));
    result.SetKeys(xk, yk, ek);
    result.AddToHeader("method", methodName);
}

void TulvSimulatedAnnealing::toElementContainer(ElementContainerArray& src, UInt4 index,
                                                ElementContainer& result) const {
    if (dataMode != 1) {
        say(" Not Multi Fit.\n");
        return;
    }
    if (index >= src.PutSize())
        throw std::out_of_range("TulvSimulatedAnnealing::toElementContainer(ElementContainerArray&,UInt4,"
                                "ElementContainer&):index out of range");
    ElementContainer* s = src.PutPointer(index);
    const std::string xk = s->PutXKey(), yk = s->PutYKey(), ek = s->PutEKey();
    std::vector<Double> x, f;
    {
        std::lock_guard<std::mutex> g(args->mutex);
        // index was checked against src, not against the fitted data, so a src larger than the
        // fitted array yields empty vectors here instead of a bad access.
        if (index < args->xValues.size()) x = args->xValues[index];
        if (index < args->fittedCurves.size()) f = args->fittedCurves[index];
    }
    result.Add(xk, x, s->PutUnit(xk));
    result.Add(yk, f, s->PutUnit(yk));
    result.Add(ek, s->PutE(), s->PutUnit(ek));
    result.SetKeys(xk, yk, ek);
    result.AddToHeader("method", methodName);
}

void TulvSimulatedAnnealing::toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const {
    if (dataMode != 1) {
        say(" Not Multi Fit.\n");
        return;
    }
    // Checked before the loop, so a refused call leaves result untouched. Extra histograms in a
    // larger result are left as they are.
    if (result.PutSize() < src.PutSize())
        throw std::out_of_range("TulvSimulatedAnnealing::toElementContainerArray(ElementContainerArray&,"
                                "ElementContainerArray&):the result holds fewer histograms than the source");
    for (UInt4 i = 0; i < src.PutSize(); ++i) toElementContainer(src, i, *result.PutPointer(i));
}

// May be called during a run, when it gives the best point so far; before anything is recorded
// that is the initial values.
TulvParamSet TulvSimulatedAnnealing::getFittedParam() const { return args->getBestParam(); }

void TulvSimulatedAnnealing::PrintStatus() {
    // One copy serves the range test and the index, as the run may change status in between.
    const Int4 s = status;
    static const char* const lines[5] = {"Waiting for parameters", "Parameters are set. Ready for fitting.",
                                         "Now fitting.", "Fitting is suspended. To resume fitting, call fit().",
                                         "Fitting is done."};
    std::ostringstream o;
    if (s >= 0 && s <= 4) o << lines[s] << "\n";
    if (s >= 2 && s <= 4) {
        std::lock_guard<std::mutex> g(args->mutex);
        o << "  Number of evaluation = " << args->evalCount << "\n";
        o << "  best chi2 = " << args->bestChi2 << "\n";
    }
    say(o.str().c_str());
}

// Shifts the internal status by one, so 0 is left for an unknown state: a running fit, 2 inside,
// is reported as 3.
Int4 TulvSimulatedAnnealing::GetStatus() {
    const Int4 s = status;
    return (s >= 0 && s <= 4) ? s + 1 : 0;
}
