#ifndef OPTRELL_TULVLEVMARFIT_HH
#define OPTRELL_TULVLEVMARFIT_HH

// The fit thread: minimises in chunks of "output interval" iterations,
// pushes a convergence snapshot after each chunk and reads the stop command
// between chunks. The immutables, the queue and the command are lent and
// must outlive the thread; the arrays are its own, sized from the
// immutables again when they were converted after construction. Run and
// Start refuse immutables that no toInnerForm has filled; the destructor
// stops a thread started with Start and waits for it.

#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/ThreadBase.hh"
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvFitCommand.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/framework/TulvVectorArrayConv.hh"
#include "fitting/levmar/LevmarLayer.hh"
#include "fitting/lmfit/TulvLevmarConsts.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"

#include <string>
#include <vector>

class TulvLevmarFit : public ThreadBase, public TulvMessage, public TulvVectorArrayConv {
public:
    static const std::string className;

    // Null immutables: std::invalid_argument.
    TulvLevmarFit(TulvLevmarImmutables* im, TulvConvergenceStat* fitToReport, TulvFitCommand* command);
    virtual ~TulvLevmarFit();
    TulvLevmarFit(const TulvLevmarFit&) = delete;
    TulvLevmarFit& operator=(const TulvLevmarFit&) = delete;

    // std::runtime_error naming the missing step when the fit cannot run.
    virtual void Run();
    // Why a fit on these immutables cannot run; null when it can.
    static const char* notReady(const TulvLevmarImmutables* im);

    void initialise(TulvLevmarImmutables* im);
    void setLevmarImmutables(TulvLevmarImmutables* im) { immutables = im; }
    void setConvergenceStat(TulvConvergenceStat* q) { fitToReport = q; }
    void setFitCommand(TulvFitCommand* c) { command = c; }

    Int4 doNoConstrain(Bool numerical, TulvLevmarArgs& args, Int4 iterations);
    Int4 doBC(Bool numerical, TulvLevmarArgs& args, Int4 iterations);
    Int4 doLEC(Bool numerical, TulvLevmarArgs& args, Int4 iterations);
    Int4 doLIC(Bool numerical, TulvLevmarArgs& args, Int4 iterations);
    Int4 doBLEC(Bool numerical, TulvLevmarArgs& args, Int4 iterations);
    Int4 doBLIC(Bool numerical, TulvLevmarArgs& args, Int4 iterations);
    Int4 doLEIC(Bool numerical, TulvLevmarArgs& args, Int4 iterations);
    Int4 doBLEIC(Bool numerical, TulvLevmarArgs& args, Int4 iterations);

    void getNorms(levmar::ModelFunc func, levmar::JacobianFunc jacf, const TulvLevmarControl& control,
                  TulvLevmarArgs& args, Double* p, Double* residualNorm, Double* gradientNorm);
    Double getRFactor(const TulvLevmarControl& control, TulvLevmarArgs& args, Double* p);
    std::vector<Double>* covarToErrorVector(const Double* covar, UInt4 m) const;
    TulvParamSet* createStat(const TulvLevmarControl& control, TulvLevmarArgs& args, Int4 state, Double* info,
                             Double* p, Double* covar, Double* links, Int4 time);

    Int4 getState() const { return state; }
    Int4 getTotalIterations() const { return totalIterations; }

protected:
    virtual void checkStart();
    virtual Bool cancelByForce() const { return false; }

private:
    void release();
    Int4 runChunk(Int4 iterations);
    void pushFinal(Int4 finalState, Int4 time);

    TulvLevmarImmutables* immutables;
    TulvConvergenceStat* fitToReport;
    TulvFitCommand* command;
    Double* fittingParam;
    Double* covar;
    Double* info;
    Double* work;
    Double* linkIds;
    // The shape the arrays were sized for: parameters, points, equations,
    // inequalities, constraint type and differences.
    std::vector<Int4> sizedFor;
    UInt4 nParam;
    Int4 remainderChunk;
    Int4 currentChunk;
    Int4 totalIterations;
    Int4 state;
};

#endif
