// The spectra of one two-dimensional detector as rows of spectra (row i holds
// PutDimension()[i] of them; rows may differ in length) under one header for
// the whole detector. The shape is fixed at construction and changes only by
// assignment. The container owns its header, its rows and their spectra;
// copies are deep, and operator() and PutHeaderPointer lend.
//
// The packed form is every spectrum in row-major order (the form the NeXus
// file code stores); ConvertToMatrix gives one array per row.
#ifndef KOLTA_TWODIMELEMENTCONTAINER_HH
#define KOLTA_TWODIMELEMENTCONTAINER_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"

#include <vector>

class TwoDimElementContainer {
public:
    typedef NeutronVector<ElementContainer, HeaderBase> Row;
    typedef NeutronVector<Row, HeaderBase> Rows;

    TwoDimElementContainer();
    TwoDimElementContainer(std::vector<UInt4> Dimension);
    TwoDimElementContainer(const TwoDimElementContainer& ob);
    ~TwoDimElementContainer();
    TwoDimElementContainer operator=(TwoDimElementContainer ob);

    // The spectrum at row Xindex, position Yindex: lent, or null after the
    // list's out-of-range line.
    ElementContainer* operator()(UInt4 Xindex, UInt4 Yindex);
    // A copy, or an empty spectrum when the position is out of range.
    ElementContainer Put(UInt4 Xindex, UInt4 Yindex);

    HeaderBase PutHeader() const { return *_Header; }
    HeaderBase* PutHeaderPointer() { return _Header; }
    void InputHeader(HeaderBase Header) { *_Header = Header; }
    std::vector<UInt4> PutDimension() const { return _Dimension; }

    std::vector<ElementContainer> PutPackedContainer();
    // Spectra past the sum of the dimension are ignored; positions obj does
    // not reach keep what they held.
    void InputPackedContainer(std::vector<ElementContainer> obj);

    ElementContainerMatrix ConvertToMatrix();

private:
    void MakeStorage(std::vector<UInt4> Dimension);
    void _CopyFrom(const TwoDimElementContainer& ob);

    HeaderBase* _Header;
    std::vector<UInt4> _Dimension;
    Rows* _Storage;
};

#endif
