/*
 * Pops convergence snapshots from one queue, prints them as table rows and pushes them on to a
 * second queue, then prints the fit's results from what that second queue holds. Run sets the
 * order: check the inputs, print the settings, print rows until a snapshot carries a stat other
 * than CONTINUE, drain what a failed print left, and report results. The flag done links these
 * steps: the two reading loops set it on the final snapshot, and without it no results are
 * printed. Text lines are built in the member stream os, with fresh() to begin a line and line()
 * to write it out.
 */
#include "fitting/lmfit/TulvReportConvergenceProcess.hh"

#include "fitting/lmfit/TulvLevmarFit.hh"

#include <iomanip>
#include <iostream>
#include <stdexcept>

const std::string TulvReportConvergenceProcess::className = "TulvReportConvergenceProcess";

TulvReportConvergenceProcess::TulvReportConvergenceProcess(TulvLevmarImmutables* im, TulvConvergenceStat* f,
                                                           TulvConvergenceStat* h)
    : immutables(im), fitToReport(f), history(h), widthIndent(0), widthInt(0), precision(0),
      widthReal(0), done(false) {
    setStreamFlags();
}

TulvReportConvergenceProcess::~TulvReportConvergenceProcess() {
    // Must come first: the running thread uses the pointers, the widths and os, and these members
    // would already be gone by the time a base class destructor could wait for it.
    endThread();
    immutables = NULL;
    fitToReport = NULL;
    history = NULL;
    resetStreamFlags();
}

// Sets only the layout numbers; os gets its flags and precision in fresh(). The real width of 23
// follows from the precision of 16: sign, one digit, point, 16 decimals and a four-character
// exponent such as e-12 make 1+1+1+16+4. A three-digit exponent on a negative number needs 24 and
// shifts the rest of its row.
void TulvReportConvergenceProcess::setStreamFlags() {
    widthIndent = 4;
    widthInt = 5;
    precision = 16;
    widthReal = 23;
}

// The report's own stream carries the flags; std::cout is never touched.
void TulvReportConvergenceProcess::resetStreamFlags() {
    os.unsetf(std::ios::boolalpha | std::ios::scientific);
    os.width(0);
    os.precision(6);
    os.setf(std::ios::right, std::ios::adjustfield);
}

// Starts a new line in the shared stream and returns that stream, so text not yet passed to line()
// is lost. The flags are replaced as a whole, which also removes a std::left that an earlier line
// set.
std::ostringstream& TulvReportConvergenceProcess::fresh() {
    os.str("");
    os.clear();
    os.flags(std::ios::boolalpha | std::ios::scientific | std::ios::right | std::ios::dec);
    os.precision(precision);
    return os;
}

// Writes the finished line in one piece and flushes, so rows appear while the fit is still
// running. An empty stream gives a blank line.
void TulvReportConvergenceProcess::line(const std::ostringstream& s) { std::cout << s.str() << "\n" << std::flush; }

namespace {
// A negative count gives an empty string; passed on unchanged, it would convert to a huge size.
std::string blanks(Int4 n) { return std::string(n > 0 ? n : 0, ' '); }

// Centres the title in w characters of dashes, with the odd dash in front: "Norm" in 71 leaves 67,
// so 34 go before and 33 after. A title wider than w is printed whole, without dashes.
std::string banner(const std::string& title, Int4 w) {
    const Int4 rest = w - static_cast<Int4>(title.size());
    const Int4 before = (rest + 1) / 2, after = rest / 2;
    return std::string(before > 0 ? before : 0, '-') + title + std::string(after > 0 ? after : 0, '-');
}
}  // namespace

void TulvReportConvergenceProcess::checkStart() {
    // notReady gives null when the immutables can be used and otherwise the reason, which becomes
    // the end of the exception text.
    if (const char* why = TulvLevmarFit::notReady(immutables)) throw std::runtime_error(className + "::Run(): " + why);
    if (fitToReport == NULL || history == NULL)
        throw std::runtime_error(className + "::Run(): no convergence queues to read and fill");
}

