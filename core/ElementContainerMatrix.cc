/*
 * Carries the operations of the detector arrays up to a whole run. Arithmetic, merging and error
 * appending hand the work to each array in turn, while summing and transposing walk arrays and
 * spectra themselves. Files hold the values of all arrays back to back; the sizes come in groups,
 * one per array: the number of spectra, then the length of each. ReadBinFile first checks those
 * groups and the file, then builds whole arrays outside the matrix, fills them and appends them
 * last, so a failed read leaves the matrix as it was.
 */
#include "core/ElementContainerMatrix.hh"

#include "core/KoltaHeader.hh"

#include <iostream>

ElementContainerMatrix::ElementContainerMatrix() : Base() {}

ElementContainerMatrix::ElementContainerMatrix(HeaderBase pheader) : Base(pheader) {}

ElementContainerMatrix::ElementContainerMatrix(const Base& ob) : Base(ob) {}

ElementContainerMatrix::ElementContainerMatrix(const ElementContainerMatrix& ob) : Base(ob) {}

ElementContainerMatrix::~ElementContainerMatrix() {}

ElementContainerMatrix& ElementContainerMatrix::operator=(const ElementContainerMatrix& ob) {
    Base::operator=(ob);
    return *this;
}

ElementContainer* ElementContainerMatrix::operator()(UInt4 array, UInt4 spectrum) const {
    ElementContainerArray* eca = PutPointer(array);
    return eca == NULL ? NULL : eca->PutPointer(spectrum);
}

std::vector<Double>* ElementContainerMatrix::operator()(UInt4 array, UInt4 spectrum, UInt4 position) const {
    ElementContainer* ec = (*this)(array, spectrum);
    return ec == NULL ? NULL : (*ec)(position);
}

std::vector<Double>* ElementContainerMatrix::operator()(UInt4 array, UInt4 spectrum, std::string key) const {
    ElementContainer* ec = (*this)(array, spectrum);
    return ec == NULL ? NULL : (*ec)(key);
}

ElementContainerMatrix ElementContainerMatrix::Transpose() const {
    const UInt4 n = PutSize();
    if (n == 0 || v[0] == NULL) return *this;
    const UInt4 m = v[0]->PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        // Everything is checked before the result is built, because ref(k) below is used without a
        // test for empty slots.
        if (v[i] == NULL || v[i]->PutSize() != m) return *this;
        for (UInt4 k = 0; k < m; ++k) {
            if (v[i]->PutPointer(k) == NULL) return *this;
        }
    }
    // Each spectrum is copied once, straight into its new array.
    ElementContainerMatrix result(*Header);
    // Two arrays of 3 spectra become 3 arrays of 2. If the arrays hold no spectra, m is 0 and the
    // result has no arrays at all.
    for (UInt4 k = 0; k < m; ++k) {
        ElementContainerArray* column = new ElementContainerArray();
        for (UInt4 i = 0; i < n; ++i) column->AddPointer(new ElementContainer(v[i]->ref(k)));
        result._Append(column);
    }
    return result;
}

// ---- arithmetic and merging

template <typename Step>
ElementContainerMatrix& ElementContainerMatrix::_EachArray(Step step) {
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] != NULL) step(*v[i]);
    }
    return *this;
}

ElementContainerMatrix& ElementContainerMatrix::MulMySelf(Double d) {
    return _EachArray([d](ElementContainerArray& eca) { eca.MulMySelf(d); });
}

ElementContainerMatrix& ElementContainerMatrix::MulMySelf(Double d, Double e) {
    return _EachArray([d, e](ElementContainerArray& eca) { eca.MulMySelf(d, e); });
}

ElementContainerMatrix& ElementContainerMatrix::PlusMySelf(Double d) {
    return _EachArray([d](ElementContainerArray& eca) { eca.PlusMySelf(d); });
}

ElementContainerMatrix& ElementContainerMatrix::PlusMySelf(Double d, Double e) {
    return _EachArray([d, e](ElementContainerArray& eca) { eca.PlusMySelf(d, e); });
}

ElementContainerMatrix& ElementContainerMatrix::PowMySelf(Double d) {
    return _EachArray([d](ElementContainerArray& eca) { eca.PowMySelf(d); });
}

ElementContainerMatrix ElementContainerMatrix::Mul(Double d) const { return ElementContainerMatrix(*this).MulMySelf(d); }

ElementContainerMatrix ElementContainerMatrix::Mul(Double d, Double e) const {
    return ElementContainerMatrix(*this).MulMySelf(d, e);
}

ElementContainerMatrix ElementContainerMatrix::Plus(Double d) const {
    return ElementContainerMatrix(*this).PlusMySelf(d);
}

ElementContainerMatrix ElementContainerMatrix::Plus(Double d, Double e) const {
    return ElementContainerMatrix(*this).PlusMySelf(d, e);
}

ElementContainerMatrix ElementContainerMatrix::Pow(Double d) const { return ElementContainerMatrix(*this).PowMySelf(d); }

