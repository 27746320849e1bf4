/*
 * Opens a NeXus file through the NeXus API and turns its groups, data sets and attributes into C++
 * values, telling of failures by message, status or exception. A named read of a data set goes
 * through _OpenFitting, which opens it and checks its shape; the read then fills a temporary,
 * hands it over on success and closes the data set. _current is shared by several queries and
 * holds what the latest one left there: an item count, an entry type or a rank. _wrapped tells
 * whether the destructor closes the handle.
 */
#include "core/ReadNeXusFile.hh"

#include "core/NeXusHandleRegistry.hh"
#include "core/NeXusNames.hh"
#include "core/QuietHdf5.hh"

#include <hdf5.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

namespace {

// Bytes per element of a NeXus type; 0 for a type the reader does not know.
int TypeWidth(int type) {
    switch (type) {
        case NX_CHAR:
        case NX_INT8:
        case NX_UINT8:
            return 1;
        case NX_INT16:
        case NX_UINT16:
            return 2;
        case NX_INT32:
        case NX_UINT32:
        case NX_FLOAT32:
            return 4;
        case NX_INT64:
        case NX_UINT64:
        case NX_FLOAT64:
            return 8;
        default:
            return 0;
    }
}

// The NeXus API keeps some 37 kB for good on every open that fails; a missing
// file, the common case, is caught before it is asked (unless the API would
// look for it along its search path).
// The same holds for a file that is there but is no HDF5 file.
bool Findable(const std::string& FileName) {
    const char* searchPath = std::getenv("NX_LOAD_PATH");
    // A missing file still counts as findable when NX_LOAD_PATH is set and not empty, because
    // NXopen may then find it elsewhere.
    if (access(FileName.c_str(), F_OK) != 0) return searchPath != NULL && searchPath[0] != '\0';
    H5E_auto2_t func = NULL;
    void* data = NULL;
    H5Eget_auto2(H5E_DEFAULT, &func, &data);
    H5Eset_auto2(H5E_DEFAULT, NULL, NULL);
    const htri_t hdf5 = H5Fis_hdf5(FileName.c_str());
    H5Eset_auto2(H5E_DEFAULT, func, data);
    // H5Fis_hdf5 gives 0 for another format and a negative value on failure; both count as not
    // findable.
    return hdf5 > 0;
}

// Name buffers of the entry walk. The API copies a listed name into them
// whatever its length, so a group with a longer one is not walked.
const size_t kNameBuffer = 256;
// The API hands back the current group's path, which it keeps in 1 KiB, as the
// group's name.
const size_t kPathBuffer = 4096;
// What the caller's buffers of GetNextEntry2 hold at the least.
const size_t kCallerBuffer = 128;

}  // namespace

// The members are set before OpenNeXusFile runs, since it looks at _wrapped and hands the old
// handle, here NULL, to Close.
ReadNeXusFile::ReadNeXusFile(const std::string& FileName)
    : _wrapped(0), _handle(NULL), _current(0), _longest(0) {
    OpenNeXusFile(FileName);
}

ReadNeXusFile::ReadNeXusFile(NXhandle w_handle) : _wrapped(1), _handle(w_handle), _current(0), _longest(0) {
    NeXusHandleRegistry::Adopt(_handle);
}

ReadNeXusFile::~ReadNeXusFile() {
    if (_wrapped == 0) NeXusHandleRegistry::Close(&_handle);
}

// Can be called again on the same object. A handle taken from elsewhere is dropped without being
// closed, and once an open succeeds the object owns the new one. After a failed open _handle is
// NULL.
void ReadNeXusFile::OpenNeXusFile(const std::string& FileName) {
    // A file this object opened before would otherwise stay open for good.
    if (_wrapped == 0) NeXusHandleRegistry::Close(&_handle);
    // The cache is keyed by group path alone, and the next file may have a group of the same path
    // with longer names.
    _measured.clear();
    NXhandle h = NULL;
    if (!Findable(FileName)) {
        std::string text = "failed to open " + FileName + " for reading";
        NXReportError(&text[0]);
    } else if (NXopen(FileName.c_str(), NXACC_READ, &h) != NX_OK) {
        h = NULL;
    }
    _handle = h;
    if (h == NULL) return;
    _wrapped = 0;
    NeXusHandleRegistry::Adopt(h);
}

