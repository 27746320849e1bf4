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

#include "core/ArchiveFileStream.hh"
#include "core/ArchiveSupport.hh"
#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/UInt4Container.hh"
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <omp.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

// A split archive set of which some part could not be read; the returning
// split loads raise it where the in-place ones answer false.
class SplitArchiveIncomplete : public std::runtime_error {
public:
    explicit SplitArchiveIncomplete(const std::string& what) : std::runtime_error(what) {}
};

template <class Archive>
class ReadSerializationFile {
public:
    explicit ReadSerializationFile(const char* filename)
        : _stream(filename), _archive(_Open(_stream)), _filename(filename),
          _failed(false) {}
    // The XML archive parses its end tag when destroyed and would throw from
    // its destructor after a failed or partial read; a reader has nothing
    // left to check at that point, so the stream is closed to it first.
    ~ReadSerializationFile() { _stream.setstate(std::ios::failbit); }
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
    void Load(ElementContainerArray& data) { _Get("ElementContainerArray", data); }
    void Load(ElementContainerMatrix& data) { _Get("ElementContainerMatrix", data); }
    void Load(UInt4Container& data) { _Get("UInt4Container", data); }
    void Load(UInt4ContainerArray& data) { _Get("UInt4ContainerArray", data); }
    void Load(UInt4ContainerMatrix& data) { _Get("UInt4ContainerMatrix", data); }

    HeaderBase LoadHeaderBase() { return _Returning<HeaderBase>(); }
    ElementContainer LoadElementContainer() { return _Returning<ElementContainer>(); }
    ElementContainerArray LoadElementContainerArray() { return _Returning<ElementContainerArray>(); }
    ElementContainerMatrix LoadElementContainerMatrix() { return _Returning<ElementContainerMatrix>(); }
    UInt4Container LoadUInt4Container() { return _Returning<UInt4Container>(); }
    UInt4ContainerArray LoadUInt4ContainerArray() { return _Returning<UInt4ContainerArray>(); }
    UInt4ContainerMatrix LoadUInt4ContainerMatrix() { return _Returning<UInt4ContainerMatrix>(); }

    // A split set whose master entries come next: true when the header part
    // and every child part were read. A part that is missing or unreadable is
    // reported and its slots hold empty children (never more than one above
    // the largest part read, as the writer's groups differ by at most one;
    // none when no child part could be read). Part names other than bare file
    // names, or entries that disagree, refuse the set with ArchiveContentError
    // before anything is changed.
    Bool SplitLoad(ElementContainerArray& data) { return _SplitLoad<ElementContainerArray, ElementContainer>(data); }
    Bool SplitLoad(ElementContainerMatrix& data) {
        return _SplitLoad<ElementContainerMatrix, ElementContainerArray>(data);
    }
    ElementContainerArray SplitLoadElementContainerArray() { return _SplitReturning<ElementContainerArray>(); }
    ElementContainerMatrix SplitLoadElementContainerMatrix() { return _SplitReturning<ElementContainerMatrix>(); }
    Bool SplitLoad(UInt4ContainerArray& data) { return _SplitLoad<UInt4ContainerArray, UInt4Container>(data); }
    Bool SplitLoad(UInt4ContainerMatrix& data) { return _SplitLoad<UInt4ContainerMatrix, UInt4ContainerArray>(data); }
    UInt4ContainerArray SplitLoadUInt4ContainerArray() { return _SplitReturning<UInt4ContainerArray>(); }
    UInt4ContainerMatrix SplitLoadUInt4ContainerMatrix() { return _SplitReturning<UInt4ContainerMatrix>(); }

    const std::string& PutFileName() const { return _filename; }

private:
    // The stream is opened by its member initialiser; the archive reads and
    // checks its header from it at once.
    static std::istream& _Open(std::istream& s) {
        KoltaArchive::CheckSignatureLength(s, static_cast<const CheckedArchive*>(nullptr));
        return s;
    }

