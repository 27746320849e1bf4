#ifndef OPTRELL_TULVLEVMARMETHODBASE_HH
#define OPTRELL_TULVLEVMARMETHODBASE_HH

// What both damped least-squares methods hold besides their data: the run of
// one fit (immutables, queues, threads) and the result of its start, and the
// readers of its convergence history. The method derived from it decides when
// a fit starts and stops its fit on destruction; it is never deleted through
// this class.

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"
#include "fitting/lmfit/TulvLevmarRun.hh"

#include <deque>
#include <string>
#include <vector>

class TulvLevmarMethodBase {
public:
    void addExpressionsToHeader(ElementContainer& result, const std::string& key,
                                const std::vector<std::vector<Double> >& rows) const;
    std::deque<TulvParamSet*> getConvergenceHistory() const;
    UInt4 getHistorySize() const { return run.historySize(); }
    std::vector<Int4> getConvergenceHistoryForInt4(const std::string& key) const;
    std::vector<Double> getConvergenceHistoryForDouble(const std::string& key) const;

    // The result of the last `fit` call (0 once both threads started).
    // Stops a running fit and waits for both threads; the results go with them.
    void endFit() { run.teardown(); }
    Int4 getFitResult() const { return fitResult; }
    TulvLevmarImmutables* getImmutables() const { return run.immutables; }

protected:
    TulvLevmarMethodBase() : fitResult(0) {}
    ~TulvLevmarMethodBase() {}

    TulvLevmarRun run;
    Int4 fitResult;
};

#endif