// Closes the handle whoever opened it, unlike the destructor, which leaves a wrapped one open.
void ReadNeXusFile::CloseNeXusFile() {
    NeXusHandleRegistry::Close(&_handle);
    _measured.clear();
}

bool ReadNeXusFile::_Live() const {
    return !NeXusHandleRegistry::IsGone(_handle);
}

// The handle is tested first, because the current group can be asked only of a live one. An empty
// refusal text means the name is accepted.
bool ReadNeXusFile::_Openable(const std::string& Name) {
    return _Live() && NeXusNames::Refusal(NeXusNames::CurrentGroup(_handle), Name).empty();
}

std::string ReadNeXusFile::_Where(const std::string& Name) {
    if (!_Live()) return Name;
    const std::string group = NeXusNames::CurrentGroup(_handle);
    return Name.empty() ? group : NeXusNames::Join(group, Name);
}

NXstatus ReadNeXusFile::OpenGroup(const std::string& GroupName, const std::string& GroupClass) {
    // A dead handle or a refused name does not reach the API and comes out as NX_ERROR, so it
    // takes the same path as a failed open.
    NXstatus st = _Openable(GroupName) ? NXopengroup(_handle, GroupName.c_str(), GroupClass.c_str()) : NX_ERROR;
    if (st != NX_OK) {
        std::cout << "OpenGroup fails. name=" << GroupName << " NXstatus = " << st << std::endl;
        _Damaged("the group " + _Where(GroupName) + " cannot be opened");
    }
    return st;
}

void ReadNeXusFile::CloseGroup() {
    if (_Live()) NXclosegroup(_handle);
}

NXstatus ReadNeXusFile::OpenData(const std::string& DataSetName) {
    NXstatus st = _Openable(DataSetName) ? NXopendata(_handle, DataSetName.c_str()) : NX_ERROR;
    if (st != NX_OK) {
        std::cout << "OpenData fails. name=" << DataSetName << " NXstatus = " << st << std::endl;
        _Damaged("the data set " + _Where(DataSetName) + " cannot be opened");
    }
    return st;
}

void ReadNeXusFile::CloseData() {
    if (_Live()) NXclosedata(_handle);
}

// Returns the name and class of the current group and leaves its item count in _current, 0 on
// failure; the string list form of ReadData calls it for that count alone.
std::vector<std::string> ReadNeXusFile::GetGroupInfo() {
    char name[kPathBuffer];
    char cls[kPathBuffer];
    std::memset(name, 0, sizeof(name));
    std::memset(cls, 0, sizeof(cls));
    int items = 0;
    if (_Live() && NXgetgroupinfo(_handle, &items, name, cls) != NX_OK) items = 0;
    _current = items;
    std::vector<std::string> out;
    out.push_back(name);
    out.push_back(cls);
    return out;
}

// Returns name and class of the next entry and leaves its type in _current. The end of the group
// and a refused walk both give two empty strings.
std::vector<std::string> ReadNeXusFile::GetNextEntry() {
    char name[kNameBuffer];
    char cls[kNameBuffer];
    std::memset(name, 0, sizeof(name));
    std::memset(cls, 0, sizeof(cls));
    int type = 0;
    NXstatus st = _Walkable(kNameBuffer, "GetNextEntry") ? NXgetnextentry(_handle, name, cls, &type) : NX_ERROR;
    _current = type;
    std::vector<std::string> out(2);
    // Past the last entry the API leaves the last name in place.
    if (st == NX_OK) {
        out[0] = name;
        out[1] = cls;
    }
    return out;
}

bool ReadNeXusFile::_Walkable(size_t buffer, const char* caller) {
    if (!_Live()) return false;
    const std::string group = NeXusNames::CurrentGroup(_handle);
    // A file this object opened is read-only: a group it has measured stays
    // as it was.
    if (_wrapped != 0 || group != _measured) {
        _longest = NeXusNames::LongestItem(NeXusHandleRegistry::Hdf5FileOf(_handle), group);
        _measured = _wrapped != 0 ? std::string() : group;
    }
    // Strictly less, to leave room for the closing NUL: with a buffer of 128, a name of 127
    // characters passes and one of 128 does not.
    if (_longest < buffer) return true;
    std::cout << "ReadNeXusFile::" << caller << "(): the group " << group << " holds a name of " << _longest
              << " characters, longer than the " << buffer - 1 << " this walk takes; its entries are not listed."
              << std::endl;
    return false;
}

