#include "core/HugeHeapScope.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The "VmFlags:" line of the mapping that holds `at`; empty when none does.
std::string VmFlagsAt(std::uintptr_t at) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long a = 0, b = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.compare(0, 8, "VmFlags:") == 0) {
            if (inside) return line;
        } else if ((head >> std::hex >> a >> dash >> b) && dash == '-') {
            inside = at >= a && at < b;
        }
    }
    return std::string();
}

std::uintptr_t MainHeapStart() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("[heap]") != std::string::npos) return std::strtoull(line.c_str(), NULL, 16);
    return 0;
}

bool HugePagesOn() {
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(thp, mode);
    return thp && mode.find("[never]") == std::string::npos;
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
TEST(HugeHeapScope, AThreadWithItsOwnHeapHasItAdvisedWhileAScopeIsActive) {
    // A team member allocating spectra while the caller's scope is active:
    // its heap is advised from where it allocates, in its first reserve and
    // in the next ones the allocator makes as it fills, and the memory it
    // hands out is whole.
    if (!HugePagesOn()) GTEST_SKIP() << "transparent huge pages are off";
    HugeHeapScope outer(HugeHeapScope::MIN_BYTES);
    const std::size_t block = 16 * 1024;
    const std::uintptr_t reserve = std::uintptr_t(64) << 20;
    std::uintptr_t first = 0, later = 0, inNext = 0;
    bool whole = true;
    std::thread worker([&] {
        HugeHeapScope heap(HugeHeapScope::MIN_BYTES);
        std::vector<unsigned char*> kept;
        for (std::size_t made = 0; made < (std::size_t(160) << 20) && inNext == 0; made += block) {
            unsigned char* p = static_cast<unsigned char*>(std::malloc(block));
            if (p == NULL) break;
            HugeHeapScope::Fresh(p, block);
            std::memset(p, static_cast<int>(kept.size() & 0xff), block);
            const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
            if (first == 0) first = at;
            if (kept.size() == 200) later = at;
            // Well into a reserve the allocator made after the first.
            if (later != 0 && (at & ~(reserve - 1)) != (first & ~(reserve - 1)) && kept.size() % 200 == 0 &&
                (at & (reserve - 1)) > (std::uintptr_t(8) << 20))
                inNext = at;
            kept.push_back(p);
        }
        for (std::size_t k = 0; k < kept.size(); ++k) {
            whole = whole && kept[k][0] == (k & 0xff) && kept[k][block - 1] == (k & 0xff);
            std::free(kept[k]);
        }
    });
    worker.join();
    ASSERT_NE(later, 0u);
    const std::uintptr_t heapStart = MainHeapStart();
    const char* sbrkNow = static_cast<const char*>(sbrk(0));
    if (heapStart != 0 && later >= heapStart && later < reinterpret_cast<std::uintptr_t>(sbrkNow))
        GTEST_SKIP() << "the thread allocates from the process heap";
    EXPECT_TRUE(whole);
    // The blocks are freed: their mappings stay with the thread's arena.
    EXPECT_NE(VmFlagsAt(later).find(" hg"), std::string::npos) << VmFlagsAt(later);
    ASSERT_NE(inNext, 0u);
    EXPECT_NE(VmFlagsAt(inNext).find(" hg"), std::string::npos) << VmFlagsAt(inNext);
}
#endif
