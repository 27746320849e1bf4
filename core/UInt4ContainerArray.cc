/*
 * Finds vectors in two steps, first the container through the base list and then the vector inside
 * it, and converts the whole list into spectra. Storage, copying and the header are left to the
 * base class.
 */
#include "core/UInt4ContainerArray.hh"

UInt4ContainerArray::UInt4ContainerArray() : Base() {}

UInt4ContainerArray::UInt4ContainerArray(HeaderBase pheader) : Base(pheader) {}

UInt4ContainerArray::UInt4ContainerArray(const Base& ob) : Base(ob) {}

UInt4ContainerArray::UInt4ContainerArray(const UInt4ContainerArray& ob) : Base(ob) {}

// A named rvalue reference is an lvalue, so this selects the base's copy constructor.
UInt4ContainerArray::UInt4ContainerArray(UInt4ContainerArray&& ob) : Base(ob) {}

UInt4ContainerArray::~UInt4ContainerArray() {}

UInt4ContainerArray& UInt4ContainerArray::operator=(const UInt4ContainerArray& ob) {
    Base::operator=(ob);
    return *this;
}

UInt4ContainerArray& UInt4ContainerArray::operator=(UInt4ContainerArray&& ob) {
    Base::operator=(ob);
    return *this;
}

std::vector<UInt4>* UInt4ContainerArray::operator()(UInt4 index, std::string key) const {
    UInt4Container* c = PutPointer(index);
    // The NULL test covers a failed look-up before the container is dereferenced.
    return c == NULL ? NULL : (*c)[key];
}

std::vector<UInt4>* UInt4ContainerArray::operator()(UInt4 index, UInt4 position) const {
    UInt4Container* c = PutPointer(index);
    return c == NULL ? NULL : (*c)[position];
}

ElementContainerArray UInt4ContainerArray::ConvertIntoElementContainerArray() const {
    ElementContainerArray out;
    out.InputHeader(*Header);
    for (UInt4 i = 0; i < PutSize(); ++i) {
        // Built in place: the converted spectrum is not copied again.
        out.AddPointer(v[i] == NULL ? NULL : new ElementContainer(v[i]->ConvertIntoElementContainer()));
    }
    return out;
}
