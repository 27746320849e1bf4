// Plans inelastic scans: for a list of incident wavelengths, counts on a
// grid of momentum transfer Q and energy transfer hw how many pixels of a
// matrix sweep through each cell (each pixel at its "PolarAngle", each hw
// of the axis, one count per cell hit). Only pixels whose elastic Q lies in
// a window take part. The matrix is lent; the result is one container per
// Q row, appended to an array the caller passes.
#ifndef SANSRED_CALCSCANTRAJECTORY_HH
#define SANSRED_CALCSCANTRAJECTORY_HH

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"

#include <vector>

class CalcScanTrajectory {
public:
    CalcScanTrajectory();
    CalcScanTrajectory(ElementContainerMatrix* ecm);
    ~CalcScanTrajectory();

    void SetQPlotRange(Double first = 0.0, Double second = 4.0);
    void SetHWmin(Double hw = -100.0) { _HWmin = hw; }
    bool SetHWbin(Double step = 0.1);
    bool SetLambdaList(std::vector<Double> lambdas);
    // False (result unchanged) with no wavelengths, no matrix, a Q bin width
    // or hw step that is not finite and positive, or a grid over 10^8 cells.
    bool Execute(ElementContainerArray* result, Double qelMin, Double qelMax, Double dQ);
    void _initialize();

    void SetTarget(ElementContainerMatrix* ecm) { _Target = ecm; }
    Double PutQmin() const { return _Qmin; }
    Double PutQmax() const { return _Qmax; }
    Double PutHWmin() const { return _HWmin; }
    Double PutHWbin() const { return _HWbin; }
    std::vector<Double> PutLambdaList() const { return _Lambdas; }

private:
    ElementContainerMatrix* _Target;
    Double _Qmin;
    Double _Qmax;
    std::vector<Double> _Lambdas;
    Double _HWmin;
    Double _HWbin;
    StringTools* _st;

    CalcScanTrajectory(const CalcScanTrajectory&);
    CalcScanTrajectory& operator=(const CalcScanTrajectory&);
};

#endif
