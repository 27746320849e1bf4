#include "core/HugeHeapScope.hh"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::size_t HUGE_PAGE = std::size_t(2) << 20;
const std::size_t HEAP_STEP = std::size_t(64) << 20;
// glibc's top pad when nobody set one.
const int DEFAULT_TOP_PAD = 128 * 1024;

std::mutex& HeapLock() {
    static std::mutex m;
    return m;
}
int gScopes = 0;
std::atomic<bool> gPadSet{false};
std::atomic<std::uintptr_t> gHeapEnd{0};

bool UserChose(const char* variable, const char* tunable) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return std::getenv(variable) != nullptr || (tunables != nullptr && std::strstr(tunables, tunable) != nullptr);
}

// Setting the top pad ends the allocator's own raising of its mmap
// threshold (to the size of a large block freed, up to 32 MiB, with a trim
// threshold of twice that), which would otherwise stay where it is, as low
// as 128 KiB: every later block of that size would be mapped and faulted in
// afresh. The threshold is set once to where the allocator's own raising
// ends, unless the user chose it.
void SetThresholdsOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!UserChose("MALLOC_MMAP_THRESHOLD_", "mmap_threshold")) ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!UserChose("MALLOC_TRIM_THRESHOLD_", "trim_threshold")) ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it
#endif

void Populate(std::uintptr_t from, std::uintptr_t to) {
    from &= ~(std::uintptr_t(4095));
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// The heap of the main thread's allocations ("[heap]" of the process map),
// found once: it starts there for the whole life of the process.
std::uintptr_t gMainHeapStart = 0;

// A thread heap of the allocator: a reservation of HEAP_RESERVE bytes at a
// multiple of its size, read and write up to where it has grown.
const std::size_t HEAP_RESERVE = std::size_t(64) << 20;
thread_local std::uintptr_t tAdvisedReserve = 0;

void FindMainHeap() {
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (std::FILE* f = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        while (std::fgets(line, sizeof(line), f) != nullptr) {
            unsigned long long a = 0, b = 0;
            if (std::strstr(line, "[heap]") != nullptr && std::sscanf(line, "%llx-%llx", &a, &b) == 2) {
                start = static_cast<std::uintptr_t>(a);
                break;
            }
        }
        std::fclose(f);
    }
    gMainHeapStart = start;
}

// The end of the anonymous private mappings that run on from `base` without
// a gap (a thread heap: its written part, then its untouched reserve); 0
// when no such mapping starts at `base`.
std::uintptr_t AnonymousRunFrom(std::uintptr_t base) {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (f == nullptr) return 0;
    char line[512];
    std::uintptr_t end = 0;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        unsigned long long a = 0, b = 0, offset = 0;
        char perms[8] = {0};
        int pathAt = 0;
        if (std::sscanf(line, "%llx-%llx %7s %llx %*s %*s %n", &a, &b, perms, &offset, &pathAt) < 4) continue;
        const bool anonymous = pathAt > 0 && (line[pathAt] == '\n' || line[pathAt] == '\0') && perms[3] == 'p';
        if (end == 0) {
            if (a == base && anonymous) end = static_cast<std::uintptr_t>(b);
        } else if (a == end && anonymous) {
            end = static_cast<std::uintptr_t>(b);
        } else if (a >= end) {
            break;
        }
    }
    std::fclose(f);
    return end;
}

void AdviseRange(std::uintptr_t from, std::uintptr_t to);

// A thread heap made before the scope has grown page by page, and a page
// on the edge of what is writable cannot be had in 2 MiB: two large blocks
// taken and given back grow it in large steps (or make the next heap,
// writable whole), advised, and the thread's next allocations land there.
// Given back, they stay with the heap: below the trim threshold and the top
// pad the scope set.
void PrimeThreadHeap() {
    void* probe = std::malloc(64);
    if (probe == nullptr) return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(probe);
    const bool mainHeap = at >= gMainHeapStart && at < reinterpret_cast<std::uintptr_t>(::sbrk(0));
    std::free(probe);
    if (mainHeap) return;
    const std::size_t block = std::size_t(30) << 20;
    void* taken[2] = {std::malloc(block), std::malloc(block)};
    for (void* t : taken) {
        if (t == nullptr) continue;
        const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(t);
        AdviseRange(from, from + block);
    }
    for (void* t : taken) std::free(t);
}

void AdviseRange(std::uintptr_t from, std::uintptr_t to) {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t first = (from + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = to & ~(HUGE_PAGE - 1);
    // The ends of the range that no 2 MiB page fits in would be faulted in
    // 4 KiB at a time, at 15-20 us a fault on a virtual machine; one call
    // faults them all in now at about a fifteenth of that. They are the next
    // to be written: the range is fresh heap or a vector's own storage.
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        Populate(from, first);
        Populate(last, to);
    } else {
        Populate(from, to);
    }
#else
    (void)from;
    (void)to;
#endif
}

}  // namespace

