/*
 * Adds one more level above the container arrays: an index picks an array, the next a container,
 * and a key or position the vector. Copying and storage are left to the base class, and conversion
 * delegates to each array.
 */
#include "core/UInt4ContainerMatrix.hh"

UInt4ContainerMatrix::UInt4ContainerMatrix() : Base() {}

UInt4ContainerMatrix::UInt4ContainerMatrix(HeaderBase pheader) : Base(pheader) {}

UInt4ContainerMatrix::UInt4ContainerMatrix(const Base& ob) : Base(ob) {}

UInt4ContainerMatrix::UInt4ContainerMatrix(const UInt4ContainerMatrix& ob) : Base(ob) {}

UInt4ContainerMatrix::UInt4ContainerMatrix(UInt4ContainerMatrix&& ob) : Base(ob) {}

UInt4ContainerMatrix::~UInt4ContainerMatrix() {}

UInt4ContainerMatrix& UInt4ContainerMatrix::operator=(const UInt4ContainerMatrix& ob) {
    Base::operator=(ob);
    return *this;
}

// The named parameter is an lvalue, so the base's copy assignment runs.
UInt4ContainerMatrix& UInt4ContainerMatrix::operator=(UInt4ContainerMatrix&& ob) {
    Base::operator=(ob);
    return *this;
}

UInt4Container* UInt4ContainerMatrix::operator()(UInt4 array, UInt4 container) const {
    UInt4ContainerArray* a = PutPointer(array);
    // A missing array ends the look-up here with NULL, which the three-argument forms test before
    // going on to the vector.
    return a == NULL ? NULL : a->PutPointer(container);
}

std::vector<UInt4>* UInt4ContainerMatrix::operator()(UInt4 array, UInt4 container, UInt4 position) const {
    UInt4Container* c = (*this)(array, container);
    return c == NULL ? NULL : (*c)[position];
}

std::vector<UInt4>* UInt4ContainerMatrix::operator()(UInt4 array, UInt4 container, std::string key) const {
    UInt4Container* c = (*this)(array, container);
    return c == NULL ? NULL : (*c)[key];
}

ElementContainerMatrix UInt4ContainerMatrix::ConvertIntoElementContainerMatrix() const {
    ElementContainerMatrix out;
    out.InputHeader(*Header);
    for (UInt4 i = 0; i < PutSize(); ++i) {
        // The new array is passed on by pointer, and a NULL slot keeps its place so that indices
        // still match.
        out.AddPointer(v[i] == NULL ? NULL : new ElementContainerArray(v[i]->ConvertIntoElementContainerArray()));
    }
    return out;
}
