/*
 * Stores containers in an HDF5 file and builds them again from it. A file has a root "version"
 * text and the nested groups "Entry1" and "Data1", with one top group below whose name tells the
 * kind of container. Writing and reading descend alike from matrix to array to spectrum, with
 * children found by index in their names, so every name used by a WriteStr has to match the one in
 * its Read. Small helpers check the class and size of a data set before they read it. Failures
 * gather in _writeFailed on the way out and in _status and _damage on the way in, and the
 * file-level methods reset these at the start and turn them into one result at the end.
 */
#include "core/KoltaDataIO.hh"

#include "core/SplitString.hh"
#include "core/QuietHdf5.hh"

#include <hdf5.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// Goes into every new file and is compared as exact text on reading, so a change here makes files
// that carry the old text unreadable to _OpenTop and PutDataType.
const char* const kVersion = "2016";

// A string type of exactly the text's length; HDF5 refuses size 0, so an
// empty text keeps one byte, the terminating zero.
hid_t TextType(size_t length) {
    // The predefined H5T_C_S1 cannot be changed, so the size is set on a copy, which the caller
    // has to close. A text of 5 characters gets 5 bytes with no room for a terminating zero;
    // readers go by the size of the type instead.
    hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, length == 0 ? 1 : length);
    return type;
}

// H5Lexists gives a negative value on error, which counts as absent here. A negative loc is absent
// too, which lets look-ups below a group that failed to open run on harmlessly. It tests the link
// and not what it leads to, so callers still check the id they get from opening it.
bool Exists(hid_t loc, const std::string& name) {
    return loc >= 0 && !name.empty() && H5Lexists(loc, name.c_str(), H5P_DEFAULT) > 0;
}

// Elements of a simple data space, or -1 for anything else.
hssize_t Elements(hid_t set) {
    // A scalar space is not H5S_SIMPLE and yields -1 as well. That is why the writers store even
    // single values in a one-dimensional space of extent 1.
    hid_t space = H5Dget_space(set);
    if (space < 0) return -1;
    hssize_t n = H5Sget_simple_extent_type(space) == H5S_SIMPLE ? H5Sget_simple_extent_npoints(space) : -1;
    H5Sclose(space);
    return n;
}

// The text of a one-element fixed-length string data set; empty for a missing
// data set or one of any other kind, which could not be read into L bytes.
std::string ReadText(hid_t loc, const std::string& name, bool& found) {
    // Tells a stored empty text (true) from a missing or unreadable one (false); both return an
    // empty string.
    found = false;
    if (!Exists(loc, name)) return std::string();
    hid_t set = H5Dopen2(loc, name.c_str(), H5P_DEFAULT);
    if (set < 0) return std::string();
    std::string out;
    hid_t fileType = H5Dget_type(set);
    if (fileType >= 0 && H5Tget_class(fileType) == H5T_STRING && H5Tis_variable_str(fileType) == 0 &&
        Elements(set) == 1) {
        size_t length = H5Tget_size(fileType);
        if (length > 0) {
            std::vector<char> buffer(length, '\0');
            hid_t memType = TextType(length);
            if (H5Dread(set, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()) >= 0) {
                // Trailing zeros are padding (an empty text is stored as one zero).
                while (length > 0 && buffer[length - 1] == '\0') --length;
                // An empty text is stored as one zero byte: length goes from 1 to 0, out stays
                // empty and found still becomes true.
                out.assign(buffer.data(), length);
                found = true;
            }
            H5Tclose(memType);
        }
    }
    if (fileType >= 0) H5Tclose(fileType);
    H5Dclose(set);
    return out;
}

// A numeric data set read whole as doubles; the count comes from its data
// space, so a set of another element type cannot overrun the vector.
void ReadDoubles(hid_t loc, const std::string& name, std::vector<Double>& out) {
    out.clear();
    if (!Exists(loc, name)) return;
    hid_t set = H5Dopen2(loc, name.c_str(), H5P_DEFAULT);
    if (set < 0) return;
    hid_t fileType = H5Dget_type(set);
    H5T_class_t cls = fileType >= 0 ? H5Tget_class(fileType) : H5T_NO_CLASS;
    hssize_t n = Elements(set);
    // Rules out both -1 (not a simple space) and 0, for which out simply stays empty.
    if ((cls == H5T_FLOAT || cls == H5T_INTEGER) && n > 0) {
        // A huge stored extent can make resize throw. Catching it here lets the two handles below
        // still be closed, and the caller gets an empty vector.
        try {
            out.resize(static_cast<size_t>(n), 0.0);
            if (H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) < 0) out.clear();
        } catch (const std::exception&) {
            out.clear();
        }
    }
    if (fileType >= 0) H5Tclose(fileType);
    H5Dclose(set);
}

