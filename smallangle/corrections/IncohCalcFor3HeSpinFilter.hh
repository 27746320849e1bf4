// Splits polarised small-angle data analysed by a 3He spin filter (up and
// down data) into coherent and incoherent parts, and with a multiple-
// scattering value Pval also into non-spin-flip and spin-flip parts. The
// filter is given by A (A lambda is its attenuation exponent) and the filter
// values p+ and p- of the two measurements; the beam polarisation comes from
// a polarisation table. Inputs stay the caller's; results fill the matrices
// the caller passes.
#ifndef SANSRED_INCOHCALCFOR3HESPINFILTER_HH
#define SANSRED_INCOHCALCFOR3HESPINFILTER_HH

#include "core/ElementContainerMatrix.hh"

#include <string>
#include <vector>

class IncohCalcFor3HeSpinFilter {
public:
    IncohCalcFor3HeSpinFilter();
    IncohCalcFor3HeSpinFilter(ElementContainerMatrix* up, ElementContainerMatrix* down, Double A = 0.0,
                              Double pPlus = 0.0, Double pMinus = 0.0, bool angleFlag = true);
    ~IncohCalcFor3HeSpinFilter();

    void SetData(ElementContainerMatrix* up, ElementContainerMatrix* down);
    bool SetPolarizationTable(std::string fileName);
    void SetAval(Double A) { _A = A; }
    void SetHePlusPressure(Double p) { _PPlus = p; }
    void SetHeMinusPressure(Double p) { _PMinus = p; }
    void SetAbsCorrectionByTwoTheta(bool flag = true) { _AngleFlag = flag; }
    bool SetMultiScatPval(Double p);
    bool Execute(ElementContainerMatrix* coh, ElementContainerMatrix* inc, ElementContainerMatrix* nsf = NULL,
                 ElementContainerMatrix* sf = NULL);

    Double PutAval() const { return _A; }
    Double PutHePlusPressure() const { return _PPlus; }
    Double PutHeMinusPressure() const { return _PMinus; }
    Double PutMultiScatPval() const { return _Pval; }
    bool PutAbsCorrectionByTwoTheta() const { return _AngleFlag; }

private:
    UInt4 _NumOfMulTh;
    std::string _MessageTag;
    Double _A;
    Double _PPlus;
    Double _PMinus;
    Double _Pval;
    bool _AngleFlag;
    ElementContainerMatrix* _Up;
    ElementContainerMatrix* _Down;
    std::vector<Double> _PolLambda;
    std::vector<Double> _Pol;

    IncohCalcFor3HeSpinFilter(const IncohCalcFor3HeSpinFilter&);
    IncohCalcFor3HeSpinFilter& operator=(const IncohCalcFor3HeSpinFilter&);
};

#endif
