// The spectra of one detector: one ElementContainer per pixel plus the
// detector's own header, held as an owned child list (see NeutronVector.hh
// for ownership, copies and threads). Element access lends; nothing is copied.
#ifndef KOLTA_ELEMENTCONTAINERARRAY_HH
#define KOLTA_ELEMENTCONTAINERARRAY_HH

#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"

#include <string>
#include <vector>

class ElementContainerArray : public NeutronVector<ElementContainer, HeaderBase> {
public:
    typedef NeutronVector<ElementContainer, HeaderBase> Base;

    ElementContainerArray();
    explicit ElementContainerArray(HeaderBase pheader);
    // Also turns a list that an operation of the base returns into an array.
    ElementContainerArray(const Base& ob);
    ElementContainerArray(const ElementContainerArray& ob);
    ~ElementContainerArray();
    ElementContainerArray& operator=(const ElementContainerArray& ob);

    // Spectrum index, then a vector by key or by position in key order;
    // null (with the report of the list or of the spectrum) when not found.
    ElementContainer* operator()(UInt4 index) const { return PutPointer(index); }
    std::vector<Double>* operator()(UInt4 index, std::string key) const;
    std::vector<Double>* operator()(UInt4 index, UInt4 position) const;

    // ---- arithmetic and merging

    // ---- binary files

    // ---- error appending
};

#endif
