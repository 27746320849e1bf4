// The counts containers of one detector: one UInt4Container per pixel plus
// the detector's own header, held as an owned child list (see NeutronVector.hh
// for ownership, copies and threads). Element access lends; nothing is copied.
#ifndef KOLTA_UINT4CONTAINERARRAY_HH
#define KOLTA_UINT4CONTAINERARRAY_HH

#include "core/ElementContainerArray.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"
#include "core/UInt4Container.hh"

#include <string>
#include <vector>

class UInt4ContainerArray : public NeutronVector<UInt4Container, HeaderBase> {
public:
    typedef NeutronVector<UInt4Container, HeaderBase> Base;

    UInt4ContainerArray();
    explicit UInt4ContainerArray(HeaderBase pheader);
    // Also turns a list that an operation of the base returns into an array.
    UInt4ContainerArray(const Base& ob);
    UInt4ContainerArray(const UInt4ContainerArray& ob);
    // Moving copies: the source keeps its header and containers.
    UInt4ContainerArray(UInt4ContainerArray&& ob);
    ~UInt4ContainerArray();
    UInt4ContainerArray& operator=(const UInt4ContainerArray& ob);
    UInt4ContainerArray& operator=(UInt4ContainerArray&& ob);

    // Container index, then a vector by key or position; null (with the
    // report of the list or of the container) when not found.
    UInt4Container* operator[](UInt4 index) const { return PutPointer(index); }
    UInt4Container* operator()(UInt4 index) const { return PutPointer(index); }
    std::vector<UInt4>* operator()(UInt4 index, std::string key) const;
    std::vector<UInt4>* operator()(UInt4 index, UInt4 position) const;

    // Spectra of the UInt4 vectors (see UInt4Container) under a copy of this
    // array's header; an empty slot stays an empty slot.
    ElementContainerArray ConvertIntoElementContainerArray() const;
};

#endif