// Name and nxclass must each have room for kCallerBuffer bytes. On a refusal both are emptied, so
// a caller that ignores the status does not read stale text; *type is left alone.
NXstatus ReadNeXusFile::GetNextEntry2(char* Name, char* nxclass, int* type) {
    if (!_Walkable(kCallerBuffer, "GetNextEntry2")) {
        if (Name != NULL) Name[0] = '\0';
        if (nxclass != NULL) nxclass[0] = '\0';
        return NX_ERROR;
    }
    return NXgetnextentry(_handle, Name, nxclass, type);
}

// Shortens GetInfo2d to the first dimension and the type: a data set of 3 by 5 gives {3, 5, type}
// there and {3, type} here. Without dimensions the first item is 0.
std::vector<Int4> ReadNeXusFile::GetInfo() {
    std::vector<Int4> all = GetInfo2d();
    std::vector<Int4> out(2, 0);
    out[1] = all.back();
    if (all.size() > 1) out[0] = all[0];
    return out;
}

std::vector<Int4> ReadNeXusFile::GetInfo2d() {
    int rank = 0;
    int dims[NX_MAXRANK];
    std::memset(dims, 0, sizeof(dims));
    int type = 0;
    // Without an open data set the API answers success with a meaningless rank.
    if (!_Live() || NXgetinfo(_handle, &rank, dims, &type) != NX_OK || rank < 0 || rank > NX_MAXRANK) rank = 0;
    _current = rank;
    // The type always goes last, behind rank dimensions, so the result is never empty and GetInfo
    // may call back() on it.
    std::vector<Int4> out(dims, dims + rank);
    out.push_back(type);
    return out;
}

// On true the data set is left open and the caller must close it; on false nothing stays open. A
// wantRank of 0 asks for a single value, and width is the destination's element size in bytes.
bool ReadNeXusFile::_OpenFitting(const std::string& Name, int wantRank, int width, std::vector<int64_t>& dims) {
    if (OpenData(Name) != NX_OK) return false;
    int rank = 0;
    int type = 0;
    int64_t d[NX_MAXRANK];
    std::memset(d, 0, sizeof(d));
    if (NXgetinfo64(_handle, &rank, d, &type) != NX_OK || rank < 0 || rank > NX_MAXRANK) rank = 0;
    _current = rank;
    bool fits = rank >= 1 && TypeWidth(type) == width;
    // A single value may be stored with any rank from 1 up as long as the extents multiply to 1:
    // {1} and {1, 1} fit, {2} does not.
    if (fits && wantRank == 0) {
        int64_t count = 1;
        for (int r = 0; r < rank; ++r) count *= d[r];
        fits = count == 1;
    } else if (fits) {
        fits = rank == wantRank;
    }
    // The callers cast the extents to size_t, where a negative one would become a huge size.
    for (int r = 0; fits && r < rank; ++r) fits = d[r] >= 0;
    if (!fits) {
        std::cout << "ReadNeXusFile::ReadData(): " << Name << " (rank " << rank << ", NeXus type " << type
                  << ") does not fit the destination." << std::endl;
        NXclosedata(_handle);
        _Damaged("the data set " + _Where(Name) + " is not of the kind the layout stores there");
        return false;
    }
    dims.assign(d, d + rank);
    return true;
}

template <typename T>
void ReadNeXusFile::_ReadScalar(const std::string& Name, T& value) {
    std::vector<int64_t> dims;
    if (!_OpenFitting(Name, 0, static_cast<int>(sizeof(T)), dims)) return;
    T v;
    // Read into a local first, so a failed read leaves the caller's value as it was.
    if (NXgetdata(_handle, &v) == NX_OK) value = v;
    NXclosedata(_handle);
}

template <typename T>
void ReadNeXusFile::_ReadVector(const std::string& Name, std::vector<T>& value) {
    std::vector<int64_t> dims;
    if (!_OpenFitting(Name, 1, static_cast<int>(sizeof(T)), dims)) return;
    // The size comes from the file, so the allocation may throw; catching it here lets the close
    // below still run.
    try {
        std::vector<T> v(static_cast<size_t>(dims[0]));
        // An extent of 0 needs no read and leaves value empty. Otherwise the swap replaces the old
        // contents only after a good read.
        if (v.empty() || NXgetdata(_handle, v.data()) == NX_OK) value.swap(v);
    } catch (const std::exception&) {
        std::cout << "ReadNeXusFile::ReadData(): " << Name << " is too large to read." << std::endl;
    }
    NXclosedata(_handle);
}

