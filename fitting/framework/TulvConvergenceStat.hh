// Bounded queue of convergence snapshots between the fit thread, the report
// thread and the method's readers; one mutex and one condition variable.
// Snapshots are held by shared pointer, so one lent by referEarliestStat,
// referLatestStat or at stays valid after later pushes and after the queue.
// Capacity rule: after a push the oldest are dropped while the count is at
// least the capacity, so a queue holds at most capacity - 1 snapshots.
#ifndef OPTRELL_TULVCONVERGENCESTAT_HH
#define OPTRELL_TULVCONVERGENCESTAT_HH

#include "core/KoltaTypes.hh"
#include "fitting/framework/TulvParamSet.hh"

#include <pthread.h>

#include <deque>
#include <memory>

class TulvConvergenceStat {
public:
    typedef std::shared_ptr<TulvParamSet> Snapshot;

    static const UInt4 DEFAULT_CAPACITY = 50;

    // A capacity below 2 is refused (std::invalid_argument): the queue would
    // be empty after every push and its readers would wait for ever.
    TulvConvergenceStat();
    explicit TulvConvergenceStat(UInt4 capacity);
    ~TulvConvergenceStat();
    TulvConvergenceStat(const TulvConvergenceStat&) = delete;
    TulvConvergenceStat& operator=(const TulvConvergenceStat&) = delete;

    Bool empty();
    UInt4 size();
    UInt4 capacity() const { return cap; }
    // Takes ownership of a raw snapshot.
    void push(TulvParamSet* snapshot);
    void push(Snapshot snapshot);
    // These wait while the queue is empty.
    Snapshot pop();
    // As pop, but waits at most ms milliseconds; null when none came.
    Snapshot popFor(UInt4 ms);
    Snapshot referEarliestStat();
    Snapshot referLatestStat();
    // Null when i is not below the current size.
    Snapshot at(UInt4 i);

private:
    void waitForSnapshot();

    UInt4 cap;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    std::deque<Snapshot> queue;
};

#endif