ElementContainerMatrix ElementContainerMatrix::MergeWithWeight(const ElementContainerMatrix& ecm) const {
    ElementContainerMatrix result(*Header);
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] == NULL) {
            result._Append(NULL);
            continue;
        }
        const ElementContainerArray* partner = ecm.PutPointer(i);
        // Without a partner the whole array is copied unmerged; with one, the array's own merge
        // deals with missing spectra and keeps this array's header.
        result._Append(new ElementContainerArray(partner == NULL ? *v[i] : v[i]->MergeWithWeight(*partner)));
    }
    return result;
}

// res is not cleared first, and a matrix without spectra leaves it untouched.
void ElementContainerMatrix::AllSum(ElementContainer& res) const {
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] == NULL) continue;
        const UInt4 m = v[i]->PutSize();
        for (UInt4 k = 0; k < m; ++k) {
            const ElementContainer* ec = v[i]->PutPointer(k);
            if (ec != NULL) res += *ec;
        }
    }
}

// ---- binary files

std::vector<UInt4> ElementContainerMatrix::SaveToBinFile(std::string key, std::string FileName) {
    std::vector<UInt4> sizes;
    std::vector<const std::vector<Double>*> parts;
    const UInt4 n = PutSize();
    for (UInt4 a = 0; a < n; ++a) {
        const ElementContainerArray* eca = v[a];
        const UInt4 m = eca == NULL ? 0 : eca->PutSize();
        // Two arrays with vectors of 3 and 2 values and of 4 values give the sizes 2, 3, 2, 1, 4
        // and a file of 9 values. An empty array slot gives a lone 0 and reads back as an array
        // without spectra.
        sizes.push_back(m);
        for (UInt4 i = 0; i < m; ++i) {
            ElementContainer* ec = eca->PutPointer(i);
            const std::vector<Double>* part = ec == NULL ? NULL : ec->PutP(key);
            sizes.push_back(part == NULL ? 0 : static_cast<UInt4>(part->size()));
            // A missing vector still has its 0 in sizes, so leaving it out of parts does not shift
            // the spectra after it.
            if (part != NULL) parts.push_back(part);
        }
    }
    ElementContainerArray::_WriteParts(parts, FileName);
    return sizes;
}

PyObject* ElementContainerMatrix::SaveToBinFilePy(std::string key, std::string FileName) {
    return __gCppToPython.VectorUInt4ToList(SaveToBinFile(key, FileName));
}

void ElementContainerMatrix::ReadBinFile(std::string FileName, std::vector<UInt4> dimensions, std::string key) {
    static const char* const operation =
        "ElementContainerMatrix::ReadBinFile(std::string,std::vector<UInt4>,std::string)";
    UInt8 needed = 0;
    UInt4 group = 0;
    // i stands on the spectrum count of a group and jumps over the lengths after it: with 2, 3, 2,
    // 1, 4 it takes the values 0 and 3, and group ends at 2.
    for (size_t i = 0; i < dimensions.size(); i += static_cast<size_t>(dimensions[i]) + 1, ++group) {
        // This test must come before the lengths are used, or dimensions[i + k] would run past the
        // end. For 2, 3, 2, 3, 4 the group at index 3 announces 3 spectra but only 1 size follows,
        // so the call stops there.
        if (dimensions.size() - i - 1 < dimensions[i]) {
            std::cout << operation << std::endl;
            std::cout << "The sizes end inside the group of array " << group << ": " << dimensions[i]
                      << " spectra are announced, " << dimensions.size() - i - 1 << " sizes follow." << std::endl;
            std::cout << "Nothing is read." << std::endl;
            return;
        }
        for (UInt4 k = 1; k <= dimensions[i]; ++k) needed += dimensions[i + k];
    }
    if (!ElementContainerArray::_FileHolds(FileName, needed, operation)) return;
    std::vector<ElementContainerArray*> made;
    made.reserve(group);
    std::vector<ElementContainerArray::_Target> targets;
    // One target per entry is an upper bound, since counts and zero lengths add none.
    targets.reserve(dimensions.size());
    // The groups were checked in the first pass, so this one indexes without testing again.
    for (size_t i = 0; i < dimensions.size(); i += static_cast<size_t>(dimensions[i]) + 1) {
        ElementContainerArray* eca = new ElementContainerArray();
        for (UInt4 k = 1; k <= dimensions[i]; ++k)
            eca->_Append(ElementContainerArray::_NewSpectrum(key, dimensions[i + k], targets));
        made.push_back(eca);
    }
    if (!ElementContainerArray::_ReadTargets(FileName, needed, operation, targets)) {
        // Each array owns its spectra, so deleting it also ends the vectors that targets points
        // to.
        for (size_t i = 0; i < made.size(); ++i) delete made[i];
        return;
    }
    for (size_t i = 0; i < made.size(); ++i) _Append(made[i]);
}

void ElementContainerMatrix::ReadBinFile(std::string FileName, PyObject* dimensions, std::string key) {
    ReadBinFile(FileName, __gCppToPython.ListToUInt4Vector(dimensions), key);
}

// ---- error appending

void ElementContainerMatrix::AppendErr(std::string Counts, std::string Error, Double ErrorValue) {
    const UInt4 n = PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        if (v[i] != NULL) v[i]->AppendErr(Counts, Error, ErrorValue);
    }
}
