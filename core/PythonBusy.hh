// Objects in use by a call that runs without the Python interpreter lock.
// Such a call marks every object it works on (by its C++ address) before it
// lets go of the lock and clears the marks when it has the lock again; a
// call of another thread that takes a marked object is refused (the module
// raises RuntimeError), so no script thread changes or frees what a call
// without the lock is working on. Calls that threads may run together on one
// object (a histogram filled into per-thread copies) mark it shared: the
// same call of another thread may then take it too.
//
// One table for the whole process (every module's calls see every other
// module's marks). It is read and written only by threads that hold the
// interpreter lock, which is all the locking it needs.
#ifndef KOLTA_PYTHONBUSY_HH
#define KOLTA_PYTHONBUSY_HH

#include <cstddef>

namespace PythonBusy {

struct Mark {
    const void* object;
    unsigned long thread;
    const char* call;  // the marking call's name, static
    bool shared;
};

// Marks held now; 0 lets every call go without looking further.
extern std::size_t marks;

inline bool Active() { return marks != 0; }
void Add(const void* object, unsigned long thread, const char* call, bool shared);
void Remove(const void* object, unsigned long thread, const char* call);
// The mark of another thread that refuses `call` of `thread` on object, or
// NULL: every mark of another thread refuses, except a shared one of the
// same call.
const Mark* Conflict(const void* object, unsigned long thread, const char* call);

}  // namespace PythonBusy

#endif