// Leaves out untouched when it returns false, so callers set their own default first.
bool ReadCount(hid_t loc, const std::string& name, UInt4& out) {
    if (!Exists(loc, name)) return false;
    hid_t set = H5Dopen2(loc, name.c_str(), H5P_DEFAULT);
    if (set < 0) return false;
    bool ok = false;
    hid_t fileType = H5Dget_type(set);
    if (fileType >= 0 && H5Tget_class(fileType) == H5T_INTEGER && Elements(set) == 1) {
        unsigned int v = 0;
        if (H5Dread(set, H5T_NATIVE_UINT, H5S_ALL, H5S_ALL, H5P_DEFAULT, &v) >= 0) {
            out = v;
            ok = true;
        }
    }
    if (fileType >= 0) H5Tclose(fileType);
    H5Dclose(set);
    return ok;
}

// The path of name below the group loc, for messages.
std::string PathOf(hid_t loc, const std::string& name) {
    std::string path;
    // Called without a buffer, H5Iget_name returns the length of the name without its terminating
    // zero, hence the extra byte below.
    const ssize_t n = loc >= 0 ? H5Iget_name(loc, NULL, 0) : -1;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
        H5Iget_name(loc, buffer.data(), buffer.size());
        path = buffer.data();
    }
    if (name.empty()) return path;
    // The root's path is already "/", so joining it as usual would give "//name". For the group
    // "/Entry1/Data1" and the name "size" the result is "/Entry1/Data1/size"; when loc is not a
    // valid id it is just "/size".
    return path.empty() || path == "/" ? "/" + name : path + "/" + name;
}

// Number of links in a group: a child is one of them, so no stored count
// larger than this can be genuine.
UInt4 Links(hid_t group) {
    // A group that is not open or cannot be queried counts as having no links, which brings a
    // caller's loop down to zero rounds.
    H5G_info_t info;
    if (group < 0 || H5Gget_info(group, &info) < 0) return 0;
    return info.nlinks > 0xffffffffULL ? 0xffffffffU : static_cast<UInt4>(info.nlinks);
}

}  // namespace

// The StringTools object belongs to this one and is deleted in the destructor.
KoltaDataIO::KoltaDataIO() : _tools(new StringTools()), _status(true), _writeFailed(false) {}

KoltaDataIO::~KoltaDataIO() { delete _tools; }

