// Writes a NeXus file (HDF5 back end) one primitive at a time: groups, named
// one- or two-dimensional data sets of the value types the containers use,
// attributes on the open item, and links. The container layouts are built on
// these primitives.
//
// Data sets, and the groups the container layouts make, are written through
// HDF5 on the file the NeXus API holds open, below the API's current group,
// so that a data set of a few bytes costs about a hundred bytes of file: no
// filter under 1 KiB (deflate gains nothing there), its values inside its
// object header, groups and headers in the compact forms of HDF5 1.10. The
// tree (names, types, shapes, values, attributes) is the one the NeXus API
// makes; the API's own position is never moved by them.
//
// Ownership: an object that opened its file closes it on destruction; an object
// built around another's handle never does (only CloseNeXusFile closes it). No
// copy of written data is kept. Failed NeXus calls are reported by the NeXus
// API on standard error and writing goes on with the next call; on a file that
// could not be created every operation does nothing.
#ifndef KOLTA_WRITENEXUSFILE_HH
#define KOLTA_WRITENEXUSFILE_HH

#include "core/KoltaTypes.hh"

#include <hdf5.h>
#include <napi.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class HeaderBase;
class ElementContainer;
class ElementContainerArray;
class ElementContainerMatrix;
class UInt4Container;
class UInt4ContainerArray;
class UInt4ContainerMatrix;
class TwoDimElementContainer;

class WriteNeXusFile {
public:
    WriteNeXusFile(const std::string& FileName, const std::string& UserName = "UserName", UInt4 CompMode = 1);
    WriteNeXusFile(NXhandle r_handle, UInt4 CompMode = 1);
    ~WriteNeXusFile();

    void CloseNeXusFile();
    void CreateNeXusFile(const std::string& FileName, const std::string& UserName);
    NXhandle PutHandle() { return _handle; }
    NXlink PutLink() { return _link; }

    void MakeOpenGroup(const std::string& Name, const std::string& Class);
    void CloseGroup();
    void CloseData();
    void MakeLink(NXlink Link);

    void WriteData(const std::string& Name, UInt4 value);
    void WriteData(const std::string& Name, Int4 value);
    void WriteData(const std::string& Name, Double value);
    void WriteData(const std::string& Name, bool value);
    void WriteData(const std::string& Name, std::string value);
#ifndef SWIG
    // Without it a string literal would pick the bool form.
    void WriteData(const std::string& Name, const char* value) { WriteData(Name, std::string(value == NULL ? "" : value)); }
#endif
    void WriteData(const std::string& Name, const UInt4* value, UInt4 size);
    void WriteData(const std::string& Name, const Int4* value, UInt4 size);
    void WriteData(const std::string& Name, const Double* value, UInt4 size);
    void WriteData(const std::string& Name, const Double* value, UInt4 size1, UInt4 size2);
    // The table WriteData(Name, value, rows.size(), cols) makes when value
    // holds the rows end to end, written from the rows where they lie; each
    // row holds at least cols values.
    void WriteRows(const std::string& Name, const std::vector<const Double*>& rows, UInt4 cols);
    void WriteData(const std::string& Name, const std::vector<UInt4>& value);
    void WriteData(const std::string& Name, const std::vector<Int4>& value);
    void WriteData(const std::string& Name, const std::vector<Double>& value);
    void WriteData(const std::string& Name, const std::vector<std::vector<Double> >& value);
    void WriteData(const std::string& Name, const std::vector<std::string>& value);
    void WriteDataP(const std::string& Name, std::vector<Double>* value);
    void WriteDataWithAttribute(const std::string& Name, std::string value, const std::string& attrname, std::string attrvalue);

    void AppendAttribute(const std::string& Name, Int4 value);
    void AppendAttribute(const std::string& Name, UInt4 value);
    void AppendAttribute(const std::string& Name, Double value);
    void AppendAttribute(const std::string& Name, std::string value);
#ifndef SWIG
    void AppendAttribute(const std::string& Name, const char* value) { AppendAttribute(Name, std::string(value == NULL ? "" : value)); }
#endif
    void AppendAttribute(const std::string& Name, std::vector<Int4> value);
    void AppendAttribute(const std::string& Name, std::vector<Double> value);
    void AppendAttribute(const std::string& Name, std::vector<std::string> value);
    // One attribute per entry of the header, named by its key.
    void AppendAttribute(HeaderBase* header);

    // True while every NeXus call of this object has succeeded, so that a
    // whole-file writer can tell its caller that the file is incomplete.
    bool PutWriteStatus() const { return _good; }

    // ---- container layouts
    // Scripts reach these through one name per container type.
#ifndef SWIG
    // Versioned container groups: the group Name ("KoltaLibData" when empty)
    // marked with "version" = 2 and filled by the container's NXwrite.
    void WriteData(const std::string& Name, const HeaderBase& t);
    void WriteData(const std::string& Name, const ElementContainer& t);
    void WriteData(const std::string& Name, const ElementContainerArray& t);
    void WriteData(const std::string& Name, const ElementContainerMatrix& t);
    void WriteData(const std::string& Name, const UInt4Container& t);
    void WriteData(const std::string& Name, const UInt4ContainerArray& t);
    void WriteData(const std::string& Name, const UInt4ContainerMatrix& t);
    // A group ("vector_pointer_data" when Name is empty) holding "size" and
    // item Name + i for every pointed-to object i.
    template <class T>
    void WriteData(const std::string& Name, const std::vector<T*>& t);
    // A group ("map_data" when Name is empty) holding one item per entry,
    // named by its key, in key order.
    template <class T>
    void WriteData(const std::string& Name, const std::map<std::string, T>& t);

