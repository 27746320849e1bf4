// A POSIX thread around a virtual Run. The object must outlive its thread,
// since Run executes on it.
#ifndef OPTRELL_THREADBASE_HH
#define OPTRELL_THREADBASE_HH

#include "core/KoltaTypes.hh"

#include <pthread.h>

class ThreadBase {
public:
    ThreadBase() : descriptor(0), cancelled(0) {}
    virtual ~ThreadBase() {}
    virtual void Run() = 0;

    Int4 Start();
    Int4 Detach();
    // After Cancel there is no thread left to wait for: returns 0 at once.
    Int4 Join();
    Int4 Cancel();
    pthread_t PutDescriptor() const { return descriptor; }

private:
    pthread_t descriptor;
    Int4 cancelled;
};

extern "C" void* ThreadBaseRun(void* object);

#endif
