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
// counting, so it never overwrites the parts of an earlier one. A split
// number of 0 is refused for a container with children (reported, nothing
// written); a container without children gives its header-only set.
//
// Archive errors (a file that cannot be opened, a full disk) leave as the
// archive library's exceptions; nothing else is printed.
#ifndef KOLTA_WRITESERIALIZATIONFILE_HH
#define KOLTA_WRITESERIALIZATIONFILE_HH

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

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#include <boost/filesystem/path.hpp>

#include <omp.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

template <class Archive>
class WriteSerializationFile {
public:
    explicit WriteSerializationFile(const char* filename)
        : _stream(filename), _archive(_stream, 0), _filename(filename), _nextPart(0) {}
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
    void Save(const ElementContainerArray& data) { _Put("ElementContainerArray", data); }
    void Save(const ElementContainerMatrix& data) { _Put("ElementContainerMatrix", data); }
    void Save(const UInt4Container& data) { _Put("UInt4Container", data); }
    void Save(const UInt4ContainerArray& data) { _Put("UInt4ContainerArray", data); }
    void Save(const UInt4ContainerMatrix& data) { _Put("UInt4ContainerMatrix", data); }

    void SplitSave(const ElementContainerArray& data, const unsigned int splitnum = 1) {
        _SplitSave<ElementContainerArray, ElementContainer>(data, splitnum, "ElementContainerArray");
    }
    void SplitSave(const ElementContainerMatrix& data, const unsigned int splitnum = 1) {
        _SplitSave<ElementContainerMatrix, ElementContainerArray>(data, splitnum, "ElementContainerMatrix");
    }
    void SplitSave(const UInt4ContainerArray& data, const unsigned int splitnum = 1) {
        _SplitSave<UInt4ContainerArray, UInt4Container>(data, splitnum, "UInt4ContainerArray");
    }
    void SplitSave(const UInt4ContainerMatrix& data, const unsigned int splitnum = 1) {
        _SplitSave<UInt4ContainerMatrix, UInt4ContainerArray>(data, splitnum, "UInt4ContainerMatrix");
    }

    const std::string& PutFileName() const { return _filename; }

private:
    // Binary archives hand the vectors of the object being saved to the file
    // where they lie instead of copying them into the stream's block; the
    // object is unchanged until the save returns.
    static constexpr bool kLends = std::is_same<Archive, boost::archive::binary_oarchive>::value;

    template <class T>
    void _Put(const char* name, const T& data) {
        if (kLends) {
            KoltaArchive::LendScope lend(_stream);
            _archive << boost::serialization::make_nvp(name, data);
            if (!lend.End()) _StreamError(_filename);
        } else {
            _archive << boost::serialization::make_nvp(name, data);
        }
    }

    static std::string _PartPath(const std::string& master, const std::string& name) {
        boost::filesystem::path dir = boost::filesystem::path(master).parent_path();
        return dir.empty() ? name : (dir / name).string();
    }

    // A part is checked once closed, so a full disk does not pass unnoticed.
    template <class T>
    static void _WritePart(const std::string& path, const char* name, const T& data) {
        KoltaArchive::BlockOFStream out(path);
        {
            KoltaArchive::LeanBinaryOArchive part(out, 0);
            KoltaArchive::LendScope lend(out);
            part << boost::serialization::make_nvp(name, data);
            if (!lend.End()) _StreamError(path);
        }
        out.close();
        if (out.fail()) _StreamError(path);
    }

    static void _StreamError(const std::string& path) {
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error, path.c_str()));
    }

    template <class Container, class Child>
    void _SplitSave(const Container& data, const unsigned int splitnum, const char* type) {
        // No part would hold the children: the set would load back empty
        // without a word, so it is refused before anything is written.
        if (splitnum == 0 && data.PutSize() > 0) {
            std::cout << "WriteSerializationFile::SplitSave(" << type << ",unsigned int)" << std::endl;
            std::cout << "The split number is 0, but the container holds " << data.PutSize()
                      << " children; no part could hold them." << std::endl;
            std::cout << "Nothing is written; give a split number of 1 or more." << std::endl;
            return;
        }
        const std::vector<std::string> names = data.presave(_archive, _filename, splitnum, _nextPart);
        _nextPart += static_cast<UInt4>(names.size());
        const UInt4 m = static_cast<UInt4>(names.size() - 1);
        _WritePart(_PartPath(_filename, names[0]), "Header", *data.PutHeaderPointer());
        // Contiguous groups of pointers; the first n % m groups take one more.
        std::vector<std::vector<Child*> > groups(m);
        std::vector<UInt4> sizes(m);
        if (m > 0) {
            const UInt4 n = data.PutSize();
            const UInt4 q = n / m;
            UInt4 r = n - q * m;
            UInt4 next = 0;
            for (UInt4 i = 0; i < m; ++i) {
                UInt4 size = q;
                if (r > 0) {
                    ++size;
                    --r;
                }
                for (UInt4 k = 0; k < size; ++k) groups[i].push_back(data.PutPointer(next + k));
                next += size;
                sizes[i] = size;
            }
        }
        _archive << boost::serialization::make_nvp("ContainerSizes", sizes);

        omp_set_num_threads(std::min({2, omp_get_max_threads(), omp_get_num_procs()}));
        std::exception_ptr failure;
#pragma omp parallel for schedule(static)
        for (UInt4 i = 0; i < m; ++i) {
            try {
                const std::vector<Child*>& group = groups[i];
                _WritePart(_PartPath(_filename, names[i + 1]), "StoredContainers", group);
            } catch (...) {
#pragma omp critical(kolta_split_save)
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    }

    KoltaArchive::BlockOFStream _stream;
    // Binary archives are written by the suite's own archive of the same
    // layout, which spares known classes the library's look-ups.
    typename KoltaArchive::Lean<Archive>::type _archive;
    std::string _filename;
    // First part number of the next split set.
    UInt4 _nextPart;
};

#ifndef SWIG
extern template class WriteSerializationFile<boost::archive::binary_oarchive>;
extern template class WriteSerializationFile<boost::archive::text_oarchive>;
extern template class WriteSerializationFile<boost::archive::xml_oarchive>;

#endif
#endif
