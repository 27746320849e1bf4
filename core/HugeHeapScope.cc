#include "core/HugeHeapScope.hh"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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
    from = (from + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    to &= ~(HUGE_PAGE - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)from;
    (void)to;
#endif
}

}  // namespace

thread_local int HugeHeapScope::_active = 0;
const std::size_t HugeHeapScope::MIN_BYTES;

HugeHeapScope::HugeHeapScope(std::size_t bytes) : _on(false) {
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
    if (gPadSet && _active == 1) PrimeThreadHeap();
#else
    (void)bytes;
#endif
}

HugeHeapScope::~HugeHeapScope() {
#if defined(__GLIBC__) && defined(M_TOP_PAD)
    if (!_on) return;
    --_active;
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
    if (end > last) AdviseRange(last, end);
}