void ReadNeXusFile::ReadData(const std::string& Name, UInt4& value) { _ReadScalar(Name, value); }

void ReadNeXusFile::ReadData(const std::string& Name, Int4& value) { _ReadScalar(Name, value); }

void ReadNeXusFile::ReadData(const std::string& Name, Double& value) { _ReadScalar(Name, value); }

// Flags are stored as a four-byte integer, and just 1 reads as true: a stored 0 or 2 gives false.
void ReadNeXusFile::ReadData(const std::string& Name, bool& value) {
    Int4 v = 0;
    std::vector<int64_t> dims;
    if (!_OpenFitting(Name, 0, static_cast<int>(sizeof(Int4)), dims)) return;
    if (NXgetdata(_handle, &v) == NX_OK) value = (v == 1);
    NXclosedata(_handle);
}

void ReadNeXusFile::ReadData(const std::string& Name, std::string& value) {
    std::vector<int64_t> dims;
    if (!_OpenFitting(Name, 1, 1, dims)) return;
    try {
        // The API strips white space from both ends and ends the text with no NUL.
        std::vector<char> text(static_cast<size_t>(dims[0]) + 1, '\0');
        // The assignment stops at the first NUL. The buffer is zeroed and one longer than the
        // extent, so even a text that fills the data set is ended.
        if (NXgetdata(_handle, text.data()) == NX_OK) value = text.data();
    } catch (const std::exception&) {
        std::cout << "ReadNeXusFile::ReadData(): " << Name << " is too large to read." << std::endl;
    }
    NXclosedata(_handle);
}

void ReadNeXusFile::ReadData(const std::string& Name, std::vector<UInt4>& value) { _ReadVector(Name, value); }

void ReadNeXusFile::ReadData(const std::string& Name, std::vector<Int4>& value) { _ReadVector(Name, value); }

void ReadNeXusFile::ReadData(const std::string& Name, std::vector<Double>& value) { _ReadVector(Name, value); }

// The list is a group of class NXdata whose items are named by index: with 3 items, "0", "1" and
// "2" are read in turn. An item that cannot be read leaves its string unchanged.
void ReadNeXusFile::ReadData(const std::string& Name, std::vector<std::string>& value) {
    if (OpenGroup(Name, "NXdata") != NX_OK) return;
    GetGroupInfo();
    // Copied before the loop, because each ReadData below overwrites _current with a rank.
    Int4 n = _current < 0 ? 0 : _current;
    value.resize(static_cast<size_t>(n));
    for (Int4 i = 0; i < n; ++i) ReadData(std::to_string(i), value[static_cast<size_t>(i)]);
    NXclosegroup(_handle);
}

// Adds the rows behind those value already holds, so pass an empty vector to get this data set
// alone.
void ReadNeXusFile::ReadData(const std::string& Name, std::vector<std::vector<Double> >& value) {
    std::vector<int64_t> dims;
    if (!_OpenFitting(Name, 2, static_cast<int>(sizeof(Double)), dims)) return;
    size_t rows = static_cast<size_t>(dims[0]);
    size_t cols = static_cast<size_t>(dims[1]);
    try {
        std::vector<Double> block(rows * cols);
        if (block.empty() || NXgetdata(_handle, block.data()) == NX_OK) {
            value.reserve(value.size() + rows);
            for (size_t r = 0; r < rows; ++r) {
                // The block is stored row by row: with 2 rows of 3 columns, row 1 takes items 3 to
                // 5.
                value.push_back(std::vector<Double>(block.begin() + r * cols, block.begin() + (r + 1) * cols));
            }
        }
    } catch (const std::exception&) {
        std::cout << "ReadNeXusFile::ReadData(): " << Name << " is too large to read." << std::endl;
    }
    NXclosedata(_handle);
}

// The forms that return a value start from zero or empty and give that back when the read fails,
// so a failure looks the same as a stored zero.
UInt4 ReadNeXusFile::ReadDataUInt4(const std::string& Name) {
    UInt4 v = 0;
    ReadData(Name, v);
    return v;
}

