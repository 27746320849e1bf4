/*
 * Applies arithmetic, merging and error appending to the spectra of a detector, and moves one
 * vector of each spectrum to and from a raw file. Saving hands the writer pointers to the
 * spectra's own vectors, and the returned sizes are the only record of where each spectrum ends.
 * Reading keeps a fixed order: sum the sizes, check the file, make the spectra, fill them, and
 * only then append them, so a refused or short read adds nothing. ElementContainerMatrix uses the
 * same static helpers.
 */
#include "core/ElementContainerArray.hh"

#include "core/ElementContainerAppendError.hh"
#include "core/KoltaHeader.hh"
#include "core/NeutronReadBinaryData.hh"
#include "core/NeutronWriteBinaryData.hh"

#include <sys/stat.h>

#include <cstdint>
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

// MulMySelf returns a reference to the temporary, which is copied into the return value before the
// temporary ends; the other plain forms work the same way.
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
    // This array alone sets the length: with 3 spectra here and 5 in eca the result has 3, and the
    // last 2 of eca go unused.
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] == NULL) {
            // An empty slot is kept so that index i means the same spectrum in the result as in
            // this array.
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
    // These are borrowed pointers into the spectra, so no spectrum may change until _WriteParts
    // has returned. An empty slot or a missing key leaves NULL here and size 0, which ReadBinFile
    // turns into a spectrum with an empty vector.
    std::vector<const std::vector<Double>*> parts(n, NULL);
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] == NULL) continue;
        parts[i] = v[i]->PutP(key);
        if (parts[i] != NULL) sizes[i] = static_cast<UInt4>(parts[i]->size());
    }
    _WriteParts(parts, FileName);
    return sizes;
}

PyObject* ElementContainerArray::SaveToBinFilePy(std::string key, std::string FileName) {
    return __gCppToPython.VectorUInt4ToList(SaveToBinFile(key, FileName));
}

// Written straight from the spectra's vectors: gathering them into one block
// first took as much memory again as the file and about a fifth more time
// (10^5 spectra of 1000 values, measured).
void ElementContainerArray::_WriteParts(const std::vector<const std::vector<Double>*>& parts,
                                        const std::string& FileName) {
    typedef NeutronWriteBinaryData<Double>::Block Block;
    std::vector<Block> blocks;
    blocks.reserve(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        // Empty vectors add no values to the file, so lengths 3, 0 and 2 give 5 values in a row
        // and only the sizes tell them apart.
        if (parts[k] != NULL && !parts[k]->empty()) blocks.push_back(Block(parts[k]->data(), parts[k]->size()));
    }
    NeutronWriteBinaryData<Double>().Write(blocks, FileName);
}

ElementContainer* ElementContainerArray::_NewSpectrum(const std::string& key, UInt4 s, std::vector<_Target>& targets) {
    ElementContainer* ec = new ElementContainer();
    ec->Add(key, std::vector<Double>(), "None");
    // The address of the vector inside the spectrum is taken after Add, so the reader fills it in
    // place. It holds only while the spectrum lives.
    std::vector<Double>* values = ec->PutP(key);
    if (values == NULL || s == 0) return ec;
    values->reserve(s);
    targets.push_back(_Target(values, s));
    return ec;
}

void ElementContainerArray::_ReportShortFile(const std::string& FileName, UInt8 held, UInt8 needed,
                                             const char* operation) {
    std::cout << operation << std::endl;
    std::cout << "The file " << FileName << " gives " << held << " values, but the sizes ask for " << needed
              << "." << std::endl;
    std::cout << "Nothing is read." << std::endl;
}

Bool ElementContainerArray::_FileHolds(const std::string& FileName, UInt8 needed, const char* operation) {
    // With nothing to read the file is not even looked at, so sizes that are all 0 succeed with a
    // missing file.
    if (needed == 0) return true;
    UInt8 held = 0;
    struct stat st;
    // A file too short for the sizes is refused before anything is made.
    const Bool known = ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size % 8 == 0;
    // A regular file of 24 bytes counts as 3 values from its size alone. In the other cases the
    // reader is called without targets and its return value is the count.
    if (known) {
        held = static_cast<UInt8>(st.st_size) / 8;
    } else {
        held = NeutronReadBinaryData<Double>("None").ReadData(FileName, std::vector<_Target>());
    }
    if (held >= needed) return true;
    _ReportShortFile(FileName, held, needed, operation);
    return false;
}

Bool ElementContainerArray::_ReadTargets(const std::string& FileName, UInt8 needed, const char* operation,
                                         const std::vector<_Target>& targets) {
    if (needed == 0) return true;
    // The count is checked a second time because the file can shrink or become unreadable after
    // _FileHolds has looked at it.
    const UInt8 held = NeutronReadBinaryData<Double>("None").ReadData(FileName, targets);
    if (held >= needed) return true;
    _ReportShortFile(FileName, held, needed, operation);
    return false;
}

// The values go from the reader's small buffer straight into the spectra's
// vectors. Reading the whole file into one zero-filled block and copying the
// spectra out of it took 5.3 s instead of 0.6 s for 10^5 spectra of 1000
// values, and 2.3 times the data in peak memory instead of 1.3.
void ElementContainerArray::ReadBinFile(std::string FileName, std::vector<UInt4> dimensions, std::string key) {
    static const char* const operation =
        "ElementContainerArray::ReadBinFile(std::string,std::vector<UInt4>,std::string)";
    UInt8 needed = 0;
    for (size_t i = 0; i < dimensions.size(); ++i) needed += dimensions[i];
    if (!_FileHolds(FileName, needed, operation)) return;
    std::vector<ElementContainer*> made;
    made.reserve(dimensions.size());
    std::vector<_Target> targets;
    targets.reserve(dimensions.size());
    // Targets are added in file order. Sizes 3, 0, 2 make three spectra but two targets: the first
    // 3 values go to spectrum 0 and the next 2 to spectrum 2.
    for (size_t i = 0; i < dimensions.size(); ++i) made.push_back(_NewSpectrum(key, dimensions[i], targets));
    if (!_ReadTargets(FileName, needed, operation, targets)) {
        // The spectra are not in the array yet, so they must be deleted here.
        for (size_t i = 0; i < made.size(); ++i) delete made[i];
        return;
    }
    for (size_t i = 0; i < made.size(); ++i) _Append(made[i]);
}

void ElementContainerArray::ReadBinFile(std::string FileName, PyObject* dimensions, std::string key) {
    ReadBinFile(FileName, __gCppToPython.ListToUInt4Vector(dimensions), key);
}

// ---- error appending

void ElementContainerArray::AppendErr(std::string Counts, std::string Error, Double ErrorValue) {
    // One appender serves all spectra, as Append sets its target anew each time. ErrorValue is
    // passed on explicitly, so the default here is 0.0 and not the appender's 1.0.
    ElementContainerAppendError appender(ErrorValue);
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] != NULL) appender.Append(v[i], Counts, Error);
    }
}
