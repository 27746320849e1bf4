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
    // The group's own path as the API keeps it (in 1 KiB), without the leading
    // slash; "root" with class "NXroot" at the top. The API's other ways to a
    // path cut each name at 63 characters (NXgetpath) or, after a data set
    // failed to open, read a name that is not there (NXgetgroupID).
    std::vector<char> name(kPathBuffer, '\0'), cls(kPathBuffer, '\0');
    int items = 0;
    if (NXgetgroupinfo(handle, &items, name.data(), cls.data()) != NX_OK) return std::string();
    const std::string path = name.data();
    if (path.empty() || (path == "root" && std::string(cls.data()) == "NXroot")) return "/";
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
