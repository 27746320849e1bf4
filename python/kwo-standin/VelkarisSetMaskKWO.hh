// Masks of the backscattering instrument's spectra.
#ifndef KWO_STANDIN_VELKARISSETMASKKWO_HH
#define KWO_STANDIN_VELKARISSETMASKKWO_HH

#include "core/ElementContainerMatrix.hh"
#include "KWOStandinSupport.hh"

// Accepts a spectrum, an array or a whole matrix, at construction or through Execute; the
// pointer's type picks the overload, so a bare nullptr is ambiguous.
class VelkarisSetMaskKWO {
public:
    VelkarisSetMaskKWO();
    VelkarisSetMaskKWO(ElementContainer* ec);
    VelkarisSetMaskKWO(ElementContainerArray* eca);
    VelkarisSetMaskKWO(ElementContainerMatrix* ecm);
    void Execute(ElementContainer* ec);
    void Execute(ElementContainerArray* eca);
    void Execute(ElementContainerMatrix* ecm);
};

#endif