// Faults handed ranges in, 2 MiB at a time, on a thread of its own; stops
// between two steps when destroyed.
class HugeHeapScope::FaultAhead {
public:
    FaultAhead() : _stop(false), _thread([this] { _Run(); }) {}
    ~FaultAhead() {
        {
            std::lock_guard<std::mutex> guard(_lock);
            _stop = true;
        }
        _wake.notify_one();
        _thread.join();
    }
    FaultAhead(const FaultAhead&) = delete;
    FaultAhead& operator=(const FaultAhead&) = delete;

    void Add(std::uintptr_t from, std::uintptr_t to) {
        {
            std::lock_guard<std::mutex> guard(_lock);
            _ranges.emplace_back(from, to);
        }
        _wake.notify_one();
    }

private:
    void _Run() {
        std::unique_lock<std::mutex> guard(_lock);
        for (;;) {
            _wake.wait(guard, [this] { return _stop.load() || !_ranges.empty(); });
            if (_stop.load()) return;
            const std::pair<std::uintptr_t, std::uintptr_t> r = _ranges.front();
            _ranges.pop_front();
            guard.unlock();
            for (std::uintptr_t at = r.first; at < r.second && !_stop.load(std::memory_order_relaxed); at += HUGE_PAGE)
                Populate(at, std::min(r.second, at + HUGE_PAGE));
            guard.lock();
        }
    }

    std::mutex _lock;
    std::condition_variable _wake;
    std::deque<std::pair<std::uintptr_t, std::uintptr_t> > _ranges;
    std::atomic<bool> _stop;
    std::thread _thread;
};

thread_local int HugeHeapScope::_active = 0;
thread_local HugeHeapScope::FaultAhead* HugeHeapScope::_threadAhead = nullptr;
const std::size_t HugeHeapScope::MIN_BYTES;

HugeHeapScope::HugeHeapScope(std::size_t bytes, bool faultAhead) : _on(false), _ahead(nullptr), _outerAhead(nullptr) {
#if defined(__GLIBC__) && defined(M_TOP_PAD)
    if (bytes < MIN_BYTES || UserChose("MALLOC_TOP_PAD_", "top_pad")) return;
    std::lock_guard<std::mutex> guard(HeapLock());
    if (gScopes++ == 0) {
        gPadSet = ::mallopt(M_TOP_PAD, static_cast<int>(HEAP_STEP)) == 1;
        if (gPadSet) SetThresholdsOnce();
        gHeapEnd = reinterpret_cast<std::uintptr_t>(::sbrk(0));
        if (gMainHeapStart == 0) FindMainHeap();
    }
    _on = true;
    ++_active;
    _outerAhead = _threadAhead;
    if (faultAhead && _threadAhead == nullptr) {
        try {
            _ahead = new FaultAhead();
            _threadAhead = _ahead;
        } catch (const std::exception&) {
            // No thread to be had: the load faults its pages in itself.
        }
    }
    if (gPadSet && _active == 1) PrimeThreadHeap();
#else
    (void)bytes;
    (void)faultAhead;
#endif
}

HugeHeapScope::~HugeHeapScope() {
#if defined(__GLIBC__) && defined(M_TOP_PAD)
    if (!_on) return;
    --_active;
    _threadAhead = _outerAhead;
    delete _ahead;
    std::lock_guard<std::mutex> guard(HeapLock());
    if (--gScopes == 0 && gPadSet) {
        ::mallopt(M_TOP_PAD, DEFAULT_TOP_PAD);
        gPadSet = false;
    }
#endif
}

void HugeHeapScope::_Advise(const void* p, std::size_t bytes) {
    // A vector with memory of its own (above the allocator's mmap threshold).
    if (bytes >= 2 * HUGE_PAGE) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        AdviseRange(at, at + bytes);
    }
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    if (p != nullptr && bytes < 2 * HUGE_PAGE && gPadSet && (at < gMainHeapStart || at >= end)) {
        // A thread heap, advised once from here to the end of its reserve
        // (with the top pad set, a new one is made writable whole).
        const std::uintptr_t base = at & ~(HEAP_RESERVE - 1);
        if (base != tAdvisedReserve) {
            tAdvisedReserve = base;
            const std::uintptr_t to = AnonymousRunFrom(base);
            if (to > at) AdviseRange(at, std::min<std::uintptr_t>(to, base + HEAP_RESERVE));
        }
        return;
    }
    // The heap grew: the new stretch, untouched but for the allocator's
    // header at its start.
    std::uintptr_t last = gHeapEnd.load(std::memory_order_relaxed);
    if (end == last) return;
    gHeapEnd.store(end, std::memory_order_relaxed);
    if (end <= last) return;
    AdviseRange(last, end);
    if (_threadAhead != nullptr) {
        const std::uintptr_t first = (last + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        const std::uintptr_t stop = end & ~(HUGE_PAGE - 1);
        // The load writes the start of the stretch at once: the helper
        // begins a few pages further on, so that the two do not take turns
        // over the same pages, and comes back for the start last.
        const std::uintptr_t lead = std::min(stop, first + 2 * HUGE_PAGE);
        if (stop > lead) _threadAhead->Add(lead, stop);
        if (lead > first) _threadAhead->Add(first, lead);
    }
}

