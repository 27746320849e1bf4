// The wavelength-dependent shift of the time-of-flight origin, in
// microseconds for a wavelength in Ang: type 1 is an analytic function of
// five parameters (a logistic step plus a linear term), type 0 a table of
// points interpolated linearly. The object owns its tables; the setters must
// not run while another thread asks for shifts.
#ifndef VELKARIS_VELKARISTOFORIGINCORRECTION_HH
#define VELKARIS_VELKARISTOFORIGINCORRECTION_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <vector>

class VelkarisTofOriginCorrection {
public:
    typedef Double (*ShiftFunc)(Double lambda, std::vector<Double>* params);
    typedef UInt4 (*NumOfParamsFunc)();

    VelkarisTofOriginCorrection();
    ~VelkarisTofOriginCorrection();

    void Initialize();
    // Types 0 (table) and 1 (function); any other is refused and changes nothing.
    Bool SetTofOriginCorrectionType(UInt4 type);
    Bool SetTofOriginCorrectionType(UInt4 type, std::vector<Double> params);
    // Both lists of one length, else refused with the tables unchanged.
    Bool SetDiscreteData(std::vector<Double> lambdas, std::vector<Double> shifts);
    Double TofOriginShiftByLambda(Double lambda);
    std::vector<Double> TofOriginShiftByLambda(std::vector<Double> lambdas);
    UInt4 PutNumOfParam();

    // p0 / (p3 + exp(-p1 (lambda - p2))) + p4 lambda; the built-in parameters
    // unless exactly five are given.
    static Double VelkarisPutTofShiftFunc01(Double lambda, std::vector<Double>* params);
    static UInt4 VelkarisPutTofShiftFunc01_NumOfParams();

private:
    Double _Shift(Double lambda) const;

    UInt4 _Type;
    ShiftFunc _ShiftFunc;
    NumOfParamsFunc _NumOfParamsFunc;
    std::vector<Double> _LambdaList;
    std::vector<Double> _ShiftList;
    std::vector<Double> _FuncParams;
};

#endif
