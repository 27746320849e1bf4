#include "core/ElementContainerMatrix.hh"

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
        if (v[i] == NULL || v[i]->PutSize() != m) return *this;
        for (UInt4 k = 0; k < m; ++k) {
            if (v[i]->PutPointer(k) == NULL) return *this;
        }
    }
    // Each spectrum is copied once, straight into its new array.
    ElementContainerMatrix result(*Header);
    for (UInt4 k = 0; k < m; ++k) {
        ElementContainerArray* column = new ElementContainerArray();
        for (UInt4 i = 0; i < n; ++i) column->AddPointer(new ElementContainer(v[i]->ref(k)));
        result._Append(column);
    }
    return result;
}
