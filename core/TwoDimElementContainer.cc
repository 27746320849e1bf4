/*
 * Builds, copies and reshapes a grid of spectra whose row lengths come from _Dimension.
 * MakeStorage creates the empty rows, and _CopyFrom reuses it before taking over another object's
 * contents. The packing, unpacking and matrix methods walk the grid with _Dimension as their
 * bounds, so it must always match the shape of _Storage.
 */
#include "core/TwoDimElementContainer.hh"

// _Dimension is empty here, so the container starts with a header and no rows.
TwoDimElementContainer::TwoDimElementContainer() : _Header(new HeaderBase()), _Storage(NULL) {
    MakeStorage(_Dimension);
}

TwoDimElementContainer::TwoDimElementContainer(std::vector<UInt4> Dimension)
    : _Header(new HeaderBase()), _Dimension(Dimension), _Storage(NULL) {
    MakeStorage(_Dimension);
}

// Both pointers start as NULL because _CopyFrom overwrites them without deleting what they held.
TwoDimElementContainer::TwoDimElementContainer(const TwoDimElementContainer& ob) : _Header(NULL), _Storage(NULL) {
    _CopyFrom(ob);
}

TwoDimElementContainer::~TwoDimElementContainer() {
    delete _Header;
    delete _Storage;
}

// The result is returned by value, so each assignment makes a further deep copy of the whole
// container.
TwoDimElementContainer TwoDimElementContainer::operator=(TwoDimElementContainer ob) {
    // ob is a copy already, so assigning an object to itself is safe.
    delete _Header;
    delete _Storage;
    // With the pointers cleared, the destructor cannot delete the old objects a second time if
    // copying throws.
    _Header = NULL;
    _Storage = NULL;
    _CopyFrom(ob);
    return *this;
}

void TwoDimElementContainer::_CopyFrom(const TwoDimElementContainer& ob) {
    _Header = new HeaderBase(*ob._Header);
    _Dimension = ob._Dimension;
    // Allocates the list that the assignment on the next line writes into.
    MakeStorage(_Dimension);
    *_Storage = *ob._Storage;
}

// Replaces _Storage without freeing it, so the caller must have released it first. A Dimension of
// 2, 3 gives one row of two empty spectra and one of three, and an entry of 0 gives an empty row.
void TwoDimElementContainer::MakeStorage(std::vector<UInt4> Dimension) {
    _Storage = new Rows();
    for (size_t i = 0; i < Dimension.size(); ++i) {
        Row row;
        for (UInt4 k = 0; k < Dimension[i]; ++k) row.Add(ElementContainer());
        _Storage->Add(row);
    }
}

ElementContainer* TwoDimElementContainer::operator()(UInt4 Xindex, UInt4 Yindex) {
    Row* row = _Storage->PutPointer(Xindex);
    // A bad row index ends here, before the missing row can be used.
    return row == NULL ? NULL : row->PutPointer(Yindex);
}

ElementContainer TwoDimElementContainer::Put(UInt4 Xindex, UInt4 Yindex) {
    ElementContainer* ec = (*this)(Xindex, Yindex);
    return ec == NULL ? ElementContainer() : *ec;
}

std::vector<ElementContainer> TwoDimElementContainer::PutPackedContainer() {
    std::vector<ElementContainer> out;
    for (size_t x = 0; x < _Dimension.size(); ++x) {
        // The bounds come from _Dimension, so each position exists. With rows of 2 and 3, the
        // second row fills places 2 to 4 of the result.
        for (UInt4 y = 0; y < _Dimension[x]; ++y) out.push_back(_Storage->ref(x).ref(y));
    }
    return out;
}

void TwoDimElementContainer::InputPackedContainer(std::vector<ElementContainer> obj) {
    size_t k = 0;
    for (size_t x = 0; x < _Dimension.size(); ++x) {
        for (UInt4 y = 0; y < _Dimension[x]; ++y) {
            // k is the packed place where row x starts. With rows of 2 and 3, row 1 has k = 2, so
            // its spectrum 1 comes from obj[3].
            if (k + y >= obj.size()) return;
            _Storage->ref(x).ref(y) = obj[k + y];
        }
        k += _Dimension[x];
    }
}

ElementContainerMatrix TwoDimElementContainer::ConvertToMatrix() {
    ElementContainerMatrix matrix;
    matrix.InputHeader(*_Header);
    for (size_t x = 0; x < _Dimension.size(); ++x) {
        ElementContainerArray array;
        // The array is added even when the row is empty, so array x of the matrix still matches
        // row x here.
        for (UInt4 y = 0; y < _Dimension[x]; ++y) array.Add(_Storage->ref(x).ref(y));
        matrix.Add(array);
    }
    return matrix;
}
