// Stores one spectrum, array of spectra or matrix of arrays as a plain HDF5
// file (the "2016" layout: root data set "version" = "2016", groups
// "Entry1" (NX_class "NXentry") / "Data1" (NX_class "NXdata") and the
// container group below them) and loads such files back. Headers travel as
// their one-line text form.
//
// The whole-file members are the interface; the others are building blocks on
// open HDF5 identifiers (passed as long long). CreateNewFile, PrepareNeXus and
// MakeNewDataGroup return an identifier the caller closes; every other member
// closes what it opens. HDF5's own error printing is off during each member
// and restored afterwards. A failed write returns false after one message;
// a failed read gives a null pointer or false. One thread per object.
#ifndef KOLTA_KOLTADATAIO_HH
#define KOLTA_KOLTADATAIO_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/StringTools.hh"

#include <string>
#include <vector>

class KoltaDataIO {
public:
    KoltaDataIO();
    ~KoltaDataIO();

    // Whole files.
    Bool Write(ElementContainer* E, const std::string& FileName, const std::string& UserName);
    Bool Write(ElementContainerArray* A, const std::string& FileName, const std::string& UserName);
    Bool Write(ElementContainerMatrix* M, const std::string& FileName, const std::string& UserName);
    ElementContainer* ReadElementContainer(const std::string& FileName);
    ElementContainerArray* ReadElementContainerArray(const std::string& FileName);
    ElementContainerMatrix* ReadElementContainerMatrix(const std::string& FileName);
    bool Read(ElementContainer* E, const std::string& FileName);
    bool Read(ElementContainerArray* A, const std::string& FileName);
    bool Read(ElementContainerMatrix* M, const std::string& FileName);
    // "ElementContainer", "ElementContainerArray", "ElementContainerMatrix" or "Unknown".
    std::string PutDataType(const std::string& FileName);

    // Building blocks; scripts use the whole-file members only.
#ifndef SWIG
    void IncertAttribute(long long id, const std::string& name, const std::string& text);
    long long CreateNewFile(const std::string& FileName, const std::string& UserName);
    long long CreateNewFile(const std::string& FileName, const std::string& UserName, const std::string& Version);
    long long PrepareNeXus(long long fileId);
    long long MakeNewDataGroup(long long parentId, const std::string& name);
    void WriteStr(ElementContainer* E, long long parentId, const std::string& name);
    void WriteStr(ElementContainerArray* A, long long parentId, const std::string& name);
    void WriteStr(ElementContainerMatrix* M, long long parentId, const std::string& name);

    void Write(const std::string& value, long long parentId, const std::string& name);
    void Write(UInt4 value, long long parentId, const std::string& name);
    void Write(Int4 value, long long parentId, const std::string& name);
    void Write(Double value, long long parentId, const std::string& name);
    void Write(std::vector<Double>* value, long long parentId, const std::string& name);
    void Write(std::vector<UInt4>* value, long long parentId, const std::string& name);
    void Write(std::vector<Int4>* value, long long parentId, const std::string& name);
    void Write(const Double* value, const UInt4& count, long long parentId, const std::string& name);
    void Write(const Int4* value, const UInt4& count, long long parentId, const std::string& name);
    void Write(const UInt4* value, const UInt4& count, long long parentId, const std::string& name);
    void Write(const std::string* value, const UInt4& count, long long parentId, const std::string& name);
    void Write(std::vector<std::string>* value, long long parentId, const std::string& name);
    void Write(HeaderBase* value, long long parentId, const std::string& name = "HeaderBase");

    std::string tostr(UInt4 value);
    // The text data set name of id, or "null" when there is none.
    void ReadVersion(long long id, const std::string& name, std::string& out);
    void Read(long long id, const std::string& name, UInt4& out);
    void Read(long long id, const std::string& name, std::vector<Double>& out);
    void Read(long long id, const std::string& name, std::string& out);
    void Read(long long id, const std::string& name, std::vector<std::string>& out);
    void Read(long long id, const std::string& name, HeaderBase& out);
    void Read(long long id, const std::string& name, ElementContainer* E);
    void Read(long long id, const std::string& name, ElementContainerArray* A);
    void Read(long long id, const std::string& name, ElementContainerMatrix* M);
    void Read(long long id, ElementContainer* E);
    void Read(long long id, ElementContainerArray* A);
    void Read(long long id, ElementContainerMatrix* M);
#endif

private:
    KoltaDataIO(const KoltaDataIO&);
    KoltaDataIO& operator=(const KoltaDataIO&);

    template <class C>
    Bool _WriteFile(C* c, const std::string& top, const std::string& FileName, const std::string& UserName);
    // Opens the file and its top group after the checks of the readers;
    // negative, with the reader's message printed, when that fails.
    long long _OpenTop(const std::string& FileName, const std::string& top, long long ids[4]);
    void _CloseTop(long long ids[4]);
    // The whole-file readers: false (a null pointer from _ReadNew), after one
    // message headed by caller, when the file contradicts itself.
    template <class C>
    bool _ReadFile(C* c, const std::string& top, const std::string& FileName, const char* caller);
    template <class C>
    C* _ReadNew(const std::string& top, const std::string& FileName, const char* caller);
    // The child group name of id, negative (and the file marked damaged) when
    // it is missing.
    long long _OpenChild(long long id, const std::string& name);
    void _Damaged(const std::string& what) {
        if (_damage.empty()) _damage = what;
    }
    void _WriteNumbers(long long parentId, const std::string& name, long long fileType, long long memType,
                       const void* data, UInt8 count);
    // False, with a message naming the key and the write marked failed, when a
    // vector key of E would not come back whole from "KeyList".
    bool _KeysFit(ElementContainer* E);
    void _Check(long long status) {
        if (status < 0) _writeFailed = true;
    }

    StringTools* _tools;
    bool _status;
    bool _writeFailed;
    // The first thing a read found missing or out of place.
    std::string _damage;
};

#endif