TulvConvergenceStat::Snapshot TulvReportConvergenceProcess::next() {
    // Waits in slices, so a stop reaches a report whose fit never pushes.
    for (;;) {
        // The stop is tested before the queue, so snapshots still queued when a stop is requested
        // stay unread. A wait that brings nothing only loops again, hence a null result tells the
        // callers of a stop and not of a slow fit.
        if (stopRequested()) return TulvConvergenceStat::Snapshot();
        TulvConvergenceStat::Snapshot s = fitToReport->popFor(100);
        if (s) return s;
    }
}

void TulvReportConvergenceProcess::Run() {
    // This check and the next one stand outside the try blocks, so their exceptions reach the
    // caller.
    checkStart();
    refuseSecondRun(className + "::Run()");
    // Each later step swallows its own exceptions, so a failure while printing neither leaves the
    // thread function nor keeps the following steps from running. In particular, drain() still
    // moves the remaining snapshots when the table broke off.
    try {
        immutables->output();
    } catch (...) {
    }
    try {
        outputConvergenceProcess();
    } catch (...) {
    }
    try {
        drain();
    } catch (...) {
    }
    // Stopped before the fit's end: the history may hold nothing to report.
    if (!done) return;
    try {
        outputResult();
    } catch (...) {
    }
}

// Moves what the printing loop left behind, so the history always ends with
// the final snapshot.
void TulvReportConvergenceProcess::drain() {
    // Does nothing when the printing loop already met the final snapshot. Otherwise it applies the
    // same end rule as that loop, without printing.
    while (!done) {
        TulvConvergenceStat::Snapshot s = next();
        if (!s) return;
        const Int4 st = s->contain(TulvLevmarConsts::TERMINATION_STAT) ? s->getInt4(TulvLevmarConsts::TERMINATION_STAT)
                                                                        : TulvLevmarConsts::INVALID_FUNC_VALUES;
        history->push(s);
        if (st != TulvLevmarConsts::CONTINUE) done = true;
    }
}

void TulvReportConvergenceProcess::outputConvergenceProcess() {
    fresh() << "Convergence Process";
    line(os);
    outputConvergenceProcessHeader();
    bool printed = false;
    Int4 lastCount = 0;
    while (!done) {
        TulvConvergenceStat::Snapshot s = next();
        if (!s) break;
        // A snapshot without a termination stat is taken as INVALID_FUNC_VALUES, not as CONTINUE,
        // so it ends the loop instead of leaving it to wait for a successor.
        const Int4 st = s->contain(TulvLevmarConsts::TERMINATION_STAT) ? s->getInt4(TulvLevmarConsts::TERMINATION_STAT)
                                                                        : TulvLevmarConsts::INVALID_FUNC_VALUES;
        const Int4 count = s->contain(TulvLevmarConsts::ITERATION_COUNT) ? s->getInt4(TulvLevmarConsts::ITERATION_COUNT) : 0;
        // Leaves out a row whose count has not grown since the last printed one. The first
        // snapshot and the final one are printed regardless: counts 0, 0, 7, 7 with only the last
        // one final give rows 0, 7 and 7.
        const bool skip = st == TulvLevmarConsts::CONTINUE && printed && count <= lastCount;
        // Pushing and setting done come before the printing, so a row that throws, or one that is
        // skipped, still reaches the history and can still end the loop.
        history->push(s);
        if (st != TulvLevmarConsts::CONTINUE) done = true;
        if (!skip) {
            printed = true;
            lastCount = count;
            try {
                outputStat(s.get());
            } catch (...) {
            }
        }
    }
    fresh();
    line(os);
}

void TulvReportConvergenceProcess::outputConvergenceProcessHeader() {
    // The blanks follow the columns of outputStat: 39 is the indent of 4, the count of 10, the
    // R-factor of 23 and two separators; 25 is the mu column with a separator on both sides. Each
    // banner spans three columns and the two blanks between them, 71 and 17 characters.
    fresh() << blanks(39) << banner("Norm", 3 * widthReal + 2) << blanks(25) << banner("evaluations", 3 * widthInt + 2);
    line(os);
    fresh() << blanks(widthIndent) << std::setw(10) << "iterations";
    const char* reals[] = {"R-factor", "residu err. (L2)", "gradient (Inf.)", "param diff (L2)", "mu/max{ [J^T J]_ii }"};
    for (const char* r : reals) os << " " << std::setw(widthReal) << r;
    const char* ints[] = {"func", "Jac", "LSS"};
    for (const char* i : ints) os << " " << std::setw(widthInt) << i;
    os << " " << std::setw(10) << "time (us)" << " " << "stat";
    line(os);
}

