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

#include <string>
#include <vector>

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

private:
    ReadNeXusFile(const ReadNeXusFile&);
    ReadNeXusFile& operator=(const ReadNeXusFile&);

    bool _Live() const;
    // Opens the data set and takes its shape; false (the data set closed again
    // when it was opened) when it cannot be opened or does not fit.
    bool _OpenFitting(const std::string& Name, int wantRank, int width, std::vector<int64_t>& dims);
    template <typename T>
    void _ReadScalar(const std::string& Name, T& value);
    template <typename T>
    void _ReadVector(const std::string& Name, std::vector<T>& value);

    Int4 _wrapped;
    NXhandle _handle;
    Int4 _current;
};

#endif
