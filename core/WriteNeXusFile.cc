#include "core/WriteNeXusFile.hh"

#include "core/HeaderBase.hh"
#include "core/NeXusHandleRegistry.hh"
#include "core/NeXusNames.hh"

#include <hdf5.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <new>
#include <vector>

namespace {

const char* const kZeroSize = "ERROR : The size of data should not be zero.";
const char* const kVectorStringPrefix = "KoltaLib=VectorString=";
// Deflate gains nothing on fewer bytes than this; such data sets are stored
// without the filter, also where the writer compresses.
const size_t kFilterFrom = 1024;
// A data set of fewer bytes keeps its values in its object header.
const size_t kCompactBelow = 1024;
// The deflate level of the NeXus API's compression.
const unsigned kDeflateLevel = 6;

hid_t MemoryType(int type) {
    switch (type) {
        case NX_UINT32: return H5T_NATIVE_UINT;
        case NX_INT32: return H5T_NATIVE_INT;
        case NX_FLOAT64: return H5T_NATIVE_DOUBLE;
        default: return -1;
    }
}

// A fixed-length text as the NeXus API types it: ended by a zero, ASCII.
hid_t TextType(size_t size) {
    hid_t t = H5Tcopy(H5T_C_S1);
    if (t >= 0 && (H5Tset_size(t, size) < 0 || H5Tset_strpad(t, H5T_STR_NULLTERM) < 0)) {
        H5Tclose(t);
        return -1;
    }
    return t;
}

// The NeXus API opens every group and data set anew from its path, so a file
// of many small items walks far more metadata than the default cache of HDF5
// (2 MB to begin with) holds, and evicting and re-reading it made writing a
// matrix of 10^4 spectra several times slower per spectrum than a tenth of it.
void EnlargeMetadataCache(NXhandle h) {
    hid_t file = NeXusHandleRegistry::Hdf5FileOf(h);
    if (file < 0) return;
    H5AC_cache_config_t config;
    config.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    if (H5Fget_mdc_config(file, &config) < 0) return;
    config.set_initial_size = 1;
    config.initial_size = 32 * 1024 * 1024;
    config.max_size = 128 * 1024 * 1024;
    config.min_size = 4 * 1024 * 1024;
    H5Fset_mdc_config(file, &config);
}

// The NeXus API keeps some 37 kB for good on every open that fails; a missing
// folder, the common case, is caught before it is asked.
bool FolderExists(const std::string& FileName) {
    size_t slash = FileName.find_last_of('/');
    if (slash == std::string::npos) return true;
    std::string folder = slash == 0 ? "/" : FileName.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// HDF5 will not truncate a file it holds open.
bool HeldOpen(const std::string& FileName) {
    struct stat target;
    if (stat(FileName.c_str(), &target) != 0) return false;
    ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
    if (count <= 0) return false;
    std::vector<hid_t> ids(static_cast<size_t>(count));
    count = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, ids.size(), ids.data());
    for (ssize_t i = 0; i < count; ++i) {
        const ssize_t length = H5Fget_name(ids[static_cast<size_t>(i)], NULL, 0);
        if (length <= 0) continue;
        std::string name(static_cast<size_t>(length) + 1, '\0');
        H5Fget_name(ids[static_cast<size_t>(i)], &name[0], name.size());
        struct stat held;
        if (stat(name.c_str(), &held) == 0 && held.st_dev == target.st_dev && held.st_ino == target.st_ino) return true;
    }
    return false;
}

// The NeXus API writes the name of a file it fails to create into a buffer of
// 512 bytes, which a longer name overruns: what would make it fail is caught
// before it is asked.
bool Creatable(const std::string& FileName) {
    if (FileName.empty() || !FolderExists(FileName) || HeldOpen(FileName)) return false;
    const int fd = open(FileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

WriteNeXusFile::WriteNeXusFile(const std::string& FileName, const std::string& UserName, UInt4 CompMode)
    : _compression(CompMode != 0 ? NX_COMP_LZW : NX_COMP_NONE),
      _wrapped(0),
      _compactSet(-1),
      _contiguousSet(-1),
      _groupCreation(-1),
      _handle(NULL),
      _good(true) {
    std::memset(&_link, 0, sizeof(_link));
    CreateNeXusFile(FileName, UserName);
}

WriteNeXusFile::WriteNeXusFile(NXhandle r_handle, UInt4 CompMode)
    : _compression(CompMode != 0 ? NX_COMP_LZW : NX_COMP_NONE),
      _wrapped(1),
      _compactSet(-1),
      _contiguousSet(-1),
      _groupCreation(-1),
      _handle(r_handle),
      _good(r_handle != NULL) {
    std::memset(&_link, 0, sizeof(_link));
    NeXusHandleRegistry::Adopt(_handle);
}

WriteNeXusFile::~WriteNeXusFile() {
    if (_wrapped == 0) NeXusHandleRegistry::Close(&_handle);
    const hid_t lists[3] = {_compactSet, _contiguousSet, _groupCreation};
    for (hid_t p : lists) {
        if (p >= 0) H5Pclose(p);
    }
}

void WriteNeXusFile::CloseNeXusFile() {
    // Closing flushes what HDF5 still holds; a failure there loses data too.
    if (NeXusHandleRegistry::Close(&_handle) != NX_OK) _good = false;
}

void WriteNeXusFile::CreateNeXusFile(const std::string& FileName, const std::string& UserName) {
    // A file this object opened before would otherwise stay open for good.
    if (_wrapped == 0) NeXusHandleRegistry::Close(&_handle);
    NXhandle h = NULL;
    if (!Creatable(FileName)) {
        std::string text = "ERROR: cannot open file: " + FileName;
        NXReportError(&text[0]);
    } else if (NXopen(FileName.c_str(), NXACC_CREATE5, &h) != NX_OK) {
        h = NULL;
    }
    _handle = h;
    _good = h != NULL;
    if (h == NULL) return;
    // The object opened this file itself, so its destructor closes it.
    _wrapped = 0;
    NeXusHandleRegistry::Adopt(h);
    EnlargeMetadataCache(h);
    // The compact forms of groups, object headers and single-chunk data sets
    // need readers of HDF5 1.10 or later.
    hid_t file = NeXusHandleRegistry::Hdf5FileOf(h);
    if (file >= 0) H5Fset_libver_bounds(file, H5F_LIBVER_V110, H5F_LIBVER_V110);
    if (NXputattr(h, "user_name", UserName.c_str(), static_cast<int>(UserName.size()), NX_CHAR) != NX_OK) _good = false;
}

bool WriteNeXusFile::_Live() const {
    return !NeXusHandleRegistry::IsGone(_handle);
}

void WriteNeXusFile::_MakeProperties() {
    if (_compactSet >= 0) return;
    // No modification times: they would make two writes of the same data
    // differ, and cost 20 bytes an item. No room kept for attributes that
    // data sets rarely get (a header grows when one comes).
    _compactSet = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_layout(_compactSet, H5D_COMPACT);
    H5Pset_obj_track_times(_compactSet, false);
    H5Pset_dset_no_attrs_hint(_compactSet, true);
    _contiguousSet = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_obj_track_times(_contiguousSet, false);
    H5Pset_dset_no_attrs_hint(_contiguousSet, true);
    // A header group holds its keymap and one item per key: up to 32 links
    // stay in the group's object header instead of a heap and two indexes.
    _groupCreation = H5Pcreate(H5P_GROUP_CREATE);
    H5Pset_obj_track_times(_groupCreation, false);
    H5Pset_link_phase_change(_groupCreation, 32, 24);
}

bool WriteNeXusFile::_Begin() {
    if (!_groups.empty()) return true;
    if (!_Live()) return false;
    hid_t file = NeXusHandleRegistry::Hdf5FileOf(_handle);
    const std::string where = NeXusNames::CurrentGroup(_handle);
    if (file < 0 || where.empty()) return false;
    hid_t id = H5Gopen2(file, where.c_str(), H5P_DEFAULT);
    if (id < 0) return false;
    _MakeProperties();
    _groups.push_back(_Group{id, where});
    return true;
}

void WriteNeXusFile::_End() {
    if (_groups.size() == 1) {
        H5Gclose(_groups.back().id);
        _groups.pop_back();
    }
}

std::string WriteNeXusFile::_PathOf(const std::string& Name) const { return NeXusNames::Join(_groups.back().path, Name); }

bool WriteNeXusFile::_KeysKeepTheirEnds(const std::vector<std::string>& keys) {
    static const char* const white = " \t\n\v\f\r";
    for (const std::string& key : keys) {
        if (key.empty() || (std::strchr(white, key.front()) == NULL && std::strchr(white, key.back()) == NULL)) {
            continue;
        }
        std::cout << "WriteNeXusFile::WriteData(): the key \"" << key
                  << "\" would not be read back: a NeXus text loses white space at either end." << std::endl;
        _good = false;
        return false;
    }
    return true;
}

bool WriteNeXusFile::_Fits(const std::string& Name) {
    const std::string refusal = NeXusNames::Refusal(_groups.back().path, Name);
    if (refusal.empty()) return true;
    std::cout << "WriteNeXusFile::WriteData(): " << refusal << std::endl;
    _good = false;
    return false;
}

bool WriteNeXusFile::_OpenGroup(const std::string& Name, const std::string& Class) {
    // The API makes no group of an empty name but "opens" the current one.
    if (Name.empty() || !_Begin()) {
        _good = false;
        return false;
    }
    if (!_Fits(Name)) {
        _End();
        return false;
    }
    const hid_t parent = _Here();
    hid_t g = -1;
    if (H5Lexists(parent, Name.c_str(), H5P_DEFAULT) > 0) {
        // An existing group is opened when it is of the class asked for.
        g = H5Gopen2(parent, Name.c_str(), H5P_DEFAULT);
        bool same = false;
        if (g >= 0 && H5Aexists(g, "NX_class") > 0) {
            hid_t a = H5Aopen(g, "NX_class", H5P_DEFAULT);
            hid_t t = a >= 0 ? H5Aget_type(a) : -1;
            if (t >= 0 && H5Tget_class(t) == H5T_STRING && !H5Tis_variable_str(t)) {
                std::string stored(H5Tget_size(t), '\0');
                if (H5Aread(a, t, &stored[0]) >= 0) same = std::string(stored.c_str()) == Class;
            }
            if (t >= 0) H5Tclose(t);
            if (a >= 0) H5Aclose(a);
        }
        if (!same && g >= 0) {
            H5Gclose(g);
            g = -1;
        }
    } else {
        g = H5Gcreate2(parent, Name.c_str(), H5P_DEFAULT, _groupCreation, H5P_DEFAULT);
        hid_t t = g >= 0 ? TextType(Class.size()) : -1;
        if (t < 0 || !_PutAttribute(g, "NX_class", t, 0, 1, Class.c_str())) {
            if (g >= 0) H5Gclose(g);
            g = -1;
        }
        if (t >= 0) H5Tclose(t);
    }
    if (g < 0) {
        std::string text = "ERROR: cannot open group " + Name + " of class " + Class;
        NXReportError(&text[0]);
        _good = false;
        _End();
        return false;
    }
    _groups.push_back(_Group{g, _PathOf(Name)});
    return true;
}

void WriteNeXusFile::_CloseGroupWithLink() {
    if (_groups.size() < 2) return;
    std::memset(&_link, 0, sizeof(_link));
    std::strncpy(_link.targetPath, _groups.back().path.c_str(), sizeof(_link.targetPath) - 1);
    _link.linkType = 0;
    if (H5Gclose(_groups.back().id) < 0) _good = false;
    _groups.pop_back();
    _End();
}

bool WriteNeXusFile::_PutAttribute(hid_t target, const std::string& Name, hid_t type, int rank, hsize_t n,
                                   const void* value) {
    hid_t space = rank == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &n, NULL);
    if (space < 0) return false;
    if (H5Aexists(target, Name.c_str()) > 0) H5Adelete(target, Name.c_str());
    hid_t a = H5Acreate2(target, Name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
    bool ok = a >= 0 && H5Awrite(a, type, value) >= 0;
    if (a >= 0 && H5Aclose(a) < 0) ok = false;
    H5Sclose(space);
    return ok;
}

void WriteNeXusFile::MakeOpenGroup(const std::string& Name, const std::string& Class) {
    if (!_Live()) return;
    const std::string refusal = NeXusNames::Refusal(NeXusNames::CurrentGroup(_handle), Name);
    if (!refusal.empty()) {
        std::cout << "WriteNeXusFile::MakeOpenGroup(): " << refusal << std::endl;
        _good = false;
        return;
    }
    NXmakegroup(_handle, Name.c_str(), Class.c_str());
    NXopengroup(_handle, Name.c_str(), Class.c_str());
}

void WriteNeXusFile::CloseGroup() {
    if (_Live() && NXclosegroup(_handle) != NX_OK) _good = false;
}

void WriteNeXusFile::CloseData() {
    if (_Live()) NXclosedata(_handle);
}

void WriteNeXusFile::MakeLink(NXlink Link) {
    if (_Live()) NXmakelink(_handle, &Link);
}

void WriteNeXusFile::_WriteSet(const std::string& Name, int type, int rank, const UInt8* dims, const void* data,
                               bool compressible, const Double* const* rows) {
    if (!_Begin()) {
        _good = false;
        return;
    }
    // The NeXus API keeps the file's top level for groups.
    if (_groups.size() == 1 && _groups.back().path == "/") {
        std::string text = "ERROR: no group open for makedata on " + Name;
        NXReportError(&text[0]);
        _good = false;
        _End();
        return;
    }
    if (!_Fits(Name)) {
        _End();
        return;
    }
    hsize_t shape[2] = {0, 0};
    hsize_t most[2] = {0, 0};
    hsize_t chunk[2] = {1, 1};
    bool empty = false;
    size_t bytes = H5Tget_size(MemoryType(type));
    for (int r = 0; r < rank; ++r) {
        shape[r] = dims[r];
        most[r] = dims[r];
        chunk[r] = dims[r];
        bytes *= static_cast<size_t>(dims[r]);
        if (dims[r] == 0) {
            // As the NeXus API makes it: that dimension extensible, in
            // chunks of one.
            empty = true;
            most[r] = H5S_UNLIMITED;
            chunk[r] = 1;
        }
    }
    const bool filtered = compressible && _compression != NX_COMP_NONE && !empty && bytes >= kFilterFrom;
    hid_t created = -1;
    if (empty || filtered) {
        created = H5Pcopy(_contiguousSet);
        H5Pset_chunk(created, rank, chunk);
        if (filtered) {
            H5Pset_shuffle(created);
            H5Pset_deflate(created, kDeflateLevel);
        }
    }
    const hid_t properties = created >= 0 ? created : (bytes < kCompactBelow ? _compactSet : _contiguousSet);
    hid_t space = H5Screate_simple(rank, shape, most);
    // An older data set of the same name is kept as it is.
    hid_t set = space >= 0 ? H5Dcreate2(_Here(), Name.c_str(), MemoryType(type), space, H5P_DEFAULT, properties,
                                        H5P_DEFAULT)
                           : -1;
    bool ok = set >= 0;
    if (ok && !empty) {
        if (rows == NULL) {
            ok = H5Dwrite(set, MemoryType(type), H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
        } else if (properties == _contiguousSet) {
            ok = _WriteRowsInto(set, rows, shape[0], shape[1]);
        } else {
            // A filtered set is a single chunk and a compact one a few
            // values: either is written whole.
            try {
                std::vector<Double> block;
                block.reserve(static_cast<size_t>(shape[0] * shape[1]));
                for (hsize_t r = 0; r < shape[0]; ++r) block.insert(block.end(), rows[r], rows[r] + shape[1]);
                ok = H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, block.data()) >= 0;
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    if (set >= 0 && H5Dclose(set) < 0) ok = false;
    if (space >= 0) H5Sclose(space);
    if (created >= 0) H5Pclose(created);
    if (ok) {
        std::memset(&_link, 0, sizeof(_link));
        std::strncpy(_link.targetPath, _PathOf(Name).c_str(), sizeof(_link.targetPath) - 1);
        _link.linkType = 1;
    } else {
        std::string text = "ERROR: cannot write data set " + Name;
        NXReportError(&text[0]);
        _good = false;
    }
    _End();
}

void WriteNeXusFile::_WriteText(const std::string& Name, const std::string& value, const std::string* attrname,
                                const std::string* attrvalue) {
    if (!_Begin()) {
        _good = false;
        return;
    }
    if (_groups.size() == 1 && _groups.back().path == "/") {
        std::string text = "ERROR: no group open for makedata on " + Name;
        NXReportError(&text[0]);
        _good = false;
        _End();
        return;
    }
    if (!_Fits(Name)) {
        _End();
        return;
    }
    // A NeXus text ends at its first NUL on reading.
    if (value.find('\0') != std::string::npos) {
        std::cout << "WriteNeXusFile::WriteData(): the text for " << _PathOf(Name)
                  << " holds a NUL character, which a NeXus text cannot keep." << std::endl;
        _good = false;
        _End();
        return;
    }
    // One fixed-length text of the value's length; an empty one is one byte
    // of an extensible data set, as the NeXus API makes it.
    const bool empty = value.empty();
    hsize_t one = 1;
    hsize_t most = empty ? H5S_UNLIMITED : 1;
    hid_t type = TextType(empty ? 1 : value.size());
    hid_t created = -1;
    if (empty) {
        created = H5Pcopy(_contiguousSet);
        H5Pset_chunk(created, 1, &one);
    }
    const hid_t properties = created >= 0 ? created : (value.size() < kCompactBelow ? _compactSet : _contiguousSet);
    hid_t space = H5Screate_simple(1, &one, &most);
    hid_t set = type >= 0 && space >= 0
                    ? H5Dcreate2(_Here(), Name.c_str(), type, space, H5P_DEFAULT, properties, H5P_DEFAULT)
                    : -1;
    // c_str(): an empty text still has the one byte written.
    bool ok = set >= 0 && H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, value.c_str()) >= 0;
    if (ok && attrname != NULL) {
        hid_t at = TextType(attrvalue->size());
        if (at < 0 || !_PutAttribute(set, *attrname, at, 0, 1, attrvalue->c_str())) ok = false;
        if (at >= 0) H5Tclose(at);
    }
    if (set >= 0 && H5Dclose(set) < 0) ok = false;
    if (space >= 0) H5Sclose(space);
    if (type >= 0) H5Tclose(type);
    if (created >= 0) H5Pclose(created);
    if (ok) {
        std::memset(&_link, 0, sizeof(_link));
        std::strncpy(_link.targetPath, _PathOf(Name).c_str(), sizeof(_link.targetPath) - 1);
        _link.linkType = 1;
    } else {
        std::string text = "ERROR: cannot write data set " + Name;
        NXReportError(&text[0]);
        _good = false;
    }
    _End();
}

template <typename T>
void WriteNeXusFile::_WritePointer(const std::string& Name, int type, const T* value, UInt4 size) {
    if (size == 0) std::cout << kZeroSize << std::endl;
    if (value == NULL && size != 0) {
        std::cout << "WriteNeXusFile::WriteData(): no values given for " << Name << std::endl;
        return;
    }
    UInt8 dims[1] = {size};
    _WriteSet(Name, type, 1, dims, value, true);
}

void WriteNeXusFile::WriteData(const std::string& Name, UInt4 value) { _WritePointer(Name, NX_UINT32, &value, 1); }

void WriteNeXusFile::WriteData(const std::string& Name, Int4 value) { _WritePointer(Name, NX_INT32, &value, 1); }

void WriteNeXusFile::WriteData(const std::string& Name, Double value) { _WritePointer(Name, NX_FLOAT64, &value, 1); }

void WriteNeXusFile::WriteData(const std::string& Name, bool value) {
    Int4 v = value ? 1 : 0;
    UInt8 dims[1] = {1};
    _WriteSet(Name, NX_INT32, 1, dims, &v, false);
}

void WriteNeXusFile::WriteData(const std::string& Name, std::string value) { _WriteText(Name, value, NULL, NULL); }

void WriteNeXusFile::WriteData(const std::string& Name, const UInt4* value, UInt4 size) {
    _WritePointer(Name, NX_UINT32, value, size);
}

void WriteNeXusFile::WriteData(const std::string& Name, const Int4* value, UInt4 size) {
    _WritePointer(Name, NX_INT32, value, size);
}

void WriteNeXusFile::WriteData(const std::string& Name, const Double* value, UInt4 size) {
    _WritePointer(Name, NX_FLOAT64, value, size);
}

void WriteNeXusFile::WriteData(const std::string& Name, const Double* value, UInt4 size1, UInt4 size2) {
    if (size1 == 0 || size2 == 0) std::cout << kZeroSize << std::endl;
    if (value == NULL && size1 != 0 && size2 != 0) {
        std::cout << "WriteNeXusFile::WriteData(): no values given for " << Name << std::endl;
        return;
    }
    UInt8 dims[2] = {size1, size2};
    _WriteSet(Name, NX_FLOAT64, 2, dims, value, true);
}

void WriteNeXusFile::WriteRows(const std::string& Name, const std::vector<const Double*>& rows, UInt4 cols) {
    const UInt4 n = static_cast<UInt4>(rows.size());
    if (n == 0 || cols == 0) std::cout << kZeroSize << std::endl;
    for (UInt4 r = 0; r < n && cols != 0; ++r) {
        if (rows[r] == NULL) {
            std::cout << "WriteNeXusFile::WriteRows(): no values given for row " << r << " of " << Name << std::endl;
            return;
        }
    }
    UInt8 dims[2] = {n, cols};
    _WriteSet(Name, NX_FLOAT64, 2, dims, NULL, true, rows.data());
}

bool WriteNeXusFile::_WriteRowsInto(hid_t set, const Double* const* rows, hsize_t count, hsize_t cols) {
    hid_t file = H5Dget_space(set);
    hid_t mem = H5Screate_simple(1, &cols, NULL);
    bool ok = file >= 0 && mem >= 0;
    for (hsize_t r = 0; ok && r < count; ++r) {
        const hsize_t start[2] = {r, 0}, n[2] = {1, cols};
        ok = H5Sselect_hyperslab(file, H5S_SELECT_SET, start, NULL, n, NULL) >= 0 &&
             H5Dwrite(set, H5T_NATIVE_DOUBLE, mem, file, H5P_DEFAULT, rows[r]) >= 0;
    }
    if (mem >= 0) H5Sclose(mem);
    if (file >= 0) H5Sclose(file);
    return ok;
}

void WriteNeXusFile::WriteData(const std::string& Name, const std::vector<UInt4>& value) {
    _WritePointer(Name, NX_UINT32, value.data(), static_cast<UInt4>(value.size()));
}

void WriteNeXusFile::WriteData(const std::string& Name, const std::vector<Int4>& value) {
    _WritePointer(Name, NX_INT32, value.data(), static_cast<UInt4>(value.size()));
}

void WriteNeXusFile::WriteData(const std::string& Name, const std::vector<Double>& value) {
    _WritePointer(Name, NX_FLOAT64, value.data(), static_cast<UInt4>(value.size()));
}

void WriteNeXusFile::WriteDataP(const std::string& Name, std::vector<Double>* value) {
    if (value == NULL) {
        std::cout << "WriteNeXusFile::WriteDataP(): no values given for " << Name << std::endl;
        return;
    }
    WriteData(Name, *value);
}

void WriteNeXusFile::WriteData(const std::string& Name, const std::vector<std::vector<Double> >& value) {
    size_t rows = value.size();
    size_t cols = rows == 0 ? 0 : value[0].size();
    // A short row would leave a hole the table has no way to mark.
    for (size_t r = 1; r < rows; ++r) {
        if (value[r].size() < cols) {
            std::cout << "WriteNeXusFile::WriteData(): row " << r << " of " << Name << " holds " << value[r].size()
                      << " values, fewer than the " << cols << " of the first row." << std::endl;
            return;
        }
    }
    std::vector<Double> block;
    block.reserve(rows * cols);
    for (size_t r = 0; r < rows; ++r) block.insert(block.end(), value[r].begin(), value[r].begin() + cols);
    WriteData(Name, block.data(), static_cast<UInt4>(rows), static_cast<UInt4>(cols));
}

void WriteNeXusFile::WriteData(const std::string& Name, const std::vector<std::string>& value) {
    // The API makes no group of an empty name but "opens" the current group
    // under it; the elements would land among the parent's items.
    if (!_OpenGroup(Name, "NXdata")) return;
    for (size_t i = 0; i < value.size(); ++i) _WriteText(std::to_string(i), value[i], NULL, NULL);
    _CloseGroupWithLink();
}

void WriteNeXusFile::WriteDataWithAttribute(const std::string& Name, std::string value, const std::string& attrname,
                                            std::string attrvalue) {
    _WriteText(Name, value, &attrname, &attrvalue);
}

// Inside a group the writer opened through HDF5 the attribute goes to that
// group; elsewhere to the NeXus API's open item.
void WriteNeXusFile::AppendAttribute(const std::string& Name, Int4 value) {
    if (!_groups.empty()) {
        if (!_PutAttribute(_Here(), Name, H5T_NATIVE_INT, 0, 1, &value)) _good = false;
    } else if (!_Live() || NXputattr(_handle, Name.c_str(), &value, 1, NX_INT32) != NX_OK) {
        _good = false;
    }
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, UInt4 value) {
    if (!_groups.empty()) {
        if (!_PutAttribute(_Here(), Name, H5T_NATIVE_UINT, 0, 1, &value)) _good = false;
    } else if (!_Live() || NXputattr(_handle, Name.c_str(), &value, 1, NX_UINT32) != NX_OK) {
        _good = false;
    }
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, Double value) {
    if (!_groups.empty()) {
        if (!_PutAttribute(_Here(), Name, H5T_NATIVE_DOUBLE, 0, 1, &value)) _good = false;
    } else if (!_Live() || NXputattr(_handle, Name.c_str(), &value, 1, NX_FLOAT64) != NX_OK) {
        _good = false;
    }
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, std::string value) {
    if (!_groups.empty()) {
        hid_t t = TextType(value.size());
        if (t < 0 || !_PutAttribute(_Here(), Name, t, 0, 1, value.c_str())) _good = false;
        if (t >= 0) H5Tclose(t);
    } else if (!_Live() ||
               NXputattr(_handle, Name.c_str(), value.c_str(), static_cast<int>(value.size()), NX_CHAR) != NX_OK) {
        _good = false;
    }
}

namespace {

// The single-value attribute call refuses numeric arrays; the array call takes
// any length, also none.
template <typename T>
bool PutArrayAttribute(NXhandle h, const std::string& Name, const std::vector<T>& value, int type) {
    T none = T();
    int dims[1] = {static_cast<int>(value.size())};
    return NXputattra(h, Name.c_str(), value.empty() ? &none : value.data(), 1, dims, type) == NX_OK;
}

}  // namespace

void WriteNeXusFile::AppendAttribute(const std::string& Name, std::vector<Int4> value) {
    if (!_groups.empty()) {
        Int4 none = 0;
        if (!_PutAttribute(_Here(), Name, H5T_NATIVE_INT, 1, value.size(), value.empty() ? &none : value.data()))
            _good = false;
    } else if (!_Live() || !PutArrayAttribute(_handle, Name, value, NX_INT32)) {
        _good = false;
    }
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, std::vector<Double> value) {
    if (!_groups.empty()) {
        Double none = 0;
        if (!_PutAttribute(_Here(), Name, H5T_NATIVE_DOUBLE, 1, value.size(), value.empty() ? &none : value.data()))
            _good = false;
    } else if (!_Live() || !PutArrayAttribute(_handle, Name, value, NX_FLOAT64)) {
        _good = false;
    }
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, std::vector<std::string> value) {
    for (size_t i = 0; i < value.size(); ++i) {
        AppendAttribute(kVectorStringPrefix + Name + "=" + std::to_string(i), value[i]);
    }
}

void WriteNeXusFile::AppendAttribute(HeaderBase* header) {
    if (header == NULL) {
        std::cout << "WriteNeXusFile::AppendAttribute(HeaderBase*): no header given." << std::endl;
        return;
    }
    const HeaderBase& h = *header;
    for (UInt4 i = 0; i < h.Int4Map->Size(); ++i) AppendAttribute(h.Int4Map->PutKey(i), h.Int4Map->Put(i));
    for (UInt4 i = 0; i < h.DoubleMap->Size(); ++i) AppendAttribute(h.DoubleMap->PutKey(i), h.DoubleMap->Put(i));
    for (UInt4 i = 0; i < h.StringMap->Size(); ++i) AppendAttribute(h.StringMap->PutKey(i), h.StringMap->Put(i));
    for (UInt4 i = 0; i < h.Int4VectorMap->Size(); ++i) {
        AppendAttribute(h.Int4VectorMap->PutKey(i), h.Int4VectorMap->Put(i));
    }
    for (UInt4 i = 0; i < h.DoubleVectorMap->Size(); ++i) {
        AppendAttribute(h.DoubleVectorMap->PutKey(i), h.DoubleVectorMap->Put(i));
    }
    for (UInt4 i = 0; i < h.StringVectorMap->Size(); ++i) {
        AppendAttribute(h.StringVectorMap->PutKey(i), h.StringVectorMap->Put(i));
    }
}