// Makes the index part of child names, as in "ElementContainer12". Both writer and reader use it,
// so the format (plain decimal, no padding) is part of the file layout.
std::string KoltaDataIO::tostr(UInt4 value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// ---- writing ----------------------------------------------------------------

void KoltaDataIO::IncertAttribute(long long id, const std::string& name, const std::string& text) {
    // The type is made to the length of the text. For an empty text it is one byte, and c_str()
    // supplies exactly that byte with its terminating zero.
    QuietHdf5 quiet;
    hid_t type = TextType(text.size());
    hsize_t dims[1] = {1};
    hid_t space = H5Screate_simple(1, dims, NULL);
    hid_t attr = H5Acreate2(static_cast<hid_t>(id), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
    _Check(attr);
    if (attr >= 0) {
        _Check(H5Awrite(attr, type, text.c_str()));
        H5Aclose(attr);
    }
    H5Sclose(space);
    H5Tclose(type);
}

// H5F_ACC_TRUNC empties a file that already exists under this name. The caller closes the returned
// id; it is negative when the file could not be made.
long long KoltaDataIO::CreateNewFile(const std::string& FileName, const std::string& UserName) {
    QuietHdf5 quiet;
    hid_t file = H5Fcreate(FileName.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    _Check(file);
    if (file >= 0) IncertAttribute(file, "user_name", UserName);
    return file;
}

long long KoltaDataIO::CreateNewFile(const std::string& FileName, const std::string& UserName,
                                     const std::string& Version) {
    QuietHdf5 quiet;
    long long file = CreateNewFile(FileName, UserName);
    // Stored as a data set in the root, where ReadVersion looks for it before anything else in the
    // file is opened.
    if (file >= 0) Write(Version, file, "version");
    return file;
}

// Returns an open group, or a negative id on failure; the caller closes it.
long long KoltaDataIO::PrepareNeXus(long long fileId) {
    QuietHdf5 quiet;
    hid_t entry = H5Gcreate2(static_cast<hid_t>(fileId), "Entry1", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    _Check(entry);
    if (entry >= 0) IncertAttribute(entry, "NX_class", "NXentry");
    return entry;
}

// Makes the group for every container, header and string list. The group is returned open and the
// caller closes it, after testing for a negative id.
long long KoltaDataIO::MakeNewDataGroup(long long parentId, const std::string& name) {
    QuietHdf5 quiet;
    hid_t group = H5Gcreate2(static_cast<hid_t>(parentId), name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    _Check(group);
    if (group >= 0) IncertAttribute(group, "NX_class", "NXdata");
    return group;
}

void KoltaDataIO::Write(const std::string& value, long long parentId, const std::string& name) {
    QuietHdf5 quiet;
    hid_t type = TextType(value.size());
    // One dimension of extent 1 and not a scalar space, because ReadText accepts a text only if
    // Elements counts exactly one.
    hsize_t dims[1] = {1};
    hid_t space = H5Screate_simple(1, dims, NULL);
    hid_t set = H5Dcreate2(static_cast<hid_t>(parentId), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT,
                           H5P_DEFAULT);
    _Check(set);
    if (set >= 0) {
        _Check(H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, value.c_str()));
        H5Dclose(set);
    }
    H5Sclose(space);
    H5Tclose(type);
}

// All numeric overloads end here. The file type fixes size and byte order on disk, the memory type
// describes data as it lies in this process, and HDF5 converts between them.
void KoltaDataIO::_WriteNumbers(long long parentId, const std::string& name, long long fileType, long long memType,
                                const void* data, UInt8 count) {
    QuietHdf5 quiet;
    // Counts are 32-bit in this layout.
    hsize_t dims[1] = {static_cast<hsize_t>(static_cast<UInt4>(count))};
    hid_t space = H5Screate_simple(1, dims, NULL);
    hid_t set = H5Dcreate2(static_cast<hid_t>(parentId), name.c_str(), static_cast<hid_t>(fileType), space,
                           H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    _Check(set);
    if (set >= 0) {
        // With a count of 0 the data set is still created, with extent 0, and data is not looked
        // at, so it may be NULL. The reader needs this: a listed vector without a data set is
        // taken as damage, while one of extent 0 comes back as an empty vector.
        if (dims[0] > 0) _Check(H5Dwrite(set, static_cast<hid_t>(memType), H5S_ALL, H5S_ALL, H5P_DEFAULT, data));
        H5Dclose(set);
    }
    H5Sclose(space);
}

// Written as a one-element array, which is what ReadCount asks for when it fetches "size".
void KoltaDataIO::Write(UInt4 value, long long parentId, const std::string& name) {
    _WriteNumbers(parentId, name, H5T_STD_U32LE, H5T_NATIVE_UINT, &value, 1);
}

void KoltaDataIO::Write(Int4 value, long long parentId, const std::string& name) {
    _WriteNumbers(parentId, name, H5T_STD_I32LE, H5T_NATIVE_INT, &value, 1);
}

void KoltaDataIO::Write(Double value, long long parentId, const std::string& name) {
    _WriteNumbers(parentId, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value, 1);
}

void KoltaDataIO::Write(std::vector<Double>* value, long long parentId, const std::string& name) {
    // A NULL vector writes nothing at all, unlike an empty one, which leaves a data set of extent
    // 0.
    if (value == NULL) return;
    _WriteNumbers(parentId, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, value->data(), value->size());
}

void KoltaDataIO::Write(std::vector<UInt4>* value, long long parentId, const std::string& name) {
    if (value == NULL) return;
    _WriteNumbers(parentId, name, H5T_STD_U32LE, H5T_NATIVE_UINT, value->data(), value->size());
}

void KoltaDataIO::Write(std::vector<Int4>* value, long long parentId, const std::string& name) {
    if (value == NULL) return;
    _WriteNumbers(parentId, name, H5T_STD_I32LE, H5T_NATIVE_INT, value->data(), value->size());
}

void KoltaDataIO::Write(const Double* value, const UInt4& count, long long parentId, const std::string& name) {
    // NULL is accepted together with a count of 0, which gives an empty data set; NULL with any
    // other count writes nothing.
    if (value == NULL && count != 0) return;
    _WriteNumbers(parentId, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, value, count);
}

void KoltaDataIO::Write(const Int4* value, const UInt4& count, long long parentId, const std::string& name) {
    if (value == NULL && count != 0) return;
    _WriteNumbers(parentId, name, H5T_STD_I32LE, H5T_NATIVE_INT, value, count);
}

void KoltaDataIO::Write(const UInt4* value, const UInt4& count, long long parentId, const std::string& name) {
    if (value == NULL && count != 0) return;
    _WriteNumbers(parentId, name, H5T_STD_U32LE, H5T_NATIVE_UINT, value, count);
}

// Becomes a group in which each string is a data set that has the string both as name and as
// content. The strings therefore have to be distinct and non-empty, since each one names a link in
// the same group.
void KoltaDataIO::Write(const std::string* value, const UInt4& count, long long parentId, const std::string& name) {
    QuietHdf5 quiet;
    if (value == NULL && count != 0) return;
    hid_t group = MakeNewDataGroup(parentId, name);
    if (group < 0) return;
    for (UInt4 i = 0; i < count; ++i) Write(value[i], group, value[i]);
    H5Gclose(group);
}

void KoltaDataIO::Write(std::vector<std::string>* value, long long parentId, const std::string& name) {
    if (value == NULL) return;
    Write(value->data(), static_cast<UInt4>(value->size()), parentId, name);
}

// Stores a header as a group of its own, with one data set or subgroup per key. WriteStr does not
// use this form: it stores a container's headers as one-line text, and that text is what the Read
// for a HeaderBase takes back.
void KoltaDataIO::Write(HeaderBase* value, long long parentId, const std::string& name) {
    QuietHdf5 quiet;
    if (value == NULL) return;
    const HeaderBase& h = *value;
    hid_t group = MakeNewDataGroup(parentId, name.empty() ? std::string("HeaderBase") : name);
    if (group < 0) return;
    // The counts follow the fixed order of kinds that the key loops and value loops below also
    // use. A header with two Int4 and one string gives 2, 0, 1, 0, 0, 0, and its keys are gathered
    // as the two Int4 keys, then the string key.
    std::vector<UInt4> counts = {h.Int4Map->Size(),        h.DoubleMap->Size(),       h.StringMap->Size(),
                                 h.Int4VectorMap->Size(), h.DoubleVectorMap->Size(), h.StringVectorMap->Size()};
    Write(&counts, group, "MapList");
    std::vector<std::string> keys;
    for (UInt4 i = 0; i < counts[0]; ++i) keys.push_back(h.Int4Map->PutKey(i));
    for (UInt4 i = 0; i < counts[1]; ++i) keys.push_back(h.DoubleMap->PutKey(i));
    for (UInt4 i = 0; i < counts[2]; ++i) keys.push_back(h.StringMap->PutKey(i));
    for (UInt4 i = 0; i < counts[3]; ++i) keys.push_back(h.Int4VectorMap->PutKey(i));
    for (UInt4 i = 0; i < counts[4]; ++i) keys.push_back(h.DoubleVectorMap->PutKey(i));
    for (UInt4 i = 0; i < counts[5]; ++i) keys.push_back(h.StringVectorMap->PutKey(i));
    // Here "KeyList" is a group of strings, while in a spectrum's group the same name is a single
    // text joined with commas.
    Write(&keys, group, "KeyList");
    for (UInt4 i = 0; i < counts[0]; ++i) Write(h.Int4Map->Put(i), group, h.Int4Map->PutKey(i));
    for (UInt4 i = 0; i < counts[1]; ++i) Write(h.DoubleMap->Put(i), group, h.DoubleMap->PutKey(i));
    for (UInt4 i = 0; i < counts[2]; ++i) Write(h.StringMap->Put(i), group, h.StringMap->PutKey(i));
    for (UInt4 i = 0; i < counts[3]; ++i) {
        // The vector overloads of Write take a pointer to a non-const vector, so each value is
        // first put into a local one.
        std::vector<Int4> v = h.Int4VectorMap->Put(i);
        Write(&v, group, h.Int4VectorMap->PutKey(i));
    }
    for (UInt4 i = 0; i < counts[4]; ++i) {
        std::vector<Double> v = h.DoubleVectorMap->Put(i);
        Write(&v, group, h.DoubleVectorMap->PutKey(i));
    }
    for (UInt4 i = 0; i < counts[5]; ++i) {
        std::vector<std::string> v = h.StringVectorMap->Put(i);
        Write(&v, group, h.StringVectorMap->PutKey(i));
    }
    H5Gclose(group);
}

// Plays the reader's part on the merged key text and compares the outcome with the real keys. The
// single key "a,b" comes back as the two pieces "a" and "b", and a lone key "NULL" comes back as
// no key, so both are refused. _WriteFile calls it for every spectrum up front; WriteStr calls it
// again because it can also be used without _WriteFile.
bool KoltaDataIO::_KeysFit(ElementContainer* E) {
    // What Read makes of "KeyList": "NULL" for no vector, else the pieces
    // between commas with white space dropped.
    const std::string merged = E->PutMergedKey();
    const std::vector<std::string> back =
        merged == "NULL" ? std::vector<std::string>() : _tools->SplitString(merged, ",", true);
    const std::vector<std::string> keys = E->PutKeys();
    if (back == keys) return true;
    // Finds the first key that differs, for the message. It stops at the last key at the latest,
    // so keys[bad] stays in range even if all keys match and back merely has extra pieces. For the
    // keys "x" and "y z", back holds "x" and "yz", and bad ends at 1.
    size_t bad = 0;
    while (bad + 1 < keys.size() && bad < back.size() && back[bad] == keys[bad]) ++bad;
    std::cout << "KoltaDataIO::Write(): the vector key \"" << keys[bad]
              << "\" would not be read back: this file keeps no comma, blank, tab or line end in a key, no empty"
                 " key and no lone key NULL."
              << std::endl;
    _writeFailed = true;
    return false;
}

void KoltaDataIO::WriteStr(ElementContainer* E, long long parentId, const std::string& name) {
    QuietHdf5 quiet;
    if (E == NULL || !_KeysFit(E)) return;
    hid_t group = MakeNewDataGroup(parentId, name.empty() ? std::string("ElementContainer") : name);
    if (group < 0) return;
    // The list gives the reader both the names of the vector data sets and the order in which to
    // add them; for a spectrum without vectors it is the word "NULL".
    Write(E->PutMergedKey(), group, "KeyList");
    // Each vector is a data set named by its key, beside the fixed entries of the group.
    for (UInt4 i = 0; i < E->PutTableSize(); ++i) Write((*E)(i), group, E->PutName(i));
    Write(E->PutXKey(), group, "Xkey");
    Write(E->PutYKey(), group, "Ykey");
    Write(E->PutEKey(), group, "Ekey");
    Write(E->PutHeaderPointer()->DumpToString(), group, "HeaderBase_in_ElementContainer");
    // Holds the unit of each vector under the vector's key, which is how Read finds it again.
    Write(E->PutUnitHeaderPointer()->DumpToString(), group, "UnitHeader_in_ElementContainer");
    _Check(H5Gclose(group));
}

// The count goes in as "size" and the children as "ElementContainer0", "ElementContainer1" and so
// on. Read rebuilds the names from the count alone, so there may be no gap in the numbers.
void KoltaDataIO::WriteStr(ElementContainerArray* A, long long parentId, const std::string& name) {
    QuietHdf5 quiet;
    if (A == NULL) return;
    hid_t group = MakeNewDataGroup(parentId, name.empty() ? std::string("ElementContainerArray") : name);
    if (group < 0) return;
    Write(A->PutSize(), group, "size");
    for (UInt4 i = 0; i < A->PutSize(); ++i) {
        // An empty slot still gets its group, so the indices stay in step.
        ElementContainer blank;
        // An empty slot is written from blank, so it comes back from the file as an empty
        // container and not as a null pointer.
        ElementContainer* child = A->PutPointer(i);
        WriteStr(child != NULL ? child : &blank, group, "ElementContainer" + tostr(i));
    }
    Write(A->PutHeaderPointer()->DumpToString(), group, "HeaderBase_in_ElementContainerArray");
    _Check(H5Gclose(group));
}

void KoltaDataIO::WriteStr(ElementContainerMatrix* M, long long parentId, const std::string& name) {
    QuietHdf5 quiet;
    if (M == NULL) return;
    hid_t group = MakeNewDataGroup(parentId, name.empty() ? std::string("ElementContainerMatrix") : name);
    if (group < 0) return;
    Write(M->PutSize(), group, "size");
    for (UInt4 i = 0; i < M->PutSize(); ++i) {
        // Stands in for an empty slot, as in the array: a group with size 0 keeps the numbering
        // complete.
        ElementContainerArray blank;
        ElementContainerArray* child = M->PutPointer(i);
        WriteStr(child != NULL ? child : &blank, group, "ElementContainerArray" + tostr(i));
    }
    Write(M->PutHeaderPointer()->DumpToString(), group, "HeaderBase_in_ElementContainerMatrix");
    _Check(H5Gclose(group));
}

namespace {

// Every spectrum of a container, for checks before a file is touched.
template <class F>
void EachSpectrum(ElementContainer* E, F f) {
    // Ends the descent: the matrix overload calls the array one, which calls this one, and empty
    // slots are passed over. Each overload has to stay below the one it calls, or the call would
    // not find it.
    if (E != NULL) f(E);
}
template <class F>
void EachSpectrum(ElementContainerArray* A, F f) {
    for (UInt4 i = 0; A != NULL && i < A->PutSize(); ++i) EachSpectrum(A->PutPointer(i), f);
}
template <class F>
void EachSpectrum(ElementContainerMatrix* M, F f) {
    for (UInt4 i = 0; M != NULL && i < M->PutSize(); ++i) EachSpectrum(M->PutPointer(i), f);
}

}  // namespace

template <class C>
Bool KoltaDataIO::_WriteFile(C* c, const std::string& top, const std::string& FileName,
                             const std::string& UserName) {
    QuietHdf5 quiet;
    // The result rests on this flag, so a failure of an earlier write with the same object must
    // not carry over.
    _writeFailed = false;
    if (c == NULL) {
        std::cout << "KoltaDataIO::Write(): no container given." << std::endl;
        return false;
    }
    // A key that would not come back is refused before the file is made.
    bool fit = true;
    // After the first misfit, _KeysFit is no longer called, so only one key is reported. The check
    // has to come before CreateNewFile, which would already have emptied an existing file.
    EachSpectrum(c, [&](ElementContainer* E) { fit = fit && _KeysFit(E); });
    if (!fit) return false;
    hid_t file = CreateNewFile(FileName, UserName, kVersion);
    if (file >= 0) {
        hid_t entry = PrepareNeXus(file);
        // Each level is made only if the one above it exists, and each id that was opened is
        // closed again, innermost first.
        hid_t data = entry >= 0 ? MakeNewDataGroup(entry, "Data1") : -1;
        if (data >= 0) {
            WriteStr(c, data, top);
            _Check(H5Gclose(data));
        }
        if (entry >= 0) _Check(H5Gclose(entry));
        // HDF5 may hold data back until the file is closed, so a full disk may show up only here.
        // The result of closing therefore counts too.
        _Check(H5Fclose(file));
    }
    if (_writeFailed) std::cout << "KoltaDataIO::Write(): failed to write " << FileName << std::endl;
    return !_writeFailed;
}

// The top name is the only mark of the kind of container. The read methods and PutDataType look
// for the same three names.
Bool KoltaDataIO::Write(ElementContainer* E, const std::string& FileName, const std::string& UserName) {
    return _WriteFile(E, "ElementContainerData", FileName, UserName);
}

Bool KoltaDataIO::Write(ElementContainerArray* A, const std::string& FileName, const std::string& UserName) {
    return _WriteFile(A, "ElementContainerArrayData", FileName, UserName);
}

Bool KoltaDataIO::Write(ElementContainerMatrix* M, const std::string& FileName, const std::string& UserName) {
    return _WriteFile(M, "ElementContainerMatrixData", FileName, UserName);
}

// ---- reading ----------------------------------------------------------------

void KoltaDataIO::ReadVersion(long long id, const std::string& name, std::string& out) {
    // A missing version becomes the word "null", which differs from kVersion, so such a file is
    // turned away like one of another version.
    QuietHdf5 quiet;
    bool found = false;
    out = ReadText(static_cast<hid_t>(id), name, found);
    if (!found) out = "null";
}

void KoltaDataIO::Read(long long id, const std::string& name, UInt4& out) {
    QuietHdf5 quiet;
    if (!ReadCount(static_cast<hid_t>(id), name, out)) {
        // The caller's value stays as it was, and the failure is noted in two places: _status for
        // the final result and the damage text for the message.
        _status = false;
        _Damaged("the count " + PathOf(static_cast<hid_t>(id), name) + " is missing");
    }
}

// A missing or unreadable data set gives an empty vector and no note of damage; a caller that must
// tell the difference checks with Exists first.
void KoltaDataIO::Read(long long id, const std::string& name, std::vector<Double>& out) {
    QuietHdf5 quiet;
    ReadDoubles(static_cast<hid_t>(id), name, out);
}

void KoltaDataIO::Read(long long id, const std::string& name, std::string& out) {
    QuietHdf5 quiet;
    bool found = false;
    out = ReadText(static_cast<hid_t>(id), name, found);
}

// Splits by the same rule that _KeysFit tries out before writing, so the two calls to SplitString
// must stay alike.
void KoltaDataIO::Read(long long id, const std::string& name, std::vector<std::string>& out) {
    std::string text;
    Read(id, name, text);
    out = _tools->SplitString(text, ",", true);
}

void KoltaDataIO::Read(long long id, const std::string& name, HeaderBase& out) {
    std::string text;
    Read(id, name, text);
    // The text Read gives an empty string for a missing data set, so an empty text is taken as
    // missing. A header without keys must therefore still dump to some text. On failure, out stays
    // as the caller made it.
    if (text.empty()) {
        _status = false;
        _Damaged("the header " + PathOf(static_cast<hid_t>(id), name) + " is missing");
        return;
    }
    out.InputString(text);
}

// Loads headers, then vectors, then the keys that pick X, Y and error among those vectors. It may
// be given a negative id for a child that could not be opened: each look-up then finds nothing,
// and the damage is noted.
void KoltaDataIO::Read(long long id, ElementContainer* E) {
    QuietHdf5 quiet;
    if (E == NULL) return;
    HeaderBase header;
    Read(id, "HeaderBase_in_ElementContainer", header);
    if (!header.Empty()) E->InputHeader(header);
    HeaderBase units;
    Read(id, "UnitHeader_in_ElementContainer", units);
    std::vector<std::string> names;
    const hid_t loc = static_cast<hid_t>(id);
    if (!Exists(loc, "KeyList")) _Damaged("the key list " + PathOf(loc, "KeyList") + " is missing");
    Read(id, "KeyList", names);
    // The single entry "NULL" stands for a spectrum without vectors and not for a vector of that
    // name.
    if (!(names.size() == 1 && names[0] == "NULL")) {
        for (size_t i = 0; i < names.size(); ++i) {
            // A listed vector whose data set is gone would come back empty.
            if (!Exists(loc, names[i])) _Damaged("the vector " + PathOf(loc, names[i]) + " is missing");
            std::vector<Double> values;
            Read(id, names[i], values);
            // The unit is looked up in a local header. PutString can enter a key it does not find,
            // which does no harm there because units is dropped at the end.
            E->Add(names[i], values, units.PutString(names[i]));
        }
    }
    std::string x, y, e;
    Read(id, "Xkey", x);
    Read(id, "Ykey", y);
    Read(id, "Ekey", e);
    // "None" in one of the three means that the keys were not set when the spectrum was written,
    // so SetKeys is left out. Otherwise it has to follow the loop above, since it refers to
    // vectors added there.
    if (x != "None" && y != "None" && e != "None") {
        bool set = E->SetKeys(x, y, e);
        // Takes over the outcome only while _status is still true, so that a good spectrum does
        // not hide an earlier failure.
        if (_status) _status = set;
        if (!set) _Damaged("the vectors of " + PathOf(loc, "") + " do not fit its keys " + x + ", " + y + " and " + e);
    }
}

void KoltaDataIO::Read(long long id, ElementContainerArray* A) {
    QuietHdf5 quiet;
    if (A == NULL) return;
    hid_t loc = static_cast<hid_t>(id);
    HeaderBase header;
    Read(id, "HeaderBase_in_ElementContainerArray", header);
    if (!header.Empty()) A->InputHeader(header);
    // Stays 0 if "size" cannot be read, so no children are looked for.
    UInt4 n = 0;
    Read(id, "size", n);
    // An array of 3 spectra has 5 links: the children, "size" and the header. A stored size of
    // 4000000000 is cut to 5 here before it can drive the loop. A size of 5 passes, and the two
    // children that do not exist are then noted by _OpenChild.
    const UInt4 links = Links(loc);
    if (n > links) {
        _Damaged("the group " + PathOf(loc, "") + " counts " + std::to_string(n) + " children but holds " +
                 std::to_string(links) + " items");
        n = links;
    }
    for (UInt4 i = 0; i < n; ++i) {
        // Children are added in index order, which restores their positions. Each is passed on
        // through AddPointer and not deleted here.
        ElementContainer* child = new ElementContainer();
        Read(id, "ElementContainer" + tostr(i), child);
        A->AddPointer(child);
    }
}

void KoltaDataIO::Read(long long id, ElementContainerMatrix* M) {
    QuietHdf5 quiet;
    if (M == NULL) return;
    hid_t loc = static_cast<hid_t>(id);
    HeaderBase header;
    Read(id, "HeaderBase_in_ElementContainerMatrix", header);
    if (!header.Empty()) M->InputHeader(header);
    UInt4 n = 0;
    Read(id, "size", n);
    // Bounds the loop as in the array; "size" and the header are among the links here as well.
    const UInt4 links = Links(loc);
    if (n > links) {
        _Damaged("the group " + PathOf(loc, "") + " counts " + std::to_string(n) + " children but holds " +
                 std::to_string(links) + " items");
        n = links;
    }
    for (UInt4 i = 0; i < n; ++i) {
        ElementContainerArray* child = new ElementContainerArray();
        Read(id, "ElementContainerArray" + tostr(i), child);
        M->AddPointer(child);
    }
}

namespace {

// A child group that is missing is read as if empty: every read in it finds
// nothing, as the layout's readers expect.
hid_t OpenChild(hid_t loc, const std::string& name) {
    return Exists(loc, name) ? H5Gopen2(loc, name.c_str(), H5P_DEFAULT) : static_cast<hid_t>(-1);
}

}  // namespace

long long KoltaDataIO::_OpenChild(long long id, const std::string& name) {
    // The loss is noted, but the negative id is still returned, and callers go on with it. A
    // matrix with a missing array thus runs to its end, and _ReadFile refuses the result as a
    // whole.
    const hid_t group = OpenChild(static_cast<hid_t>(id), name);
    if (group < 0) _Damaged("the group " + PathOf(static_cast<hid_t>(id), name) + " is missing");
    return group;
}

void KoltaDataIO::Read(long long id, const std::string& name, ElementContainer* E) {
    QuietHdf5 quiet;
    hid_t group = static_cast<hid_t>(_OpenChild(id, name));
    // Chooses the overload for an open group. The group may be -1 here, which is why closing it
    // below depends on the id.
    Read(group, E);
    if (group >= 0) H5Gclose(group);
}

void KoltaDataIO::Read(long long id, const std::string& name, ElementContainerArray* A) {
    QuietHdf5 quiet;
    hid_t group = static_cast<hid_t>(_OpenChild(id, name));
    Read(group, A);
    if (group >= 0) H5Gclose(group);
}

void KoltaDataIO::Read(long long id, const std::string& name, ElementContainerMatrix* M) {
    QuietHdf5 quiet;
    hid_t group = static_cast<hid_t>(_OpenChild(id, name));
    Read(group, M);
    if (group >= 0) H5Gclose(group);
}

// Fills ids with the file, "Entry1", "Data1" and the top group, in that order. On success the
// caller has to pass them to _CloseTop; on failure everything is closed already and all four are
// -1.
long long KoltaDataIO::_OpenTop(const std::string& FileName, const std::string& top, long long ids[4]) {
    // Set before anything is opened, so that _CloseTop can be called from any stage and closes
    // just what is open.
    ids[0] = ids[1] = ids[2] = ids[3] = -1;
    hid_t file = H5Fopen(FileName.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) {
        std::cout << "Failed to open file ( " << FileName << " )" << std::endl;
        return -1;
    }
    ids[0] = file;
    std::string version;
    ReadVersion(file, "version", version);
    if (version != kVersion) {
        _CloseTop(ids);
        std::cout << "The version of this NeXus file is not 2016." << std::endl;
        std::cout << "null pointer returns." << std::flush;
        return -1;
    }
    // Exists is false for a negative id, so the first missing level passes -1 on to the last one,
    // and the single test of ids[3] covers all three.
    ids[1] = Exists(file, "Entry1") ? H5Gopen2(file, "Entry1", H5P_DEFAULT) : -1;
    ids[2] = Exists(ids[1], "Data1") ? H5Gopen2(ids[1], "Data1", H5P_DEFAULT) : -1;
    ids[3] = Exists(ids[2], top) ? H5Gopen2(ids[2], top.c_str(), H5P_DEFAULT) : -1;
    if (ids[3] < 0) {
        _CloseTop(ids);
        std::cout << FileName << " is wrong, please check." << std::endl;
        return -1;
    }
    return ids[3];
}

void KoltaDataIO::_CloseTop(long long ids[4]) {
    // Goes from the innermost group out to the file, since HDF5 keeps a file open as long as
    // objects in it are. Resetting the ids at the end makes a second call do nothing.
    if (ids[3] >= 0) H5Gclose(static_cast<hid_t>(ids[3]));
    if (ids[2] >= 0) H5Gclose(static_cast<hid_t>(ids[2]));
    if (ids[1] >= 0) H5Gclose(static_cast<hid_t>(ids[1]));
    if (ids[0] >= 0) H5Fclose(static_cast<hid_t>(ids[0]));
    ids[0] = ids[1] = ids[2] = ids[3] = -1;
}

// Fills c while reading, so c may already hold part of the file when the result is false. _ReadNew
// deletes its container in that case; the Read overloads that take a caller's container leave it
// to the caller.
template <class C>
bool KoltaDataIO::_ReadFile(C* c, const std::string& top, const std::string& FileName, const char* caller) {
    QuietHdf5 quiet;
    long long ids[4];
    if (_OpenTop(FileName, top, ids) < 0) return false;
    // Both are cleared for each file, so that damage found in an earlier one does not spoil this
    // result.
    _status = true;
    _damage.clear();
    Read(ids[3], c);
    // Nothing below needs the file any more, so it is closed whether or not the content turns out
    // damaged.
    _CloseTop(ids);
    // A file that contradicts itself (a child, a vector or a count missing,
    // vectors that do not fit their keys) is refused, not half read.
    if (!_damage.empty()) {
        std::cout << "KoltaDataIO::" << caller << "(): " << FileName << " cannot be read: " << _damage << "."
                  << std::endl;
        _status = false;
    }
    return _status;
}

// The caller owns the returned container; NULL means that the file could not be opened or was
// refused.
template <class C>
C* KoltaDataIO::_ReadNew(const std::string& top, const std::string& FileName, const char* caller) {
    C* c = new C();
    if (!_ReadFile(c, top, FileName, caller)) {
        delete c;
        return NULL;
    }
    return c;
}

// A file of another kind has no group of this name, so reading a matrix file this way ends in
// _OpenTop and gives NULL.
ElementContainer* KoltaDataIO::ReadElementContainer(const std::string& FileName) {
    return _ReadNew<ElementContainer>("ElementContainerData", FileName, "ReadElementContainer");
}

ElementContainerArray* KoltaDataIO::ReadElementContainerArray(const std::string& FileName) {
    return _ReadNew<ElementContainerArray>("ElementContainerArrayData", FileName, "ReadElementContainerArray");
}

ElementContainerMatrix* KoltaDataIO::ReadElementContainerMatrix(const std::string& FileName) {
    return _ReadNew<ElementContainerMatrix>("ElementContainerMatrixData", FileName, "ReadElementContainerMatrix");
}

// Reads into a container the caller already has. No step on the way clears it first, so hand in an
// empty one to get just the content of the file.
bool KoltaDataIO::Read(ElementContainer* E, const std::string& FileName) {
    return E != NULL && _ReadFile(E, "ElementContainerData", FileName, "Read");
}

bool KoltaDataIO::Read(ElementContainerArray* A, const std::string& FileName) {
    return A != NULL && _ReadFile(A, "ElementContainerArrayData", FileName, "Read");
}

bool KoltaDataIO::Read(ElementContainerMatrix* M, const std::string& FileName) {
    return M != NULL && _ReadFile(M, "ElementContainerMatrixData", FileName, "Read");
}

// Decides by the names below "Data1" alone and loads no container. The answer is "Unknown" for a
// file that cannot be opened, one of another version and one with none of the three names.
std::string KoltaDataIO::PutDataType(const std::string& FileName) {
    QuietHdf5 quiet;
    std::string result = "Unknown";
    hid_t file = H5Fopen(FileName.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    // Keeps this value if the file cannot be opened, so that case takes the same way out as a
    // wrong version.
    std::string version = "null";
    if (file >= 0) ReadVersion(file, "version", version);
    if (version != kVersion) {
        if (file >= 0) H5Fclose(file);
        std::cout << "The version of this NeXus file is not 2016." << std::endl;
        return result;
    }
    hid_t entry = Exists(file, "Entry1") ? H5Gopen2(file, "Entry1", H5P_DEFAULT) : -1;
    hid_t data = Exists(entry, "Data1") ? H5Gopen2(entry, "Data1", H5P_DEFAULT) : -1;
    if (Exists(data, "ElementContainerMatrixData")) {
        result = "ElementContainerMatrix";
    } else if (Exists(data, "ElementContainerArrayData")) {
        result = "ElementContainerArray";
    } else if (Exists(data, "ElementContainerData")) {
        result = "ElementContainer";
    }
    if (data >= 0) H5Gclose(data);
    if (entry >= 0) H5Gclose(entry);
    H5Fclose(file);
    return result;
}
