// Reads a NeXus file: walks its groups and entries, asks the shape and type of
// the open data set, reads named data sets into caller variables and reads
// integer attributes. The container readers are built on these primitives.
//
// Files are opened read-only, so read-only files and files another process
// reads stay readable. An object that opened its file closes it on destruction;
// one built around another's handle never does. Values are read with their
// stored type, never converted; a data set whose rank or element width does
// not fit the destination is refused with a message and the destination is
// left as it was, so a file can never make a read overrun its destination.
#ifndef KOLTA_READNEXUSFILE_HH
#define KOLTA_READNEXUSFILE_HH

#include "core/KoltaTypes.hh"

#include <napi.h>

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

class ReadNeXusFile {
public:
    explicit ReadNeXusFile(const std::string& FileName);
    explicit ReadNeXusFile(NXhandle w_handle);
    ~ReadNeXusFile();

    void OpenNeXusFile(const std::string& FileName);
    void CloseNeXusFile();
    NXhandle PutHandle() { return _handle; }
    Int4 PutCurrentNumber() { return _current; }

    // Both return the NeXus status, so that a caller never reads from or
    // closes a group or data set it did not open.
    NXstatus OpenGroup(const std::string& GroupName, const std::string& GroupClass);
    void CloseGroup();
    NXstatus OpenData(const std::string& DataSetName);
    void CloseData();

    std::vector<std::string> GetGroupInfo();
    std::vector<std::string> GetNextEntry();
    NXstatus GetNextEntry2(char* Name, char* nxclass, int* type);
    std::vector<Int4> GetInfo();
    std::vector<Int4> GetInfo2d();

    void ReadData(const std::string& Name, UInt4& value);
    void ReadData(const std::string& Name, Int4& value);
    void ReadData(const std::string& Name, Double& value);
    void ReadData(const std::string& Name, bool& value);
    void ReadData(const std::string& Name, std::string& value);
    void ReadData(const std::string& Name, std::vector<UInt4>& value);
    void ReadData(const std::string& Name, std::vector<Int4>& value);
    void ReadData(const std::string& Name, std::vector<Double>& value);
    void ReadData(const std::string& Name, std::vector<std::string>& value);
    void ReadData(const std::string& Name, std::vector<std::vector<Double> >& value);

    UInt4 ReadDataUInt4(const std::string& Name);
    Int4 ReadDataInt4(const std::string& Name);
    Double ReadDataDouble(const std::string& Name);
    std::string ReadDataString(const std::string& Name);
    std::vector<UInt4> ReadUInt4Vector(const std::string& Name);
    std::vector<Int4> ReadInt4Vector(const std::string& Name);
    std::vector<Double> ReadDoubleVector(const std::string& Name);
    std::vector<std::string> ReadStringVector(const std::string& Name);

    // The value of the attribute Name of the open item; throws the Int4 -1 when
    // the item has no such attribute holding one value of T's width.
    // Instantiated for UInt4.
    template <typename T>
    T GetAttribute2(const std::string& name);
    // NXgetattr on the given handle into *value; returns the NeXus status.
    template <typename T>
    UInt4 GetAttribute3(void* handle, std::string name, T* value, int length, int type);

    // ---- container layouts
    // Scripts reach the named readers through the binding's own forms.
#ifndef SWIG
    // The container group Name read into t: version 2 through t's NXread,
    // a group without a version through the legacy reader, any other version
    // refused with a message (t unchanged).
    void ReadData(const std::string& Name, HeaderBase& t);
    void ReadData(const std::string& Name, ElementContainer& t);
    void ReadData(const std::string& Name, ElementContainerArray& t);
    void ReadData(const std::string& Name, ElementContainerMatrix& t);
    void ReadData(const std::string& Name, UInt4Container& t);
    void ReadData(const std::string& Name, UInt4ContainerArray& t);
    void ReadData(const std::string& Name, UInt4ContainerMatrix& t);
    // t's NXread on the group that is open, without a version check.
    void ReadData2(HeaderBase& t);
    void ReadData2(ElementContainer& t);
    void ReadData2(ElementContainerArray& t);
    void ReadData2(ElementContainerMatrix& t);
    void ReadData2(UInt4Container& t);
    void ReadData2(UInt4ContainerArray& t);
    void ReadData2(UInt4ContainerMatrix& t);
    // Map groups: afterwards t holds exactly the entries of the group.
    void ReadData(const std::string& Name, std::map<std::string, Int4>& t);
    void ReadData(const std::string& Name, std::map<std::string, std::vector<Double> >& t);
    // Vector-of-pointers groups; t owns the vectors it points to.
    void ReadData(const std::string& Name, std::vector<std::vector<UInt4>*>& t);
    void ReadData(const std::string& Name, std::vector<std::vector<Double>*>& t);

