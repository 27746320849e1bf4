// The counts containers of one instrument: one UInt4ContainerArray per
// detector plus the run's own header; three levels, each with its own header.
// Held as an owned child list (see NeutronVector.hh); copying or deleting a
// matrix does each array on an OpenMP worker, whose own loop then runs nested.
#ifndef KOLTA_UINT4CONTAINERMATRIX_HH
#define KOLTA_UINT4CONTAINERMATRIX_HH

#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"
#include "core/UInt4Container.hh"
#include "core/UInt4ContainerArray.hh"

#include <string>
#include <vector>

class UInt4ContainerMatrix : public NeutronVector<UInt4ContainerArray, HeaderBase> {
public:
    typedef NeutronVector<UInt4ContainerArray, HeaderBase> Base;

    UInt4ContainerMatrix();
    explicit UInt4ContainerMatrix(HeaderBase pheader);
    // Also turns a list that an operation of the base returns into a matrix.
    UInt4ContainerMatrix(const Base& ob);
    UInt4ContainerMatrix(const UInt4ContainerMatrix& ob);
    // Moving copies: the source keeps its header and arrays.
    UInt4ContainerMatrix(UInt4ContainerMatrix&& ob);
    ~UInt4ContainerMatrix();
    UInt4ContainerMatrix& operator=(const UInt4ContainerMatrix& ob);
    UInt4ContainerMatrix& operator=(UInt4ContainerMatrix&& ob);

    // Array index, container index, then a vector by position or key; the
    // walk stops at the first level that reports and gives null.
    UInt4ContainerArray* operator[](UInt4 index) const { return PutPointer(index); }
    UInt4ContainerArray* operator()(UInt4 index) const { return PutPointer(index); }
    UInt4Container* operator()(UInt4 array, UInt4 container) const;
    std::vector<UInt4>* operator()(UInt4 array, UInt4 container, UInt4 position) const;
    std::vector<UInt4>* operator()(UInt4 array, UInt4 container, std::string key) const;

    // Arrays of spectra, level by level, each under a copy of its own header.
    ElementContainerMatrix ConvertIntoElementContainerMatrix() const;
};

#endif