Int4 ReadNeXusFile::ReadDataInt4(const std::string& Name) {
    Int4 v = 0;
    ReadData(Name, v);
    return v;
}

Double ReadNeXusFile::ReadDataDouble(const std::string& Name) {
    Double v = 0.0;
    ReadData(Name, v);
    return v;
}

std::string ReadNeXusFile::ReadDataString(const std::string& Name) {
    std::string v;
    ReadData(Name, v);
    return v;
}

std::vector<UInt4> ReadNeXusFile::ReadUInt4Vector(const std::string& Name) {
    std::vector<UInt4> v;
    ReadData(Name, v);
    return v;
}

std::vector<Int4> ReadNeXusFile::ReadInt4Vector(const std::string& Name) {
    std::vector<Int4> v;
    ReadData(Name, v);
    return v;
}

std::vector<Double> ReadNeXusFile::ReadDoubleVector(const std::string& Name) {
    std::vector<Double> v;
    ReadData(Name, v);
    return v;
}

// An item that fails comes back as an empty string in its place, so the indices of the others
// still hold.
std::vector<std::string> ReadNeXusFile::ReadStringVector(const std::string& Name) {
    std::vector<std::string> v;
    ReadData(Name, v);
    return v;
}

// The attribute is read through HDF5 on the path the NeXus API reports for
// the open item. The API's own attribute scan keeps one attribute identifier
// open per item until the file closes, and every later attribute look-up of
// HDF5 walks all open ones: reading a matrix of spectra went quadratic.
template <typename T>
T ReadNeXusFile::GetAttribute2(const std::string& name) {
    // Every failure here is thrown as an Int4, so a caller has to catch that type and not
    // std::exception.
    if (!_Live()) throw Int4(-1);
    NXlink link;
    std::memset(&link, 0, sizeof(link));
    std::string path = "/";
    // An open data set is asked for before the group around it; with neither, the attribute is
    // looked up on the root.
    if (NXgetdataID(_handle, &link) == NX_OK || NXgetgroupID(_handle, &link) == NX_OK) path = link.targetPath;
    QuietHdf5 quiet;
    hid_t file = NeXusHandleRegistry::Hdf5FileOf(_handle);
    if (file < 0 || H5Aexists_by_name(file, path.c_str(), name.c_str(), H5P_DEFAULT) <= 0) throw Int4(-1);
    hid_t attr = H5Aopen_by_name(file, path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attr < 0) throw Int4(-1);
    hid_t type = H5Aget_type(attr);
    hid_t space = H5Aget_space(attr);
    // Anything but one integer of T's width would overrun the result.
    bool fits = type >= 0 && space >= 0 && H5Tget_class(type) == H5T_INTEGER && H5Tget_size(type) == sizeof(T) &&
                H5Sget_simple_extent_npoints(space) == 1;
    T value = T();
    // The native type has the host's byte order, so HDF5 swaps the bytes of a value stored in the
    // other order.
    hid_t memType = fits ? H5Tget_native_type(type, H5T_DIR_ASCEND) : -1;
    if (fits) fits = memType >= 0 && H5Aread(attr, memType, &value) >= 0;
    if (memType >= 0) H5Tclose(memType);
    if (space >= 0) H5Sclose(space);
    if (type >= 0) H5Tclose(type);
    H5Aclose(attr);
    // Thrown only after the identifiers above are closed, since one left open would keep the file
    // from closing fully.
    if (!fits) throw Int4(-1);
    return value;
}

template <typename T>
UInt4 ReadNeXusFile::GetAttribute3(void* handle, std::string name, T* value, int length, int type) {
    // Works on the handle passed in, which need not be this object's own. length and type are
    // copies, so what the API writes back to them does not reach the caller.
    if (NeXusHandleRegistry::IsGone(handle)) return static_cast<UInt4>(NX_ERROR);
    return static_cast<UInt4>(NXgetattr(handle, name.c_str(), value, &length, &type));
}

// The template bodies are visible in this source alone, so using another type elsewhere needs its
// own instantiation here to link.
template UInt4 ReadNeXusFile::GetAttribute2<UInt4>(const std::string& name);
template UInt4 ReadNeXusFile::GetAttribute3<UInt4>(void* handle, std::string name, UInt4* value, int length, int type);
