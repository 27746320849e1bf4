// Writes numbers, vectors, headers and containers into one Boost archive file
// (binary, text or XML, by the template argument), one element per Save, in
// the order of the calls; a reader of the same kind reads them back in that
// order. The archive and the file are complete only once the writer is
// destroyed.
//
// SplitSave writes a large array or matrix as a split set: the master entries
// go into this archive, the header and the groups of children into binary
// part files beside it, named after this file with a running number
// (NAME.0000, NAME.0001, ...). A later SplitSave on the same writer goes on
// counting, so it never overwrites the parts of an earlier one.
//
// Archive errors (a file that cannot be opened, a full disk) leave as the
// archive library's exceptions; nothing is printed.
#ifndef KOLTA_WRITESERIALIZATIONFILE_HH
#define KOLTA_WRITESERIALIZATIONFILE_HH

#include "core/ArchiveSupport.hh"
#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#include <fstream>
#include <string>
#include <vector>

template <class Archive>
class WriteSerializationFile {
public:
    explicit WriteSerializationFile(const char* filename)
        : _stream(filename, std::ios::binary | std::ios::out), _archive(_stream, 0), _filename(filename), _nextPart(0) {}
    WriteSerializationFile(const WriteSerializationFile&) = delete;
    WriteSerializationFile& operator=(const WriteSerializationFile&) = delete;

    void Save(const UInt4& data) { _Put("UInt4Val", data); }
    void Save(const Int4& data) { _Put("Int4Val", data); }
    void Save(const std::string& data) { _Put("StringVal", data); }
    void Save(const Double& data) { _Put("DoubleVal", data); }
    void Save(const std::vector<UInt4>& data) { _Put("UInt4VectorVal", data); }
    void Save(const std::vector<Int4>& data) { _Put("Int4VectorVal", data); }
    void Save(const std::vector<std::string>& data) { _Put("StringVectorVal", data); }
    void Save(const std::vector<Double>& data) { _Put("DoubleVectorVal", data); }
    void Save(const HeaderBase& data) { _Put("HeaderBase", data); }
    void Save(const ElementContainer& data) { _Put("ElementContainer", data); }
    // ---- array and matrix containers

    const std::string& PutFileName() const { return _filename; }

private:
    template <class T>
    void _Put(const char* name, const T& data) {
        _archive << boost::serialization::make_nvp(name, data);
    }

    std::ofstream _stream;
    Archive _archive;
    std::string _filename;
    // First part number of the next split set.
    UInt4 _nextPart;
};

extern template class WriteSerializationFile<boost::archive::binary_oarchive>;
extern template class WriteSerializationFile<boost::archive::text_oarchive>;
extern template class WriteSerializationFile<boost::archive::xml_oarchive>;

#endif
