// A POSIX thread around a virtual Run. The object keeps the books of its one
// thread: Start refuses while that thread runs, and Detach, Join and Cancel
// without a thread do nothing. The object must outlive its thread, since Run
// executes on it: every derived destructor calls endThread() first, which
// stops the thread (requestStop) and waits for its end, joined or detached.
#ifndef OPTRELL_THREADBASE_HH
#define OPTRELL_THREADBASE_HH

#include "core/KoltaTypes.hh"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

extern "C" void* ThreadBaseRun(void* object);

class ThreadBase {
public:
    ThreadBase();
    virtual ~ThreadBase();
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;
    virtual void Run() = 0;

    // EBUSY while the object's thread still runs; what checkStart throws
    // leaves before any thread exists.
    Int4 Start();
    Int4 Detach();
    // After Cancel there is no thread left to wait for: returns 0 at once.
    // A detached thread is waited for until its Run has returned.
    Int4 Join();
    // A class that stops on request (cancelByForce false) is asked to stop
    // instead of being cancelled in the middle of its locks.
    Int4 Cancel();
    pthread_t PutDescriptor() const;

protected:
    // Throws when Run cannot start yet; called by Start in the caller's thread.
    virtual void checkStart() {}
    virtual Bool cancelByForce() const { return true; }
    virtual void requestStop() { stop = true; }
    Bool stopRequested() const { return stop; }
    // Stops the object's thread, if any, and waits for its end.
    void endThread();
    // Waits for the object's thread, if any, to end.
    void waitThread();
    // Run called from another thread while the object's own thread runs
    // would work on the same members: std::runtime_error.
    void refuseSecondRun(const std::string& who) const;

private:
    friend void* ThreadBaseRun(void* object);
    void finished();

    mutable std::mutex lock;
    std::condition_variable ended;
    pthread_t descriptor;
    Int4 cancelled;
    bool running;
    bool joinable;
    std::atomic<bool> stop;
};

#endif
