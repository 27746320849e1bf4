#ifndef OPTRELL_TULVLEVMARRUN_HH
#define OPTRELL_TULVLEVMARRUN_HH

// What the two damped least-squares methods share at run time: the
// immutables, the fit command, both queues and both threads of one fit.
// Owns all of them; a new fit or the destructor stops the old one, waits
// for both threads' work to end and only then frees what they used. The two
// threads are persistent workers (TulvWorkers), paid for once per process.

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvFitCommand.hh"
#include "fitting/framework/TulvWorkers.hh"
#include "fitting/lmfit/TulvLevmarFit.hh"
#include "fitting/lmfit/TulvLevmarImmutables.hh"
#include "fitting/lmfit/TulvReportConvergenceProcess.hh"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class TulvLevmarRun : public TulvMessage {
public:
    TulvLevmarRun() {}
    ~TulvLevmarRun() { teardown(); }
    TulvLevmarRun(const TulvLevmarRun&) = delete;
    TulvLevmarRun& operator=(const TulvLevmarRun&) = delete;

    // New immutables, command and queues; refused (std::runtime_error) while
    // a fit runs. The previous fit's objects are freed after its threads end.
    // A caller whose conversion then fails calls teardown: a failed
    // toInnerForm counts as none.
    TulvLevmarImmutables* prepare(const std::string& owner, UInt4 capacity);
    // Starts both threads once per prepare; -1 with an error message otherwise.
    Int4 start(const std::string& owner);
    void stop();
    // Stops a running fit, joins both threads and frees everything.
    void teardown();

    Bool started() const { return fitStarted; }
    Bool running() const;
    Bool isFitting() const;

    // The latest snapshot of the history (waits for a first one); throws
    // std::runtime_error before `fit`.
    TulvConvergenceStat::Snapshot latest(const std::string& owner, const std::string& func) const;
    TulvConvergenceStat::Snapshot latestOrNull() const;
    std::vector<TulvConvergenceStat::Snapshot> historySnapshots() const;
    std::vector<Int4> historyInt4(const std::string& key) const;
    std::vector<Double> historyDouble(const std::string& key) const;
    // The results of the finished fit; "functions" holds the function
    // matrix for several data sets, the first list otherwise.
    TulvParamSet fittedParam(const std::string& owner, Bool multi) const;
    UInt4 historySize() const { return history != NULL ? history->size() : 0; }
    // The lending readers of both methods: the snapshots stay alive until
    // the next lending call.
    TulvParamSet* lendLatest() const;
    std::deque<TulvParamSet*> lendHistory() const;

    // The settings both methods start from; "diff delta" comes after "diff
    // method" for one data set and last for several.
    static TulvParamSet defaultParam(Bool deltaLast);
    // "method", "constrain", "use data weights", "use numerical diff" and,
    // with differences, "diff method" into a result's header.
    void addSettingsToHeader(ElementContainer& result, const std::string& method) const;
    // Row i of rows under "key i".
    static void addRowsToHeader(ElementContainer& result, const std::string& key,
                                const std::vector<std::vector<Double> >& rows);

    TulvLevmarImmutables* immutables = NULL;
    TulvConvergenceStat* fitToReport = NULL;
    TulvConvergenceStat* history = NULL;
    TulvFitCommand* command = NULL;

private:
    TulvLevmarFit* fitThread = NULL;
    TulvReportConvergenceProcess* reportThread = NULL;
    std::shared_ptr<TulvWorkers::Ticket> fitDone, reportDone;
    mutable TulvConvergenceStat::Snapshot lentLatest;
    mutable std::vector<TulvConvergenceStat::Snapshot> lentHistory;
    Bool fitStarted = false;
};

#endif