    // Loads of at least this many bytes read the file ahead on a thread.
    static const std::size_t READ_AHEAD_BYTES = 4 * KoltaArchive::FILE_BLOCK_BYTES;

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
        KoltaArchive::ReadAheadScope ahead(_stream, READ_AHEAD_BYTES);
        try {
            _archive >> boost::serialization::make_nvp(name, data);
        } catch (...) {
            _failed = true;
            throw;
        }
    }

    template <class T>
    T _SplitReturning() {
        T data;
        if (!SplitLoad(data))
            throw SplitArchiveIncomplete("split archive set of " + _filename + " is incomplete; see the messages above");
        return data;
    }

    static Bool _BareName(const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find('\\') == std::string::npos;
    }

    static void _PartMessage(const std::string& path, const char* what) {
#pragma omp critical(kolta_split_load_message)
        std::cout << "part of serialization file for NeutronVector<T,H> " << path << what << std::endl;
    }

    // Loads one binary part; false (with the message) when it cannot be read.
    template <class T>
    static Bool _ReadPart(const std::string& path, const char* name, T& data) {
        boost::system::error_code ec;
        const boost::filesystem::file_status st = boost::filesystem::status(path, ec);
        if (st.type() == boost::filesystem::file_not_found) {
            _PartMessage(path, " not exist");
            return false;
        }
        if (ec || st.type() != boost::filesystem::regular_file) {
            _PartMessage(path, " not readable");
            return false;
        }
        try {
            KoltaArchive::BlockIFStream in(path);
            KoltaArchive::CheckSignatureLength(in, static_cast<const KoltaArchive::CheckedBinaryIArchive*>(nullptr));
            KoltaArchive::CheckedBinaryIArchive part(in, 0);
            KoltaArchive::LoadScope scope;
            KoltaArchive::ReadAheadScope ahead(in, READ_AHEAD_BYTES);
            part >> boost::serialization::make_nvp(name, data);
        } catch (const std::exception& e) {
#pragma omp critical(kolta_split_load_message)
            std::cout << "part of serialization file for NeutronVector<T,H> " << path << " not readable: " << e.what()
                      << std::endl;
            return false;
        }
        return true;
    }

    template <class Container, class Child>
    Bool _SplitLoad(Container& data) {
        if (_failed) throw ArchiveContentError("ReadSerializationFile: an earlier load failed on " + _filename);
        std::vector<std::string> names;
        std::vector<UInt4> sizes;
        {
            KoltaArchive::LoadScope scope(&_stream);
            try {
                data.preload(_archive, names, sizes);
            } catch (...) {
                _failed = true;
                throw;
            }
        }
        if (names.empty() || sizes.size() != names.size() - 1)
            throw ArchiveContentError("split archive set of " + _filename + ": part names and sizes disagree");
        for (const std::string& name : names)
            if (!_BareName(name))
                throw ArchiveContentError("split archive set of " + _filename + ": part name \"" + name +
                                          "\" is not a plain file name");

        const boost::filesystem::path dir = boost::filesystem::path(_filename).parent_path();
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back(dir.empty() ? name : (dir / name).string());

        Bool complete = _ReadPart(paths[0], "Header", *data.PutHeaderPointer());

        const UInt4 n = static_cast<UInt4>(sizes.size());
        std::vector<std::vector<Child*> > parts(n);
        std::vector<char> read(n, 0);
        omp_set_num_threads(std::min({2, omp_get_max_threads(), omp_get_num_procs()}));
#pragma omp parallel for schedule(static)
        for (UInt4 i = 0; i < n; ++i) {
            std::vector<Child*>& list = parts[i];
            Bool ok = _ReadPart(paths[i + 1], "StoredContainers", list);
            if (ok && list.size() != sizes[i]) {
                _PartMessage(paths[i + 1], " not readable: it holds another number of children than its entry");
                ok = false;
            }
            if (!ok) {
                for (Child* c : list) delete c;
                list.clear();
            }
            read[i] = ok ? 1 : 0;
        }

        UInt4 largest = 0;
        Bool anyRead = false;
        for (UInt4 i = 0; i < n; ++i)
            if (read[i]) {
                largest = std::max(largest, sizes[i]);
                anyRead = true;
            }
        std::vector<Child*> children;
        for (UInt4 i = 0; i < n; ++i) {
            if (read[i]) {
                children.insert(children.end(), parts[i].begin(), parts[i].end());
                continue;
            }
            complete = false;
            const UInt4 empty = anyRead ? std::min<UInt4>(sizes[i], largest + 1) : 0;
            for (UInt4 k = 0; k < empty; ++k) children.push_back(new Child());
        }
        data._TakeChildren(children);
        return complete;
    }

    // Files are read by the suite's own archive of the same layout, which
    // refuses what would take the library's reader out of its tables.
    typedef typename KoltaArchive::Checked<Archive>::type CheckedArchive;

    KoltaArchive::BlockIFStream _stream;
    CheckedArchive _archive;
    std::string _filename;
    Bool _failed;
};

#ifndef SWIG
extern template class ReadSerializationFile<boost::archive::binary_iarchive>;
extern template class ReadSerializationFile<boost::archive::text_iarchive>;
extern template class ReadSerializationFile<boost::archive::xml_iarchive>;

#endif
#endif
