// Reads back, in the order they were saved, what a WriteSerializationFile of
// the same archive kind wrote: numbers, vectors, headers and containers, and
// split sets (master entries here, parts beside this file).
//
// Failures leave as exceptions: the archive library's for a file that is
// missing, of another kind, truncated or read in another order, and
// ArchiveContentError for content that no saved container can have. After a
// failed load the archive's position is lost, so every later load on the
// same reader is refused.
#ifndef KOLTA_READSERIALIZATIONFILE_HH
#define KOLTA_READSERIALIZATIONFILE_HH

#include "core/ArchiveSupport.hh"
#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"

#include <fstream>
#include <string>
#include <vector>

template <class Archive>
class ReadSerializationFile {
public:
    explicit ReadSerializationFile(const char* filename)
        : _stream(filename, std::ios::binary | std::ios::in), _archive(_Open(_stream)), _filename(filename),
          _failed(false) {}
    ReadSerializationFile(const ReadSerializationFile&) = delete;
    ReadSerializationFile& operator=(const ReadSerializationFile&) = delete;

    UInt4 LoadUInt4() { return _Returning<UInt4>(); }
    std::vector<UInt4> LoadUInt4Vector() { return _Returning<std::vector<UInt4> >(); }
    Int4 LoadInt4() { return _Returning<Int4>(); }
    std::vector<Int4> LoadInt4Vector() { return _Returning<std::vector<Int4> >(); }
    std::string LoadStr() { return _Returning<std::string>(); }
    std::vector<std::string> LoadStringVector() { return _Returning<std::vector<std::string> >(); }
    Double LoadDouble() { return _Returning<Double>(); }
    std::vector<Double> LoadDoubleVector() { return _Returning<std::vector<Double> >(); }

    void Load(UInt4& data) { _Get("UInt4Val", data); }
    void Load(Int4& data) { _Get("Int4Val", data); }
    void Load(std::string& data) { _Get("StringVal", data); }
    void Load(Double& data) { _Get("DoubleVal", data); }
    void Load(std::vector<UInt4>& data) { _Get("UInt4VectorVal", data); }
    void Load(std::vector<Int4>& data) { _Get("Int4VectorVal", data); }
    void Load(std::vector<std::string>& data) { _Get("StringVectorVal", data); }
    void Load(std::vector<Double>& data) { _Get("DoubleVectorVal", data); }
    void Load(HeaderBase& data) { _Get("HeaderBase", data); }
    void Load(ElementContainer& data) { _Get("ElementContainer", data); }
    // ---- array and matrix containers: in-place loads

    HeaderBase LoadHeaderBase() { return _Returning<HeaderBase>(); }
    ElementContainer LoadElementContainer() { return _Returning<ElementContainer>(); }
    // ---- array and matrix containers: returning loads

    const std::string& PutFileName() const { return _filename; }

private:
    // The stream is opened by its member initialiser; the archive reads and
    // checks its header from it at once.
    static std::ifstream& _Open(std::ifstream& s) {
        KoltaArchive::CheckSignatureLength(s, static_cast<const Archive*>(nullptr));
        return s;
    }

    template <class T>
    T _Returning() {
        T data = T();
        Load(data);
        return data;
    }

    template <class T>
    void _Get(const char* name, T& data) {
        if (_failed) throw ArchiveContentError("ReadSerializationFile: an earlier load failed on " + _filename);
        KoltaArchive::LoadScope scope(&_stream);
        try {
            _archive >> boost::serialization::make_nvp(name, data);
        } catch (...) {
            _failed = true;
            throw;
        }
    }

    std::ifstream _stream;
    Archive _archive;
    std::string _filename;
    Bool _failed;
};

extern template class ReadSerializationFile<boost::archive::binary_iarchive>;
extern template class ReadSerializationFile<boost::archive::text_iarchive>;
extern template class ReadSerializationFile<boost::archive::xml_iarchive>;

#endif
