// Fits a sum of model functions to one histogram, or one shared parameter
// vector to several histograms, by GSL's simulated annealing in a thread of
// its own, so fit() returns at once. The run rewrites two progress files at
// every improvement and obeys suspend, resume and stop. Settings, data and
// the running state live in the owned argument record. fit() starts its run
// through Start, so both keep one account of the thread: a second Start
// while it runs is refused, and the destructor stops a running fit and
// waits for its thread, however it was started.
#ifndef OPTRELL_TULVSIMULATEDANNEALING_HH
#define OPTRELL_TULVSIMULATEDANNEALING_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/KoltaTypes.hh"
#include "fitting/annealing/TulvSimulatedAnnealingArgs.hh"
#include "fitting/annealing/TulvSimulatedAnnealingConsts.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/ThreadBase.hh"
#include "fitting/framework/TulvMethod.hh"

#include <gsl/gsl_rng.h>

#include <atomic>
#include <string>
#include <vector>

class TulvSimulatedAnnealing : public ThreadBase,
                               public TulvSimulatedAnnealingConsts,
                               public TulvMessage,
                               public TulvMethod {
public:
    static const std::string className;

    TulvSimulatedAnnealing();
    virtual ~TulvSimulatedAnnealing();
    TulvSimulatedAnnealing(const TulvSimulatedAnnealing&) = delete;
    TulvSimulatedAnnealing& operator=(const TulvSimulatedAnnealing&) = delete;

    void Run() override;
    TulvParamSet setDefaultParam(ElementContainer& src) override;
    TulvParamSet setDefaultParam(ElementContainerArray& src);
    Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) override;
    Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param);
    void toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) override;
    void toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param);
    void fit() override;
    Bool isFitting() override;
    void stopFit() override;
    void abortFit();
    void suspendFit();
    void eval() override;
    void toElementContainer(ElementContainer& src, ElementContainer& result) const override;
    void toElementContainer(ElementContainerArray& src, UInt4 index, ElementContainer& result) const;
    // A result holding fewer histograms than src: std::out_of_range.
    void toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const;
    TulvParamSet getFittedParam() const override;
    Bool differentiable() const override { return false; }
    Bool isMultiThreaded() const override { return true; }
    void getParamDescription() const override {}
    TulvParamSet* getLatestConvergenceStat() const override { return nullptr; }
    std::vector<std::vector<Double> > getTrend() override { return std::vector<std::vector<Double> >(); }
    Double likehood() override { return 0.0; }

    void PrintStatus();
    Int4 GetStatus();
    // Waits for the run thread, if any, to end (a stop is not sent).
    void Wait();

    // Configuration walked by the solver.
    struct Config {
        TulvSimulatedAnnealing* owner;
        Double* x;
        Int4 n;
    };

    static Double evalFunc(void* xp);
    static Double evalFunc_Multi(void* xp);
    static void RANDOMWALK(const gsl_rng* r, void* xp, Double step);
    static Double DISTANCE(void* xp, void* yp);
    static void XPCOPY(void* source, void* dest);
    static void* XPNEW(void* xp);
    static void XPDELATE(void* xp);
    static Double evalF(std::vector<TulvFuncBase*> funcs, std::vector<Double> x, std::vector<Double> y,
                        std::vector<Double> e, std::vector<Double> p, std::vector<Double>& fitted,
                        TulvSimulatedAnnealingArgs::CHI2MODE mode);

    TulvSimulatedAnnealingArgs* GetArgs() { return args; }

protected:
    Bool cancelByForce() const override { return false; }
    void requestStop() override;

private:
    Double energy(Config* c, bool multi);
    void writeProgress(const Config* c, Int4 count, Double chi, const std::vector<std::vector<Double> >& fitted);

    TulvSimulatedAnnealingArgs* args;
    std::atomic<Int4> status;
    std::atomic<Int4> command;
    Int4 dataMode;
    // Set when a stop reaches the step function: the rest of the run is no-ops.
    std::atomic<bool> stopping;
    // The final re-evaluation keeps the fitted curves of the best parameters.
    bool finalPass;
    // fit() marks the run as started before its thread does, so isFitting is
    // true from the moment fit returns; a run that refuses restores this.
    Int4 statusBeforeFit;
    // Folder of the progress files, taken when a run starts.
    std::string progressDir;
};

#endif
