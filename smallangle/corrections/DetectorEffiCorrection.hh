// Wavelength-dependent efficiency corrections of small-angle data, in place:
// every pixel of a matrix by the efficiency table (wavelength, secant of the
// path through the tube), and one beam-monitor container by the closed
// formula of a nitrogen monitor. The matrix is lent; the table is owned.
// Bins without a usable efficiency keep their value and are masked.
#ifndef SANSRED_DETECTOREFFICORRECTION_HH
#define SANSRED_DETECTOREFFICORRECTION_HH

#include "core/ElementContainerMatrix.hh"
#include "smallangle/corrections/SASCalcDetectorEffi.hh"

#include <string>
#include <vector>

class DetectorEffiCorrection {
public:
    DetectorEffiCorrection();
    DetectorEffiCorrection(ElementContainerMatrix* ecm);
    DetectorEffiCorrection(ElementContainerMatrix* ecm, std::string fileName);
    ~DetectorEffiCorrection();

    // The name is recorded only when the table loads.
    bool LoadEffiData(std::string fileName);
    // 1/|axis x u|, u the unit vector of the position; 0 unless the axis
    // has three values and the position is a non-zero 3-vector.
    Double CalcSecAtPixel(std::vector<Double>* axis, std::vector<Double>* position);
    void Execute();
    void N2MonEffiCorrection(ElementContainer* ec, Double p, Double L = 12.0, Double w = 0.5);
    void Initialize();

    void SetTarget(ElementContainerMatrix* ecm) { _Target = ecm; }
    ElementContainerMatrix* PutTarget() const { return _Target; }
    std::string PutEffiFileName() const { return _FileName; }
    SASCalcDetectorEffi* PutTable() const { return _Effi; }

private:
    ElementContainerMatrix* _Target;
    SASCalcDetectorEffi* _Effi;
    std::string _FileName;
    std::string _MessageTag;

    DetectorEffiCorrection(const DetectorEffiCorrection&);
    DetectorEffiCorrection& operator=(const DetectorEffiCorrection&);
};

// RPMT efficiency by formula 1: eff = (1 - exp(-c u)) exp(-d u) with u the
// wavelength held at the formula's maximum, lambda_m = ln((c + d)/d)/c.
class DetectorEffiCorrectionRPMT {
public:
    typedef bool (*FormulaType)(ElementContainerMatrix*, std::vector<Double>);

    DetectorEffiCorrectionRPMT();
    DetectorEffiCorrectionRPMT(ElementContainerMatrix* ecm);
    ~DetectorEffiCorrectionRPMT();

    bool SetParamsFormula1(Double c, Double d);
    static bool Formula1(ElementContainerMatrix* ecm, std::vector<Double> params);
    bool Execute();

    void SetTarget(ElementContainerMatrix* ecm) { _Target = ecm; }
    std::vector<Double> PutParams() const { return _Params; }

    FormulaType formula;

private:
    ElementContainerMatrix* _Target;
    std::string _MessageTag;
    std::vector<Double> _Params;
};

#endif
