#ifndef OPTRELL_TULVREPORTCONVERGENCEPROCESS_HH
#define OPTRELL_TULVREPORTCONVERGENCEPROCESS_HH

// The report thread: prints the settings, one row per convergence snapshot
// and the results, and moves every snapshot from the fit-to-report queue to
// the history queue, which the method's readers query. It formats in a
// stream of its own, so the flags of std::cout never change. The immutables
// and both queues are lent and must outlive the thread. Run and Start refuse
// immutables that no toInnerForm has filled; the destructor stops a thread
// started with Start (it leaves its wait for snapshots) and waits for it.

#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/ThreadBase.hh"
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvMatrixUtil.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/lmfit/TulvLevmarConsts.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"

#include <ios>
#include <sstream>
#include <string>
#include <vector>

class TulvReportConvergenceProcess : public TulvMessage, public TulvMatrixUtil, public ThreadBase {
public:
    static const std::string className;

    TulvReportConvergenceProcess(TulvLevmarImmutables* im, TulvConvergenceStat* fitToReport,
                                 TulvConvergenceStat* history);
    virtual ~TulvReportConvergenceProcess();
    TulvReportConvergenceProcess(const TulvReportConvergenceProcess&) = delete;
    TulvReportConvergenceProcess& operator=(const TulvReportConvergenceProcess&) = delete;

    // std::runtime_error naming the missing step when the report cannot run.
    virtual void Run();

    void setStreamFlags();
    void resetStreamFlags();

    void outputConvergenceProcess();
    void outputConvergenceProcessHeader();
    void outputStat(const TulvParamSet* s);
    void outputResult();
    void outputTerminationStat(const TulvParamSet* s);
    void outputFittedParam(const TulvParamSet* s);
    void outputCovarianceMatrix(const TulvParamSet* s);
    void outputConvergenceHistory();

    Int4 setIterationCount(const TulvParamSet* s) const { return s->getInt4(TulvLevmarConsts::ITERATION_COUNT); }
    Double setRFactor(const TulvParamSet* s) const { return s->getDouble(TulvLevmarConsts::R_FACTOR); }
    Double setResidualErrNorm(const TulvParamSet* s) const { return s->getDouble(TulvLevmarConsts::RESIDUAL_ERR_NORM); }
    Double setGradientNorm(const TulvParamSet* s) const { return s->getDouble(TulvLevmarConsts::GRADIENT_NORM); }
    Double setParamDiffNorm(const TulvParamSet* s) const { return s->getDouble(TulvLevmarConsts::PARAM_DIFF_NORM); }
    Double setMuRatio(const TulvParamSet* s) const { return s->getDouble(TulvLevmarConsts::MU_RATIO); }
    Int4 setTerminationStat(const TulvParamSet* s) const { return s->getInt4(TulvLevmarConsts::TERMINATION_STAT); }
    Int4 setFunctionEvaluations(const TulvParamSet* s) const {
        return s->getInt4(TulvLevmarConsts::FUNCTION_EVALUATIONS);
    }
    Int4 setJacobianEvaluations(const TulvParamSet* s) const {
        return s->getInt4(TulvLevmarConsts::JACOBIAN_EVALUATIONS);
    }
    Int4 setLinearSystemsSolved(const TulvParamSet* s) const {
        return s->getInt4(TulvLevmarConsts::LINEAR_SYSTEMS_SOLVED);
    }
    Int4 setIterationTime(const TulvParamSet* s) const { return s->getInt4(TulvLevmarConsts::ITERATION_TIME); }
    std::vector<Double> setParameterValues(const TulvParamSet* s) const {
        return s->getVector(TulvLevmarConsts::PARAMETER_VALUES);
    }

    // Whether the final snapshot has passed into the history.
    Bool finished() const { return done; }

protected:
    virtual void checkStart();
    virtual Bool cancelByForce() const { return false; }

private:
    // The next snapshot of the fit; null once a stop was requested.
    TulvConvergenceStat::Snapshot next();
    void line(const std::ostringstream& os);
    std::ostringstream& fresh();
    void drain();

    TulvLevmarImmutables* immutables;
    TulvConvergenceStat* fitToReport;
    TulvConvergenceStat* history;
    Int4 widthIndent;
    Int4 widthInt;
    Int4 precision;
    Int4 widthReal;
    std::ostringstream os;
    Bool done;
};

#endif
