// Steps every instrument applies to a matrix of pixel spectra (one array per
// detector, one spectrum per pixel): pixel angles, and normalisation by bin
// width, solid angle and kicker count. Each step works in place on the matrix
// given to the call or on the target (lent by the caller, never freed here),
// enters its tag in the matrix's processing record and refuses to run twice.
#ifndef VELKARIS_VELKARISREDUCTIONCOMMON_HH
#define VELKARIS_VELKARISREDUCTIONCOMMON_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/steps/VelkarisCheckDataProcess.hh"

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"
#include "core/StringTools.hh"

#include <string>

class VelkarisReductionCommon : public ManipulatorBase<ElementContainerMatrix> {
public:
    VelkarisReductionCommon();
    VelkarisReductionCommon(ElementContainerMatrix* ecm);
    ~VelkarisReductionCommon();

    void Initialize();
    // CalcPhi sets the deviations again from its own arguments.
    void SetPositionDeviationForCalcPhi(Double dx, Double dy, Double dz);

    // d_px, d_py, d_pz: the extent of a pixel along x, y and z; all 0 takes
    // the matrix's "TypicalPixelSize"; any negative one leaves the widths 0.
    Bool CalcPhi(ElementContainerMatrix* ecm, Double d_px = 0.0, Double d_py = 0.0, Double d_pz = 0.0);
    Bool CalcPhi(Double d_px = 0.0, Double d_py = 0.0, Double d_pz = 0.0);
    Bool NormByBinWidth(ElementContainerMatrix* ecm, std::string key = "");
    Bool NormByBinWidth(std::string key = "");
    Bool NormBySolidAngle(ElementContainerMatrix* ecm, Double L2 = 0.0, Double dS = 0.0);
    Bool NormBySolidAngle(Double L2 = 0.0, Double dS = 0.0);
    Bool SolidAngleCorrect(ElementContainerMatrix* ecm = NULL);
    Bool NormByKickers(ElementContainerMatrix* ecm = NULL, Double normFactor = 1.0);
    Bool NormByKickers(Double normFactor);

    static const std::string _MessageTagCommon;

protected:
    // The matrix of a step: the given one or the target; null reports the
    // step's "No data is set." line.
    ElementContainerMatrix* _Matrix(ElementContainerMatrix* ecm, const std::string& tag);

    Double _dx;
    Double _dy;
    Double _dz;
    StringTools* _st;
    VelkarisCheckDataProcess _record;
};

#endif
