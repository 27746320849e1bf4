#include "core/NeXusNames.hh"

#include "core/QuietHdf5.hh"

#include <cstring>

namespace NeXusNames {

namespace {

// The API copies the current group's path, which it keeps in 1 KiB, into the
// caller's buffer.
const size_t kPathBuffer = 4096;

}  // namespace

std::string Join(const std::string& path, const std::string& name) {
    return path.empty() || path == "/" ? "/" + name : path + "/" + name;
}

std::string Refusal(const std::string& path, const std::string& name) {
    // The API and HDF5 take names as C strings: the rest would be lost.
    if (name.find('\0') != std::string::npos) {
        return "the name " + name.substr(0, name.find('\0')) + "... holds a NUL character, which no name in a NeXus file can hold.";
    }
    if (name.size() > kMaxName) {
        return "the name " + name + " has " + std::to_string(name.size()) + " characters; a NeXus file holds names of at most " +
               std::to_string(kMaxName) + ".";
    }
    const std::string full = Join(path, name);
    if (full.size() > kMaxPath) {
        return "the path " + full + " has " + std::to_string(full.size()) +
               " characters; a NeXus file holds paths of at most " + std::to_string(kMaxPath) + ".";
    }
    return std::string();
}

std::string CurrentGroup(NXhandle handle) {
    if (handle == NULL) return std::string();
    // The API's own path is cheap (0.3 us) but keeps 63 characters of each
    // name and ends with the open data set; it is exact when no name reaches
    // 63 characters. Otherwise the group's path as the API keeps it (in 1 KiB,
    // without the leading slash; "root" of class "NXroot" at the top), which
    // costs as much as reading a small data set. NXgetgroupID would read a
    // name that is not there after a data set failed to open.
    char name[kPathBuffer];
    std::memset(name, 0, sizeof(name));
    if (NXgetpath(handle, name, static_cast<int>(kPathBuffer) - 1) == NX_OK) {
        std::string path = name;
        NXlink link;
        if (NXgetdataID(handle, &link) == NX_OK) {
            const size_t slash = path.find_last_of('/');
            path = slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        bool exact = true;
        for (size_t start = 0; exact && start < path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            exact = end - start < NX_MAXNAMELEN - 1;
            start = end + 1;
        }
        if (exact) return path.empty() ? std::string("/") : (path[0] == '/' ? path : "/" + path);
    }
    char cls[kPathBuffer];
    std::memset(name, 0, sizeof(name));
    std::memset(cls, 0, sizeof(cls));
    int items = 0;
    if (NXgetgroupinfo(handle, &items, name, cls) != NX_OK) return std::string();
    const std::string path = name;
    if (path.empty() || (path == "root" && std::string(cls) == "NXroot")) return "/";
    return path[0] == '/' ? path : "/" + path;
}

namespace {

herr_t Collect(hid_t, const char* name, const H5L_info_t*, void* out) {
    try {
        static_cast<std::vector<std::string>*>(out)->push_back(name);
    } catch (...) {
        return -1;  // no exception may cross HDF5
    }
    return 0;
}

herr_t Longest(hid_t, const char* name, const H5L_info_t*, void* out) {
    size_t& most = *static_cast<size_t*>(out);
    const size_t n = std::strlen(name);
    if (n > most) most = n;
    return 0;
}

template <typename T>
void Walk(hid_t file, const std::string& path, H5L_iterate_t step, T& out) {
    if (file < 0 || path.empty()) return;
    QuietHdf5 quiet;
    hid_t group = H5Gopen2(file, path.c_str(), H5P_DEFAULT);
    if (group < 0) return;
    hsize_t at = 0;
    H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &at, step, &out);
    H5Gclose(group);
}

}  // namespace

std::vector<std::string> Items(hid_t file, const std::string& path) {
    std::vector<std::string> names;
    Walk(file, path, Collect, names);
    return names;
}

size_t LongestItem(hid_t file, const std::string& path) {
    size_t most = 0;
    Walk(file, path, Longest, most);
    return most;
}

}  // namespace NeXusNames
