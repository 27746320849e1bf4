// Cell-by-cell sum or difference of two on-disk four-dimensional matrices,
// written as a third one with the grid of the first. Each output cell holds
// one averaged point: (c1 I1/C1 +- c2 I2/C2, c1^2 E1/C1^2 + c2^2 E2/C2^2, 1),
// the second value a squared error as the store keeps it.
#ifndef VELKARIS_D4MATRIXCALC_HH
#define VELKARIS_D4MATRIXCALC_HH

#include "core/KoltaTypes.hh"
#include "reduction/d4matrix/VelkarisD4Matrix.hh"

#include <string>

class D4MatrixCalc {
public:
    D4MatrixCalc();
    ~D4MatrixCalc();
    D4MatrixCalc(const D4MatrixCalc&) = delete;
    D4MatrixCalc& operator=(const D4MatrixCalc&) = delete;

    void OpenMat1(std::string datapath, std::string paramfile);
    void OpenMat2(std::string datapath, std::string paramfile);
    void CalcBetweenTwo(std::string ope, Double coef1, Double coef2, std::string outpath, std::string outparamfile);
    void CalcBetweenTwo(std::string ope, std::string outpath, std::string outparamfile);

private:
    VelkarisD4Matrix* _Open(const std::string& datapath, const std::string& paramfile, const std::string& which);

    VelkarisD4Matrix* _mat1;
    VelkarisD4Matrix* _mat2;
    VelkarisD4Matrix* _result;
    Float _MaskValue;
    std::string _MessageTag;
};

#endif
