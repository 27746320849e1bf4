/*
 * Keeps one process-wide set of closed handle addresses behind one mutex. Close adds an address
 * after calling NXclose, Adopt takes it out again and IsGone looks it up. An open that gets a used
 * address must therefore be followed by Adopt, or the next Close would skip the real closing.
 * Hdf5FileOf uses neither the set nor the lock and goes by file name alone.
 */
#include "core/NeXusHandleRegistry.hh"

#include <cstring>
#include <mutex>
#include <vector>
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
    // The address is recorded whatever NXclose returned, so a failed close is not tried again.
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

hid_t NeXusHandleRegistry::Hdf5FileOf(NXhandle h) {
    char fileName[4096];
    std::memset(fileName, 0, sizeof(fileName));
    if (NXinquirefile(h, fileName, static_cast<int>(sizeof(fileName)) - 1) != NX_OK) return -1;
    ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
    if (count <= 0) return -1;
    std::vector<hid_t> ids(static_cast<size_t>(count));
    count = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, ids.size(), ids.data());
    for (ssize_t i = 0; i < count; ++i) {
        char name[4096];
        ssize_t len = H5Fget_name(ids[static_cast<size_t>(i)], name, sizeof(name));
        // A length that fills the buffer means a cut name.
        if (len > 0 && static_cast<size_t>(len) < sizeof(name) && std::strcmp(name, fileName) == 0) {
            return ids[static_cast<size_t>(i)];
        }
    }
    return -1;
}
