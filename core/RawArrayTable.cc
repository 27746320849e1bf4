/*
 * Maps the start address of each registered array to its count and holder, with every access to
 * the map made under one mutex.
 */
#include "core/RawArrayTable.hh"

#include <mutex>
#include <unordered_map>

namespace {

struct Entry {
    size_t count;
    RawArrayTable::Holder holder;
};

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

std::unordered_map<const void*, Entry>& Table() {
    static std::unordered_map<const void*, Entry> t;
    return t;
}

}  // namespace

void RawArrayTable::Made(const void* p, size_t count, Holder holder) {
    if (p == NULL) return;
    std::lock_guard<std::mutex> guard(Lock());
    // Overwrites an entry left at the same address, since the allocator may hand a freed address
    // out again.
    Table()[p] = Entry{count, holder};
}

Int8 RawArrayTable::Count(const void* p) {
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Table().find(p);
    return it == Table().end() ? -1 : static_cast<Int8>(it->second.count);
}

RawArrayTable::Release RawArrayTable::ReleaseByScript(const void* p) {
    // Look-up and erase share one lock, so of two threads releasing the same array just one gets
    // kReleased.
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Table().find(p);
    if (it == Table().end()) return kUnknown;
    if (it->second.holder != kScript) return kHeldByObject;
    Table().erase(it);
    return kReleased;
}

void RawArrayTable::Forget(const void* p) {
    std::lock_guard<std::mutex> guard(Lock());
    Table().erase(p);
}
