// Writes a NeXus file (HDF5 back end) one primitive at a time: groups, named
// one- or two-dimensional data sets of the value types the containers use,
// attributes on the open item, and links. The container layouts are built on
// these primitives.
//
// Ownership: an object that opened its file closes it on destruction; an object
// built around another's handle never does (only CloseNeXusFile closes it). No
// copy of written data is kept. Failed NeXus calls are reported by the NeXus
// API on standard error and writing goes on with the next call; on a file that
// could not be created every operation does nothing.
#ifndef KOLTA_WRITENEXUSFILE_HH
#define KOLTA_WRITENEXUSFILE_HH

#include "core/KoltaTypes.hh"

#include <napi.h>

#include <string>
#include <vector>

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

private:
    WriteNeXusFile(const WriteNeXusFile&);
    WriteNeXusFile& operator=(const WriteNeXusFile&);

    bool _Live() const;
    // One data set from contiguous memory; a zero dimension gives an empty,
    // uncompressed data set of exactly that shape.
    void _WriteSet(const std::string& Name, int type, int rank, const UInt8* dims, const void* data, bool compressible);
    void _WriteText(const std::string& Name, const std::string& value, const std::string* attrname, const std::string* attrvalue);
    template <typename T>
    void _WritePointer(const std::string& Name, int type, const T* value, UInt4 size);

    Int4 _compression;
    Int4 _wrapped;
    NXhandle _handle;
    NXlink _link;
};

#endif