// The order and widths of the values have to match outputConvergenceProcessHeader. std::setw holds
// for one item only and is therefore repeated; the stat text has no fixed length and goes last.
void TulvReportConvergenceProcess::outputStat(const TulvParamSet* s) {
    fresh() << blanks(widthIndent) << std::setw(10) << s->getInt4(TulvLevmarConsts::ITERATION_COUNT);
    const std::string* reals[] = {&TulvLevmarConsts::R_FACTOR, &TulvLevmarConsts::RESIDUAL_ERR_NORM,
                                  &TulvLevmarConsts::GRADIENT_NORM, &TulvLevmarConsts::PARAM_DIFF_NORM,
                                  &TulvLevmarConsts::MU_RATIO};
    for (const std::string* k : reals) os << " " << std::setw(widthReal) << s->getDouble(*k);
    const std::string* ints[] = {&TulvLevmarConsts::FUNCTION_EVALUATIONS, &TulvLevmarConsts::JACOBIAN_EVALUATIONS,
                                 &TulvLevmarConsts::LINEAR_SYSTEMS_SOLVED};
    for (const std::string* k : ints) os << " " << std::setw(widthInt) << s->getInt4(*k);
    os << " " << std::setw(10) << s->getInt4(TulvLevmarConsts::ITERATION_TIME) << " "
       << TulvLevmarConsts::terminationText(s->getInt4(TulvLevmarConsts::TERMINATION_STAT));
    line(os);
}

void TulvReportConvergenceProcess::outputResult() {
    // Run comes here only after done is set, so the newest history entry is the final snapshot.
    TulvConvergenceStat::Snapshot s = history->referLatestStat();
    fresh() << "Fitting Results";
    line(os);
    outputTerminationStat(s.get());
    outputFittedParam(s.get());
    outputCovarianceMatrix(s.get());
    outputConvergenceHistory();
}

void TulvReportConvergenceProcess::outputTerminationStat(const TulvParamSet* s) {
    fresh() << blanks(widthIndent) << "Termination Stat";
    line(os);
    // Begins a line with the key padded to 19 and returns the stream for the value. std::left
    // stays in force, so the value is left-aligned too and its padding trails it.
    auto head = [&](const std::string& key) -> std::ostringstream& {
        fresh() << blanks(8) << std::left << std::setw(19) << key << " : ";
        return os;
    };
    head(TulvLevmarConsts::ITERATION_COUNT) << std::setw(widthInt) << s->getInt4(TulvLevmarConsts::ITERATION_COUNT);
    line(os);
    head(TulvLevmarConsts::TERMINATION_STAT)
        << TulvLevmarConsts::terminationText(s->getInt4(TulvLevmarConsts::TERMINATION_STAT));
    line(os);
    const std::string* reals[] = {&TulvLevmarConsts::R_FACTOR, &TulvLevmarConsts::RESIDUAL_ERR_NORM,
                                  &TulvLevmarConsts::GRADIENT_NORM, &TulvLevmarConsts::PARAM_DIFF_NORM};
    for (const std::string* k : reals) {
        head(*k) << std::setw(widthReal) << s->getDouble(*k);
        line(os);
    }
    fresh();
    line(os);
}

