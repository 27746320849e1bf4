/*
 * Passes the readers of a fit's convergence history, and the writing of constraint rows into a
 * header, on to the run. Pointers from getConvergenceHistory stay the run's, so a caller must not
 * delete them.
 */
#include "fitting/lmfit/TulvLevmarMethodBase.hh"

void TulvLevmarMethodBase::addExpressionsToHeader(ElementContainer& result, const std::string& key,
                                                  const std::vector<std::vector<Double> >& rows) const {
    TulvLevmarRun::addRowsToHeader(result, key, rows);
}

std::deque<TulvParamSet*> TulvLevmarMethodBase::getConvergenceHistory() const { return run.lendHistory(); }

std::vector<Int4> TulvLevmarMethodBase::getConvergenceHistoryForInt4(const std::string& key) const {
    return run.historyInt4(key);
}

std::vector<Double> TulvLevmarMethodBase::getConvergenceHistoryForDouble(const std::string& key) const {
    return run.historyDouble(key);
}