    // Legacy, unversioned groups (named after the type when Name is empty).
    // WriteData1 works on a copy, WriteDataP through the pointer; both write
    // the same bytes.
    void WriteData1(const std::string& Name, HeaderBase t);
    void WriteData1(const std::string& Name, ElementContainer t);
    void WriteData1(const std::string& Name, ElementContainerArray t);
    void WriteData1(const std::string& Name, ElementContainerMatrix t);
    void WriteData1(const std::string& Name, UInt4Container t);
    void WriteData1(const std::string& Name, UInt4ContainerArray t);
    void WriteData1(const std::string& Name, UInt4ContainerMatrix t);
    void WriteData1(const std::string& Name, TwoDimElementContainer t);
    void WriteDataP(const std::string& Name, ElementContainer* t);
    void WriteDataP(const std::string& Name, ElementContainerArray* t);
    void WriteDataP(const std::string& Name, ElementContainerMatrix* t);
    void WriteDataP(const std::string& Name, HeaderBase* t);
#endif

private:
    WriteNeXusFile(const WriteNeXusFile&);
    WriteNeXusFile& operator=(const WriteNeXusFile&);

    bool _Live() const;
    // One data set from contiguous memory; a zero dimension gives an empty,
    // uncompressed data set of exactly that shape.
    void _WriteSet(const std::string& Name, int type, int rank, const UInt8* dims, const void* data, bool compressible,
                   const Double* const* rows = NULL);
    // The rows of a 2-D Double set into its contiguous storage.
    static bool _WriteRowsInto(hid_t set, const Double* const* rows, hsize_t count, hsize_t cols);
    void _WriteText(const std::string& Name, const std::string& value, const std::string* attrname, const std::string* attrvalue);
    template <typename T>
    void _WritePointer(const std::string& Name, int type, const T* value, UInt4 size);
    // Opens the group (made when missing); false, with the write status
    // lowered, when it cannot be opened, so nothing lands in the parent.
    bool _OpenGroup(const std::string& Name, const std::string& Class);
    void _CloseGroupWithLink();
    template <class C>
    void _WriteVersioned(const std::string& Name, const C& t);
    // The legacy writers; the UInt4 forms return how many containers had
    // Double vectors that the layout cannot hold.
    UInt4 _Legacy(const std::string& Name, const HeaderBase& t);
    UInt4 _Legacy(const std::string& Name, ElementContainer& t);
    UInt4 _Legacy(const std::string& Name, ElementContainerArray& t);
    UInt4 _Legacy(const std::string& Name, ElementContainerMatrix& t);
    UInt4 _Legacy(const std::string& Name, UInt4Container& t);
    UInt4 _Legacy(const std::string& Name, UInt4ContainerArray& t);
    UInt4 _Legacy(const std::string& Name, UInt4ContainerMatrix& t);
    UInt4 _Legacy(const std::string& Name, TwoDimElementContainer& t);
    template <class V>
    UInt4 _LegacyVector(const std::string& Name, V& t, const char* defaultName, const char* childWord,
                        const char* headerName);
    static void _WarnDroppedDoubles(UInt4 count);
    // False, with a message naming the key and the write status lowered, when
    // a key would not come back whole from a legacy "KeyList".
    bool _LegacyKeysFit(const std::vector<std::string>& keys);
    // The same for X, Y and error keys stored as texts, which come back
    // without white space at either end.
    bool _KeysKeepTheirEnds(const std::vector<std::string>& keys);

    // The groups opened through HDF5, innermost last; the first is the NeXus
    // API's current group, opened while any of them is.
    struct _Group {
        hid_t id;
        std::string path;
    };
    bool _Begin();
    void _End();
    hid_t _Here() const { return _groups.back().id; }
    std::string _PathOf(const std::string& Name) const;
    // False, with the write status lowered and a message naming the limit,
    // when Name may not stand in the innermost open group: the NeXus API
    // could not open it again on reading.
    bool _Fits(const std::string& Name);
    void _MakeProperties();
    bool _PutAttribute(hid_t target, const std::string& Name, hid_t type, int rank, hsize_t n, const void* value);

    Int4 _compression;
    Int4 _wrapped;
    std::vector<_Group> _groups;
    hid_t _compactSet;
    hid_t _contiguousSet;
    hid_t _groupCreation;
    NXhandle _handle;
    NXlink _link;
    bool _good;
    // The containers' own layout members use the checked group and entry helpers.
    friend class HeaderBase;
    friend class ElementContainer;
    friend class ElementContainerArray;
    friend class ElementContainerMatrix;
    friend class UInt4Container;
    friend class UInt4ContainerArray;
    friend class UInt4ContainerMatrix;
};

template <class T>
void WriteNeXusFile::WriteData(const std::string& Name, const std::vector<T*>& t) {
    const std::string group = Name.empty() ? std::string("vector_pointer_data") : Name;
    if (!_OpenGroup(group, "NXdata")) return;
    WriteData("size", static_cast<UInt4>(t.size()));
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == NULL) continue;
        WriteData(Name + std::to_string(i), *t[i]);
    }
    _CloseGroupWithLink();
}

template <class T>
void WriteNeXusFile::WriteData(const std::string& Name, const std::map<std::string, T>& t) {
    const std::string group = Name.empty() ? std::string("map_data") : Name;
    if (!_OpenGroup(group, "NXdata")) return;
    for (typename std::map<std::string, T>::const_iterator it = t.begin(); it != t.end(); ++it) {
        WriteData(it->first, it->second);
    }
    _CloseGroupWithLink();
}

#endif
