#include "core/NeXusHandleRegistry.hh"

#include <mutex>
#include <set>

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::set<NXhandle>& ClosedHandles() {
    static std::set<NXhandle> s;
    return s;
}

}  // namespace

NXstatus NeXusHandleRegistry::Close(NXhandle* handle) {
    if (handle == NULL || *handle == NULL) return NX_OK;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    NXhandle h = *handle;
    *handle = NULL;
    if (ClosedHandles().count(h) != 0) return NX_OK;
    NXhandle tmp = h;
    NXstatus st = NXclose(&tmp);
    ClosedHandles().insert(h);
    return st;
}

void NeXusHandleRegistry::Adopt(NXhandle handle) {
    if (handle == NULL) return;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    ClosedHandles().erase(handle);
}

bool NeXusHandleRegistry::IsGone(NXhandle handle) {
    if (handle == NULL) return true;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return ClosedHandles().count(handle) != 0;
}
