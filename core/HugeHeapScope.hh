#ifndef KOLTA_HUGEHEAPSCOPE_HH
#define KOLTA_HUGEHEAPSCOPE_HH

#include <cstddef>

// Fresh heap memory of a large load or build in 2 MiB pages.
//
// A whole archive of a matrix is tens of thousands of vectors of a few
// kilobytes, carved from the process heap as it grows. The heap grows by
// little more than each request, so each 4 KiB page of the loaded data is
// faulted in on its own; on a virtual machine that costs far more than the
// reading (a 254 MB matrix: about 1.5 s of faults against 0.1 s of copying;
// numpy's arrays ask for 2 MiB pages and fault a few hundred times); the
// per-pixel entries of the wiring reader tables fare the same. While a
// scope is active the heap grows in steps of 64 MiB and every new stretch is
// advised to use 2 MiB pages before the data first touch it; a vector large
// enough to get memory of its own is advised alike.
//
// A thread of a pool takes its memory from a heap of its own: 64 MiB
// reservations, which the allocator makes writable whole while the top pad
// is set. A scope made on such a thread grows the heap it has in two large
// steps and has its reservations advised as it allocates into them, so a
// team filling a matrix (one scope per thread) faults its fresh spectra in
// 2 MiB at a time too.
//
// The step is the allocator's top pad, a process-wide setting: the first
// active scope of the process sets it and the last puts the allocator's
// default back. Setting it also ends the allocator's own raising of its mmap
// and trim thresholds for the rest of the process, so the first scope sets
// them where that raising ends (32 MiB and 64 MiB). Settings the user chose
// in the environment are left alone (with a top pad of the user's, the
// heap is not touched at all).
class HugeHeapScope {
public:
    // Active when the load or build may bring at least MIN_BYTES. Only the
    // constructing thread's allocations are advised (a team makes one scope
    // per thread). With faultAhead, a helper thread faults each new stretch
    // of the heap in while the constructing thread fills the start of it, so
    // that the clearing of the fresh pages by the system overlaps the work (a
    // load that writes the heap from start to end; the helper stops with the
    // scope).
    explicit HugeHeapScope(std::size_t bytes, bool faultAhead = false);
    ~HugeHeapScope();
    HugeHeapScope(const HugeHeapScope&) = delete;
    HugeHeapScope& operator=(const HugeHeapScope&) = delete;

    // Storage of `bytes` bytes at p was just obtained and is not yet written.
    static void Fresh(const void* p, std::size_t bytes) {
        if (_active > 0) _Advise(p, bytes);
    }

    static const std::size_t MIN_BYTES = std::size_t(32) << 20;

private:
    class FaultAhead;
    static void _Advise(const void* p, std::size_t bytes);
    bool _on;
    FaultAhead* _ahead;
    FaultAhead* _outerAhead;
    static thread_local int _active;
    static thread_local FaultAhead* _threadAhead;
};

#endif
