#include "core/ElementContainerArray.hh"

#include "core/ElementContainerAppendError.hh"
#include "core/KoltaHeader.hh"
#include "core/NeutronReadBinaryData.hh"
#include "core/NeutronWriteBinaryData.hh"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include <iostream>

ElementContainerArray::ElementContainerArray() : Base() {}

ElementContainerArray::ElementContainerArray(HeaderBase pheader) : Base(pheader) {}

ElementContainerArray::ElementContainerArray(const Base& ob) : Base(ob) {}

ElementContainerArray::ElementContainerArray(const ElementContainerArray& ob) : Base(ob) {}

ElementContainerArray::~ElementContainerArray() {}

ElementContainerArray& ElementContainerArray::operator=(const ElementContainerArray& ob) {
    Base::operator=(ob);
    return *this;
}

std::vector<Double>* ElementContainerArray::operator()(UInt4 index, std::string key) const {
    ElementContainer* ec = PutPointer(index);
    return ec == NULL ? NULL : (*ec)(key);
}

std::vector<Double>* ElementContainerArray::operator()(UInt4 index, UInt4 position) const {
    ElementContainer* ec = PutPointer(index);
    return ec == NULL ? NULL : (*ec)(position);
}

// ---- arithmetic and merging

template <typename Step>
ElementContainerArray& ElementContainerArray::_EachSpectrum(Step step) {
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] != NULL) step(*v[i]);
    }
    return *this;
}

ElementContainerArray& ElementContainerArray::MulMySelf(Double d) {
    return _EachSpectrum([d](ElementContainer& ec) { ec.MulMySelf(d); });
}

ElementContainerArray& ElementContainerArray::MulMySelf(Double d, Double e) {
    return _EachSpectrum([d, e](ElementContainer& ec) { ec.MulMySelf(d, e); });
}

ElementContainerArray& ElementContainerArray::PlusMySelf(Double d) {
    return _EachSpectrum([d](ElementContainer& ec) { ec.PlusMySelf(d); });
}

ElementContainerArray& ElementContainerArray::PlusMySelf(Double d, Double e) {
    return _EachSpectrum([d, e](ElementContainer& ec) { ec.PlusMySelf(d, e); });
}

ElementContainerArray& ElementContainerArray::PowMySelf(Double d) {
    return _EachSpectrum([d](ElementContainer& ec) { ec.PowMySelf(d); });
}

ElementContainerArray ElementContainerArray::Mul(Double d) const { return ElementContainerArray(*this).MulMySelf(d); }

ElementContainerArray ElementContainerArray::Mul(Double d, Double e) const {
    return ElementContainerArray(*this).MulMySelf(d, e);
}

ElementContainerArray ElementContainerArray::Plus(Double d) const { return ElementContainerArray(*this).PlusMySelf(d); }

ElementContainerArray ElementContainerArray::Plus(Double d, Double e) const {
    return ElementContainerArray(*this).PlusMySelf(d, e);
}

ElementContainerArray ElementContainerArray::Pow(Double d) const { return ElementContainerArray(*this).PowMySelf(d); }

ElementContainerArray ElementContainerArray::MergeWithWeight(const ElementContainerArray& eca) const {
    ElementContainerArray result(*Header);
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] == NULL) {
            result._Append(NULL);
            continue;
        }
        const ElementContainer* partner = eca.PutPointer(i);
        result._Append(new ElementContainer(partner == NULL ? *v[i] : v[i]->MergeWithWeight(*partner)));
    }
    return result;
}

// ---- binary files

std::vector<UInt4> ElementContainerArray::SaveToBinFile(std::string key, std::string FileName) {
    const UInt4 n = PutSize();
    std::vector<UInt4> sizes(n, 0);
    // Lent vectors, so each value is copied once, into the one block written.
    std::vector<const std::vector<Double>*> parts(n, NULL);
    size_t total = 0;
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] == NULL) continue;
        parts[i] = v[i]->PutP(key);
        if (parts[i] == NULL) continue;
        sizes[i] = static_cast<UInt4>(parts[i]->size());
        total += parts[i]->size();
    }
    _WriteParts(parts, total, FileName, "ElementContainerArray::SaveToBinFile(std::string,std::string)");
    return sizes;
}

PyObject* ElementContainerArray::SaveToBinFilePy(std::string key, std::string FileName) {
    return __gCppToPython.VectorUInt4ToList(SaveToBinFile(key, FileName));
}

void ElementContainerArray::_WriteParts(const std::vector<const std::vector<Double>*>& parts, size_t total,
                                        const std::string& FileName, const char* operation) {
    // The writer takes one block. A block of 2 MiB pages is faulted in once
    // per 2 MiB instead of once per 4 KiB: filling 800 MB took 0.18 s
    // instead of 4.4 s on the (virtualised) development machine.
    const size_t huge = size_t(2) << 20;
    const size_t bytes = (total * sizeof(Double) + huge - 1) / huge * huge;
    Double* block = total == 0 ? NULL : static_cast<Double*>(std::aligned_alloc(huge, bytes));
    if (total > 0 && block == NULL) {
        std::cout << operation << std::endl;
        std::cout << "Out of memory for " << total << " values; nothing is written." << std::endl;
        return;
    }
#ifdef MADV_HUGEPAGE
    if (block != NULL) ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    Double* end = block;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (parts[k] != NULL && !parts[k]->empty()) end = std::copy(parts[k]->begin(), parts[k]->end(), end);
    }
    NeutronWriteBinaryData<Double>().Write(block, static_cast<UInt4>(total), FileName);
    std::free(block);
}

Bool ElementContainerArray::_ReadValues(const std::string& FileName, UInt8 needed, const char* operation,
                                        Double*& values) {
    values = NULL;
    if (needed == 0) return true;
    UInt8 held = 0;
    struct stat st;
    // A file too short for the sizes is refused before anything is read.
    const Bool known = ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size % 8 == 0;
    if (known) held = static_cast<UInt8>(st.st_size) / 8;
    if (!known || held >= needed) {
        NeutronReadBinaryData<Double> reader("None");
        held = reader.ReadData(FileName, values);
        if (held >= needed) return true;
        delete[] values;
        values = NULL;
    }
    std::cout << operation << std::endl;
    std::cout << "The file " << FileName << " gives " << held << " values, but the sizes ask for " << needed
              << "." << std::endl;
    std::cout << "Nothing is read." << std::endl;
    return false;
}

void ElementContainerArray::ReadBinFile(std::string FileName, std::vector<UInt4> dimensions, std::string key) {
    UInt8 needed = 0;
    for (size_t i = 0; i < dimensions.size(); ++i) needed += dimensions[i];
    Double* values = NULL;
    if (!_ReadValues(FileName, needed, "ElementContainerArray::ReadBinFile(std::string,std::vector<UInt4>,std::string)",
                     values))
        return;
    UInt8 pos = 0;
    for (size_t i = 0; i < dimensions.size(); ++i) {
        ElementContainer* ec = new ElementContainer();
        ec->Add(key, values == NULL ? NULL : values + pos, dimensions[i], "None");
        pos += dimensions[i];
        _Append(ec);
    }
    delete[] values;
}

void ElementContainerArray::ReadBinFile(std::string FileName, PyObject* dimensions, std::string key) {
    ReadBinFile(FileName, __gCppToPython.ListToUInt4Vector(dimensions), key);
}

// ---- error appending

void ElementContainerArray::AppendErr(std::string Counts, std::string Error, Double ErrorValue) {
    ElementContainerAppendError appender(ErrorValue);
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] != NULL) appender.Append(v[i], Counts, Error);
    }
}
