#include "fitting/framework/ThreadBase.hh"

#include <cerrno>
#include <stdexcept>

extern "C" void* ThreadBaseRun(void* object) {
    ThreadBase* t = static_cast<ThreadBase*>(object);
    // Told on every way out, a cancellation's unwinding too.
    struct Done {
        ThreadBase* t;
        ~Done() { t->finished(); }
    } done{t};
    if (t->cancelByForce()) {
        // A cancellation unwinds through Run: nothing may catch it here.
        t->Run();
        return nullptr;
    }
    int old = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    try {
        t->Run();
    } catch (...) {
        // No exception leaves a thread of the library's own.
    }
    return nullptr;
}

ThreadBase::ThreadBase() : descriptor(), cancelled(0), running(false), joinable(false), stop(false) {}

// A safety net only: the derived destructor has already ended the thread.
ThreadBase::~ThreadBase() { waitThread(); }

void ThreadBase::finished() {
    std::lock_guard<std::mutex> g(lock);
    running = false;
    ended.notify_all();
}

Int4 ThreadBase::Start() {
    checkStart();
    std::lock_guard<std::mutex> g(lock);
    if (running) return EBUSY;
    // The last thread has ended its Run: release it before the next.
    if (joinable) pthread_join(descriptor, nullptr);
    joinable = false;
    cancelled = 0;
    stop = false;
    running = true;
    const int r = pthread_create(&descriptor, nullptr, ThreadBaseRun, this);
    if (r != 0) {
        running = false;
        return r;
    }
    joinable = true;
    return 0;
}

Int4 ThreadBase::Detach() {
    std::lock_guard<std::mutex> g(lock);
    if (!joinable) return 0;
    joinable = false;
    return pthread_detach(descriptor);
}

Int4 ThreadBase::Join() {
    {
        std::lock_guard<std::mutex> g(lock);
        if (cancelled) return 0;
    }
    waitThread();
    return 0;
}

void ThreadBase::waitThread() {
    std::unique_lock<std::mutex> g(lock);
    // Run waiting for its own end would wait for ever.
    if ((running || joinable) && pthread_equal(descriptor, pthread_self())) return;
    if (joinable) {
        joinable = false;
        const pthread_t d = descriptor;
        g.unlock();
        pthread_join(d, nullptr);
        return;
    }
    while (running) ended.wait(g);
}

Int4 ThreadBase::Cancel() {
    std::lock_guard<std::mutex> g(lock);
    if (!running && !joinable) return 0;
    if (running) {
        if (cancelByForce())
            pthread_cancel(descriptor);
        else
            requestStop();
    }
    Int4 r = 0;
    if (joinable) {
        joinable = false;
        r = pthread_detach(descriptor);
    }
    cancelled = 1;
    return r;
}

void ThreadBase::endThread() {
    requestStop();
    waitThread();
}

pthread_t ThreadBase::PutDescriptor() const {
    std::lock_guard<std::mutex> g(lock);
    return descriptor;
}

void ThreadBase::refuseSecondRun(const std::string& who) const {
    std::lock_guard<std::mutex> g(lock);
    if (running && !pthread_equal(descriptor, pthread_self()))
        throw std::runtime_error(who + ": the object's own thread is running; Join it first");
}
