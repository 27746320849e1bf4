#include "fitting/framework/ThreadBase.hh"

extern "C" void* ThreadBaseRun(void* object) {
    static_cast<ThreadBase*>(object)->Run();
    return nullptr;
}

Int4 ThreadBase::Start() { return pthread_create(&descriptor, nullptr, ThreadBaseRun, this); }

Int4 ThreadBase::Detach() { return pthread_detach(descriptor); }

Int4 ThreadBase::Join() {
    if (cancelled) return 0;
    return pthread_join(descriptor, nullptr);
}

Int4 ThreadBase::Cancel() {
    pthread_cancel(descriptor);
    const Int4 r = pthread_detach(descriptor);
    cancelled = 1;
    return r;
}
