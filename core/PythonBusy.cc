/*
 * Keeps the marks in one multimap keyed by object address, so several calls can mark the same
 * object at once, and counts its entries in `marks`.
 */
#include "core/PythonBusy.hh"

#include <cstring>
#include <unordered_map>

namespace PythonBusy {

std::size_t marks = 0;

namespace {
std::unordered_multimap<const void*, Mark>& Table() {
    // Allocated once and not deleted, so the table stays usable while static destructors run at
    // exit.
    static std::unordered_multimap<const void*, Mark>* table = new std::unordered_multimap<const void*, Mark>();
    return *table;
}
}  // namespace

void Add(const void* object, unsigned long thread, const char* call, bool shared) {
    Table().emplace(object, Mark{object, thread, call, shared});
    ++marks;
}

// Takes away one matching mark per call, so each Add needs its own Remove; call is compared by
// address, so pass the pointer Add was given.
void Remove(const void* object, unsigned long thread, const char* call) {
    auto range = Table().equal_range(object);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.thread == thread && it->second.call == call) {
            Table().erase(it);
            --marks;
            return;
        }
    }
}

const Mark* Conflict(const void* object, unsigned long thread, const char* call) {
    auto range = Table().equal_range(object);
    for (auto it = range.first; it != range.second; ++it) {
        const Mark& m = it->second;
        if (m.thread == thread) continue;
        if (m.shared && std::strcmp(m.call, call) == 0) continue;
        return &m;
    }
    return nullptr;
}

}  // namespace PythonBusy
