// Separates polarised small-angle data, measured once with each spin state
// of the incident beam (up and down data), into the two pure spin states,
// given the beam polarisation P0(lambda) of a polarisation table. The inputs
// stay the caller's and unchanged; the results fill two matrices the caller
// passes.
#ifndef SANSRED_P0LAMBDACORRECTION_HH
#define SANSRED_P0LAMBDACORRECTION_HH

#include "core/ElementContainerMatrix.hh"

#include <string>
#include <vector>

class P0LambdaCorrection {
public:
    P0LambdaCorrection();
    P0LambdaCorrection(ElementContainerMatrix* up, ElementContainerMatrix* down);
    ~P0LambdaCorrection();

    void SetData(ElementContainerMatrix* up, ElementContainerMatrix* down);
    bool SetPolarizationTable(std::string fileName);
    bool Execute(ElementContainerMatrix* upOut, ElementContainerMatrix* downOut);

    std::vector<Double> PutPolarizationLambda() const { return _PolLambda; }
    std::vector<Double> PutPolarization() const { return _Pol; }

private:
    UInt4 _NumOfMulTh;
    std::string _MessageTag;
    ElementContainerMatrix* _Up;
    ElementContainerMatrix* _Down;
    std::vector<Double> _PolLambda;
    std::vector<Double> _Pol;

    P0LambdaCorrection(const P0LambdaCorrection&);
    P0LambdaCorrection& operator=(const P0LambdaCorrection&);
};

// A copy of the up pixel with its Y and E vectors replaced (unit "None").
ElementContainer* SasPixelWith(ElementContainer* up, const std::vector<Double>& y, const std::vector<Double>& e);

#endif
