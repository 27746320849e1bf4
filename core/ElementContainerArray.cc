#include "core/ElementContainerArray.hh"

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
