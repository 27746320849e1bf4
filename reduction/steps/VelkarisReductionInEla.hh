// Corrections of the energy-transfer spectra of a chopper spectrometer, after
// the conversion that stores the axis under "Energy" (meV): the ki/kf factor,
// the division by the energy-bin width, the detailed-balance (Bose) factor,
// and a powder average into bands of scattering angle. The first three change
// the matrix in place and record themselves; the powder average leaves the
// source's intensities alone and appends one array to a matrix the caller
// owns. Matrices are lent by the caller and never freed here.
#ifndef VELKARIS_VELKARISREDUCTIONINELA_HH
#define VELKARIS_VELKARISREDUCTIONINELA_HH

#include "reduction/steps/VelkarisReductionCommon.hh"

#include <string>

class VelkarisReductionInEla : public VelkarisReductionCommon {
public:
    VelkarisReductionInEla();
    VelkarisReductionInEla(ElementContainerMatrix* ecm);
    ~VelkarisReductionInEla();

    Bool KiKfCorrect(ElementContainerMatrix* ecm = NULL);
    Bool dHWCorrect(ElementContainerMatrix* ecm = NULL);
    // Bands of scattering angle whose elastic momentum transfers are the
    // points of a Q grid of step deltaQ (1/Ang); without startQ < endQ the grid
    // spans the polar angles of the pixels.
    Bool ToPowder(ElementContainerMatrix* ret_ecm, Double deltaQ, Double startQ = -1.0, Double endQ = -1.0);
    Bool ToPowder(ElementContainerMatrix* ecm, ElementContainerMatrix* ret_ecm, Double deltaQ, Double startQ = -1.0,
                  Double endQ = -1.0);
    // T in kelvin, above 0.
    Bool BoseFactorCorrect(ElementContainerMatrix* ecm, Double T);
    Bool BoseFactorCorrect(Double T);
    Bool BoseFactorCorrectEC(ElementContainer* ec, Double T);

    static const std::string _MessageTag;

private:
    VelkarisCheckDataProcess _checker;
};

#endif