void TulvReportConvergenceProcess::outputFittedParam(const TulvParamSet* s) {
    fresh() << blanks(widthIndent) << "Values of Fitted Parameters and Their Errors";
    line(os);
    const TulvLevmarArgs& a = immutables->args;
    // Guards front() below, which is undefined on an empty list.
    if (a.funcList.empty()) {
        errorMessage(className, "outputFittedParam(const TulvParamSet *)", "never reached: this->im-args.funclist.size=%d\n",
                     static_cast<Int4>(a.funcList.size()));
        return;
    }
    const std::vector<Double> result = s->getVector(TulvLevmarConsts::PARAMETER_VALUES);
    const std::vector<Double> errors = s->getVector(TulvLevmarConsts::PARAM_ERRORS);
    // The first data set's list decides the blocks and their parameter counts; the other lists
    // only add names to the heading.
    const std::vector<TulvFuncBase*>& first = a.funcList.front();
    const bool single = a.funcList.size() == 1;
    // Offset of the current function in the flat parameter vectors. Functions with 3 and 1
    // parameters cover positions 0 to 2 and then 3.
    UInt4 start = 0;
    for (UInt4 b = 0; b < first.size(); ++b) {
        fresh() << blanks(8) << "function" << std::setw(widthInt) << b;
        if (single) {
            os << ": " << first[b]->getName();
        } else {
            os << ":";
            for (UInt4 j = 0; j < a.funcList.size(); ++j)
                os << " " << (b < a.funcList[j].size() ? a.funcList[j][b]->getName() : std::string()) << "(" << j << ")";
        }
        line(os);
        const UInt4 n = first[b]->getNumberOfParam();
        // Both forms are 15 wide, like the indent of 8 and the label of 7 in the rows below.
        fresh() << (single ? blanks(15) : blanks(8) + "seq No.");
        for (UInt4 k = 0; k < n; ++k) os << " " << std::setw(widthReal) << start + k;
        line(os);
        struct Row {
            const char* label;
            const Double* values;
            size_t size;
        } rows[] = {{"initial", a.param, a.nParam},
                    {"result", result.data(), result.size()},
                    {"error", errors.data(), errors.size()}};
        // The rows only point into the immutables and the two local vectors. Where a vector is
        // shorter than the parameter list, 0.0 is printed instead of reading past its end.
        for (const Row& r : rows) {
            fresh() << blanks(8) << std::setw(7) << r.label;
            for (UInt4 k = 0; k < n; ++k)
                os << " " << std::setw(widthReal) << (start + k < r.size ? r.values[start + k] : 0.0);
            line(os);
        }
        fresh();
        line(os);
        start += n;
    }
}

void TulvReportConvergenceProcess::outputCovarianceMatrix(const TulvParamSet* s) {
    fresh() << blanks(widthIndent) << "Covariance Matrix for Fitteng";
    line(os);
    const TulvLevmarArgs& a = immutables->args;
    if (a.funcList.empty()) return;
    const std::vector<std::vector<Double> > cov = s->getMatrix(TulvLevmarConsts::COVARIANCE_MATRIX);
    UInt4 start = 0;
    for (TulvFuncBase* f : a.funcList.front()) {
        const UInt4 n = f->getNumberOfParam();
        std::ostringstream m;
        // Prints the matrix in column blocks, one per function: a 4 by 4 matrix for functions with
        // 3 and 1 parameters appears as 4 by 3 and then 4 by 1. The text goes out directly, since
        // line() would add a newline.
        outputMatrix(m, 8, cov, 0, static_cast<UInt4>(cov.size()), start, n, false, precision, true, true, 160);
        std::cout << m.str() << std::flush;
        start += n;
    }
}

void TulvReportConvergenceProcess::outputConvergenceHistory() {
    std::vector<std::vector<Double> > rows;
    std::vector<Int4> labels;
    // Collects a label and a parameter vector per history entry, so both lists keep the same
    // length. Entries left out of the convergence table appear here, and a label can therefore
    // repeat.
    for (UInt4 i = 0; i < history->size(); ++i) {
        TulvConvergenceStat::Snapshot s = history->at(i);
        if (!s) break;
        labels.push_back(s->getInt4(TulvLevmarConsts::ITERATION_COUNT));
        rows.push_back(s->getVector(TulvLevmarConsts::PARAMETER_VALUES));
    }
    fresh() << blanks(widthIndent) << "Convergence History";
    line(os);
    fresh() << blanks(8) << "Fitting Parameters";
    line(os);
    const TulvLevmarArgs& a = immutables->args;
    if (a.funcList.empty()) return;
    UInt4 start = 0;
    const std::vector<TulvFuncBase*>& first = a.funcList.front();
    for (UInt4 b = 0; b < first.size(); ++b) {
        fresh() << blanks(12) << "function" << std::setw(widthInt) << b << ": " << first[b]->getName();
        line(os);
        const UInt4 n = first[b]->getNumberOfParam();
        std::ostringstream m;
        outputMatrixWithUsersRowHeader(m, 12, rows, labels, 0, static_cast<UInt4>(rows.size()), start, n, false,
                                       precision, true, 200);
        std::cout << m.str() << std::flush;
        start += n;
    }
}
