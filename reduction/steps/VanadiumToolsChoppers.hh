// Normalisation of chopper-spectrometer spectra by vanadium runs. A vanadium
// matrix is reduced to "temporary vanadium data": one ElementContainer that
// holds, per pixel ID, the counts summed over an energy window (white beam:
// in energy; monochromatic: around the elastic line in energy transfer). The
// corrections divide sample spectra by those sums. Progress goes to standard
// output behind "VanadiumTools >>"; a mismatch between data and vanadium data
// throws std::runtime_error carrying the reason, which the Python module
// raises as an exception.
//
// The object owns a copy of the last vanadium matrix it was given (the
// template that MakeVanECM lays the sums out on); matrices passed by pointer
// stay the caller's.
#ifndef VELKARIS_VANADIUMTOOLSCHOPPERS_HH
#define VELKARIS_VANADIUMTOOLSCHOPPERS_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"

#include <string>

class VanadiumToolsChoppers {
public:
    VanadiumToolsChoppers();
    ~VanadiumToolsChoppers();
    VanadiumToolsChoppers(const VanadiumToolsChoppers&) = delete;
    VanadiumToolsChoppers& operator=(const VanadiumToolsChoppers&) = delete;

    ElementContainer MakeWhiteVanData(ElementContainerMatrix* ecm, Double Emin, Double Emax, Double tof_offset = 0.0);
    // The window is [-deltaEi, +deltaEi] of energy transfer around the
    // elastic line; Ei is the incident energy of the conversion.
    ElementContainer MakeMonoVanData(ElementContainerMatrix* ecm, Double Ei, Double deltaEi, Double tof_offset = 0.0);
    ElementContainer MakeMonoVanData(ElementContainerMatrix* ecm, Double deltaEi);
    void CorrectWhiteVan(ElementContainerMatrix* data, ElementContainer wvdata);
    ElementContainerMatrix CorrectMonVan(ElementContainerMatrix data, ElementContainer mvdata);
    ElementContainerMatrix CorrectAllVan(ElementContainerMatrix data, ElementContainer wvdata, ElementContainer mvdata,
                                         ElementContainer wmvdata);
    ElementContainerMatrix MakeVanECM(ElementContainer ec);
    ElementContainerMatrix MakeVanECM(ElementContainer ec, ElementContainerMatrix ecm);
    ElementContainer SummationEnergyRegion(ElementContainerMatrix* ecm, Double lower, Double upper);
    // Whether some entry of the matrix's processing record contains tag.
    Bool CheckDataProcessed(ElementContainerMatrix* ecm, std::string tag);

private:
    void _SetTemplate(const ElementContainerMatrix& ecm);

    ElementContainerMatrix* _template;
    std::string _MessageTag;
};

#endif
