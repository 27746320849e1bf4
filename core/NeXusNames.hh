// Names and paths that the NeXus API can take without overrunning buffers of
// its own, and the listing of a group's items through HDF5, which copies names
// of any length. The API builds a group's path in 1 KiB, writes the name of a
// data set it cannot open into a 256-byte message, and copies every item name
// it lists into the caller's buffer whatever its length: a longer name ends
// the process. The writer refuses such names, so that every file the suite
// writes it can read, and the reader never hands one to the API.
#ifndef KOLTA_NEXUSNAMES_HH
#define KOLTA_NEXUSNAMES_HH

#include <hdf5.h>
#include <napi.h>

#include <cstddef>
#include <string>
#include <vector>

namespace NeXusNames {

// Characters of a group or data set name.
const size_t kMaxName = 200;
// Characters of the full path of a group or data set in the file.
const size_t kMaxPath = 1000;

// path joined with name by one slash ("/" is the top).
std::string Join(const std::string& path, const std::string& name);
// Empty when name may stand below the group at path; otherwise why not, in
// words that name the limit.
std::string Refusal(const std::string& path, const std::string& name);
// The HDF5 path of the API's current group: "/" at the top, the group of the
// open data set when one is open, empty when the handle leads to no file.
std::string CurrentGroup(NXhandle handle);
// The names of the items of the group at path, in byte order as the API
// lists them; empty when there is no such group.
std::vector<std::string> Items(hid_t file, const std::string& path);
// The length of the longest item name of that group; 0 when it has none.
size_t LongestItem(hid_t file, const std::string& path);

}  // namespace NeXusNames

#endif
