#include "core/WriteNeXusFile.hh"

#include "core/HeaderBase.hh"
#include "core/NeXusHandleRegistry.hh"

#include <hdf5.h>
#include <sys/stat.h>

#include <cstring>
#include <iostream>

namespace {

const char* const kZeroSize = "ERROR : The size of data should not be zero.";
const char* const kVectorStringPrefix = "KoltaLib=VectorString=";

// The NeXus API gives a data set requested with a zero dimension one element of
// room instead (it makes that dimension extensible); an empty vector would come
// back as one zero. The data set is cut to the requested shape through HDF5,
// on the file the NeXus API already holds open.
void CutToShape(NXhandle h, const char* path, int rank, const UInt8* dims) {
    hid_t file = NeXusHandleRegistry::Hdf5FileOf(h);
    if (file < 0) return;
    hid_t set = H5Dopen2(file, path, H5P_DEFAULT);
    if (set < 0) return;
    hsize_t shape[2] = {0, 0};
    for (int r = 0; r < rank; ++r) shape[r] = dims[r];
    H5Dset_extent(set, shape);
    H5Dclose(set);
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

}  // namespace

WriteNeXusFile::WriteNeXusFile(const std::string& FileName, const std::string& UserName, UInt4 CompMode)
    : _compression(CompMode != 0 ? NX_COMP_LZW : NX_COMP_NONE), _wrapped(0), _handle(NULL), _good(true) {
    std::memset(&_link, 0, sizeof(_link));
    CreateNeXusFile(FileName, UserName);
}

WriteNeXusFile::WriteNeXusFile(NXhandle r_handle, UInt4 CompMode)
    : _compression(CompMode != 0 ? NX_COMP_LZW : NX_COMP_NONE), _wrapped(1), _handle(r_handle), _good(r_handle != NULL) {
    std::memset(&_link, 0, sizeof(_link));
    NeXusHandleRegistry::Adopt(_handle);
}

WriteNeXusFile::~WriteNeXusFile() {
    if (_wrapped == 0) NeXusHandleRegistry::Close(&_handle);
}

void WriteNeXusFile::CloseNeXusFile() {
    // Closing flushes what HDF5 still holds; a failure there loses data too.
    if (NeXusHandleRegistry::Close(&_handle) != NX_OK) _good = false;
}

void WriteNeXusFile::CreateNeXusFile(const std::string& FileName, const std::string& UserName) {
    // A file this object opened before would otherwise stay open for good.
    if (_wrapped == 0) NeXusHandleRegistry::Close(&_handle);
    NXhandle h = NULL;
    if (!FolderExists(FileName)) {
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
    if (NXputattr(h, "user_name", UserName.c_str(), static_cast<int>(UserName.size()), NX_CHAR) != NX_OK) _good = false;
}

bool WriteNeXusFile::_Live() const {
    return !NeXusHandleRegistry::IsGone(_handle);
}

bool WriteNeXusFile::_OpenGroup(const std::string& Name, const std::string& Class) {
    // The API makes no group of an empty name but "opens" the current one.
    if (!_Live() || Name.empty()) {
        _good = false;
        return false;
    }
    NXmakegroup(_handle, Name.c_str(), Class.c_str());
    if (NXopengroup(_handle, Name.c_str(), Class.c_str()) != NX_OK) {
        _good = false;
        return false;
    }
    return true;
}

void WriteNeXusFile::_CloseGroupWithLink() {
    NXgetgroupID(_handle, &_link);
    if (NXclosegroup(_handle) != NX_OK) _good = false;
}

void WriteNeXusFile::MakeOpenGroup(const std::string& Name, const std::string& Class) {
    if (!_Live()) return;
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
                               bool compressible) {
    if (!_Live()) {
        _good = false;
        return;
    }
    int64_t shape[2] = {0, 0};
    bool empty = false;
    for (int r = 0; r < rank; ++r) {
        shape[r] = static_cast<int64_t>(dims[r]);
        if (dims[r] == 0) empty = true;
    }
    // The NeXus API refuses to compress a zero dimension.
    NXstatus made;
    if (!compressible || _compression == NX_COMP_NONE || empty) {
        made = NXmakedata64(_handle, Name.c_str(), type, rank, shape);
    } else {
        int64_t chunk[2] = {shape[0], shape[1]};
        made = NXcompmakedata64(_handle, Name.c_str(), type, rank, shape, _compression, chunk);
    }
    // Opening an older data set of the same name would write these values into
    // it, reading past them when it is larger.
    if (made != NX_OK || NXopendata(_handle, Name.c_str()) != NX_OK) {
        _good = false;
        return;
    }
    if (empty) {
        NXgetdataID(_handle, &_link);
        CutToShape(_handle, _link.targetPath, rank, dims);
    } else {
        if (NXputdata(_handle, data) != NX_OK) _good = false;
        NXgetdataID(_handle, &_link);
    }
    if (NXclosedata(_handle) != NX_OK) _good = false;
}

void WriteNeXusFile::_WriteText(const std::string& Name, const std::string& value, const std::string* attrname,
                                const std::string* attrvalue) {
    if (!_Live()) {
        _good = false;
        return;
    }
    int64_t shape[1] = {static_cast<int64_t>(value.size())};
    if (NXmakedata64(_handle, Name.c_str(), NX_CHAR, 1, shape) != NX_OK ||
        NXopendata(_handle, Name.c_str()) != NX_OK) {
        _good = false;
        return;
    }
    // c_str(): an empty text still hands the API the one byte it reads.
    if (NXputdata(_handle, value.c_str()) != NX_OK) _good = false;
    if (attrname != NULL &&
        NXputattr(_handle, attrname->c_str(), attrvalue->c_str(), static_cast<int>(attrvalue->size()), NX_CHAR) !=
            NX_OK) {
        _good = false;
    }
    NXgetdataID(_handle, &_link);
    if (NXclosedata(_handle) != NX_OK) _good = false;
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
    if (!_Live()) {
        _good = false;
        return;
    }
    NXmakegroup(_handle, Name.c_str(), "NXdata");
    // The API makes no group of an empty name but "opens" the current group
    // under it; the elements would land among the parent's items.
    // Going on would write the elements into the parent group and then close it.
    if (Name.empty() || NXopengroup(_handle, Name.c_str(), "NXdata") != NX_OK) {
        _good = false;
        return;
    }
    for (size_t i = 0; i < value.size(); ++i) {
        std::string item = std::to_string(i);
        int64_t shape[1] = {static_cast<int64_t>(value[i].size())};
        if (NXmakedata64(_handle, item.c_str(), NX_CHAR, 1, shape) != NX_OK ||
            NXopendata(_handle, item.c_str()) != NX_OK) {
            _good = false;
            continue;
        }
        if (NXputdata(_handle, value[i].c_str()) != NX_OK) _good = false;
        NXclosedata(_handle);
    }
    _CloseGroupWithLink();
}

void WriteNeXusFile::WriteDataWithAttribute(const std::string& Name, std::string value, const std::string& attrname,
                                            std::string attrvalue) {
    _WriteText(Name, value, &attrname, &attrvalue);
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, Int4 value) {
    if (!_Live() || NXputattr(_handle, Name.c_str(), &value, 1, NX_INT32) != NX_OK) _good = false;
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, UInt4 value) {
    if (!_Live() || NXputattr(_handle, Name.c_str(), &value, 1, NX_UINT32) != NX_OK) _good = false;
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, Double value) {
    if (!_Live() || NXputattr(_handle, Name.c_str(), &value, 1, NX_FLOAT64) != NX_OK) _good = false;
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, std::string value) {
    if (!_Live() || NXputattr(_handle, Name.c_str(), value.c_str(), static_cast<int>(value.size()), NX_CHAR) != NX_OK) {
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
    if (!_Live() || !PutArrayAttribute(_handle, Name, value, NX_INT32)) _good = false;
}

void WriteNeXusFile::AppendAttribute(const std::string& Name, std::vector<Double> value) {
    if (!_Live() || !PutArrayAttribute(_handle, Name, value, NX_FLOAT64)) _good = false;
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
