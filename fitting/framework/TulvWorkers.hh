// Persistent threads that run ThreadBase jobs. A fit's thread and report
// thread are taken from here instead of being created for every fit: a new
// thread, with its fresh stack, costs more than a small fit. A worker is
// started only when no idle one is waiting and is kept for later jobs; the
// workers are detached and last as long as the process.
#ifndef OPTRELL_TULVWORKERS_HH
#define OPTRELL_TULVWORKERS_HH

#include "fitting/framework/ThreadBase.hh"

#include <condition_variable>
#include <memory>
#include <mutex>

class TulvWorkers {
public:
    // The end of one job's Run.
    class Ticket {
    public:
        void wait();
        bool done();
        // Called by the worker once the job's Run has returned.
        void finish();

    private:
        std::mutex lock;
        std::condition_variable ended;
        bool finished = false;
    };

    // Runs job->Run() on a worker; the job must outlive the ticket's end.
    // Null when no worker is idle and no thread could be started.
    static std::shared_ptr<Ticket> run(ThreadBase* job);
    // Workers started so far (idle or busy).
    static unsigned started();
};

#endif
