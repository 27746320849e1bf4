// The raw arrays a script holds as bare pointers (from VectorToArray, from a
// DoubleArray or doublep): where each starts, how many items it holds and
// who frees it. The bindings look a pointer up here before they read, write
// or free through it, so a count past the end, a second free or a pointer
// the suite did not make is refused instead of reaching memory. C++ callers
// keep their arrays out of the table.
//
// Threads: one lock guards the table; every call is safe from any thread.
#ifndef KOLTA_RAWARRAYTABLE_HH
#define KOLTA_RAWARRAYTABLE_HH

#include "core/KoltaTypes.hh"

#include <cstddef>

class RawArrayTable {
public:
    // kScript: the script frees it (DeleteArray); kObject: the object that
    // made it (a DoubleArray, a doublep) frees it when it goes.
    enum Holder { kScript, kObject };
    enum Release { kReleased, kUnknown, kHeldByObject };

    static void Made(const void* p, size_t count, Holder holder);
    // The count of the live array starting at p, or -1 when there is none.
    static Int8 Count(const void* p);
    // Drops the entry of an array the script frees; kUnknown (never made, or
    // freed already) and kHeldByObject leave the table as it was.
    static Release ReleaseByScript(const void* p);
    // Drops the entry of an array its object frees.
    static void Forget(const void* p);
};

#endif
