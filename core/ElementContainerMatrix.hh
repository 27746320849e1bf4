// The data of one instrument or run: one ElementContainerArray per detector,
// each holding one ElementContainer per pixel, plus the run's own header. Three
// levels, each with its own header. Held as an owned child list (see
// NeutronVector.hh); copying or deleting a matrix does each array on an OpenMP
// worker, whose own loop over spectra then runs nested (one thread by default).
#ifndef KOLTA_ELEMENTCONTAINERMATRIX_HH
#define KOLTA_ELEMENTCONTAINERMATRIX_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"

#include <string>
#include <vector>

class ElementContainerMatrix : public NeutronVector<ElementContainerArray, HeaderBase> {
public:
    typedef NeutronVector<ElementContainerArray, HeaderBase> Base;

    ElementContainerMatrix();
    explicit ElementContainerMatrix(HeaderBase pheader);
    // Also turns a list that an operation of the base returns into a matrix.
    ElementContainerMatrix(const Base& ob);
    ElementContainerMatrix(const ElementContainerMatrix& ob);
    ~ElementContainerMatrix();
    ElementContainerMatrix& operator=(const ElementContainerMatrix& ob);

    // Array index, spectrum index, then a vector by position or key; null
    // (with the report of the list or of the spectrum) when not found.
    ElementContainerArray* operator()(UInt4 index) const { return PutPointer(index); }
    ElementContainer* operator()(UInt4 array, UInt4 spectrum) const;
    std::vector<Double>* operator()(UInt4 array, UInt4 spectrum, UInt4 position) const;
    std::vector<Double>* operator()(UInt4 array, UInt4 spectrum, std::string key) const;

    // Spectrum k of array i becomes spectrum i of array k; the new arrays have
    // empty headers. A matrix that is not rectangular (or has empty slots)
    // comes back as a plain copy.
    ElementContainerMatrix Transpose() const;

    // ---- arithmetic and merging

    // ---- binary files

    // ---- error appending
};

#endif