    HeaderBase ReadHeaderBase(const std::string& Name);
    ElementContainer ReadElementContainer(const std::string& Name);
    ElementContainerArray ReadElementContainerArray(const std::string& Name);
    ElementContainerMatrix ReadElementContainerMatrix(const std::string& Name);
    UInt4Container ReadUInt4Container(const std::string& Name);
    UInt4ContainerArray ReadUInt4ContainerArray(const std::string& Name);
    UInt4ContainerMatrix ReadUInt4ContainerMatrix(const std::string& Name);
    // New containers that the caller owns.
    ElementContainer* ReadElementContainerP(const std::string& Name);
    ElementContainerArray* ReadElementContainerArrayP(const std::string& Name);
    ElementContainerMatrix* ReadElementContainerMatrixP(const std::string& Name);

    // Legacy layout: ReadData1 reads the group that is open; the named forms
    // open Name, read a fresh container and close it again.
    void ReadData1(HeaderBase& t);
    void ReadData1(ElementContainer& t);
    void ReadData1(ElementContainerArray& t);
    void ReadData1(ElementContainerMatrix& t);
    void ReadData1(UInt4Container& t);
    void ReadData1(UInt4ContainerArray& t);
    void ReadData1(UInt4ContainerMatrix& t);
    HeaderBase ReadHeaderBase1(const std::string& Name);
    ElementContainer ReadElementContainer1(const std::string& Name);
    ElementContainerArray ReadElementContainerArray1(const std::string& Name);
    UInt4Container ReadUInt4Container1(const std::string& Name);
    UInt4ContainerArray ReadUInt4ContainerArray1(const std::string& Name);
    // The group Name as a two-dimensional container; an empty one when the
    // group cannot be opened or its dimension vector asks for more spectra
    // than the group holds items.
    TwoDimElementContainer ReadTwoDimElementContainer(const std::string& Name);
#endif

private:
    ReadNeXusFile(const ReadNeXusFile&);
    ReadNeXusFile& operator=(const ReadNeXusFile&);

    bool _Live() const;
    // True when Name may be handed to the API below the current group
    // (NeXusNames); a longer name would overrun the API's own buffers.
    bool _Openable(const std::string& Name);
    // True when every item name of the current group fits a buffer of that
    // many bytes; otherwise false after a message headed by caller.
    bool _Walkable(size_t buffer, const char* caller);
    // Opens the data set and takes its shape; false (the data set closed again
    // when it was opened) when it cannot be opened or does not fit.
    bool _OpenFitting(const std::string& Name, int wantRank, int width, std::vector<int64_t>& dims);
    template <typename T>
    void _ReadScalar(const std::string& Name, T& value);
    template <typename T>
    void _ReadVector(const std::string& Name, std::vector<T>& value);
    template <class C>
    void _ReadVersioned(const std::string& Name, C& t);
    template <class P>
    void _ReadPointerVector(const std::string& Name, std::vector<P*>& t);
    template <class M>
    void _ReadMap(const std::string& Name, M& t);
    template <class V, class C>
    void _ReadLegacyVector(V& t, const char* headerName, const char* childWord);
    // Reads the legacy group Name into t and closes it again; t stays as it
    // is when there is no such group.
    template <class C>
    void _ReadLegacyGroup(const std::string& Name, C& t);
    template <class C>
    C _ReadLegacyGroup(const std::string& Name) {
        C t;
        _ReadLegacyGroup(Name, t);
        return t;
    }
    // The entry names of the open group, listed before any of them is read,
    // since reading moves the API's position in the group.
    std::vector<std::string> _EntryNames();

    Int4 _wrapped;
    NXhandle _handle;
    Int4 _current;
    // The group whose longest item name _Walkable last measured.
    std::string _measured;
    size_t _longest;
    // The first thing a container read found missing or out of place, empty
    // while the file agrees with itself; the whole-file readers refuse a file
    // that does not.
    std::string _damage;
    void _Damaged(const std::string& what) {
        if (_damage.empty()) _damage = what;
    }
    // The path of Name below the current group (of that group when Name is
    // empty), for messages.
    std::string _Where(const std::string& Name);
    friend class NeXusFileIO;
    // The containers' own layout members use the checked group and entry helpers.
    friend class HeaderBase;
    friend class ElementContainer;
    friend class ElementContainerArray;
    friend class ElementContainerMatrix;
    friend class UInt4Container;
    friend class UInt4ContainerArray;
    friend class UInt4ContainerMatrix;
};

#endif
