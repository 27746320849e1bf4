// One conversion type of the time-of-flight binning: its code and key, the
// parameter counts it allows, its labels, and the four stateless functions
// (parameter check, axis, time-of-flight edges of a pixel, wavelengths of a
// pixel) that WiringInfoConversionDictionary fills in. The template owns its
// unit converter, which it hands to the functions; a copy gets its own.
#ifndef VELKARIS_WIRINGINFOCONVERSIONTEMPLATE_HH
#define VELKARIS_WIRINGINFOCONVERSIONTEMPLATE_HH

#include "reduction/binning/VelkarisUnitConverter.hh"

#include <string>
#include <utility>
#include <vector>

class WiringInfoConversionTemplate {
public:
    typedef Bool (*CheckParamsFuncType)(std::vector<Double> params, VelkarisUnitConverter* uc);
    typedef std::vector<Double> (*PutTofFuncType)(std::vector<Double>* axis, std::vector<Double>* params,
                                                  std::vector<Double>* pixelPosition,
                                                  std::vector<Double>* pixelParams, VelkarisUnitConverter* uc);
    typedef std::vector<Double> (*PutXaxisFuncType)(std::vector<Double> params, Double x);

    WiringInfoConversionTemplate();
    WiringInfoConversionTemplate(const WiringInfoConversionTemplate& other);
    WiringInfoConversionTemplate& operator=(const WiringInfoConversionTemplate& other);
    ~WiringInfoConversionTemplate();

    Int4 ConvType;
    std::string KeyCode;
    // Allowed parameter counts in order; a 0 entry accepts any count.
    std::vector<UInt4> NumOfParams;
    std::string Memo;
    Bool isReversed;
    Bool isRequiredPixelPosi;
    CheckParamsFuncType CheckParamsFunc;
    PutTofFuncType PutTofFunc;
    PutXaxisFuncType PutXaxisFunc;
    PutTofFuncType PutLambdaFunc;
    // (name, unit) of the x axis, the intensity and the error.
    std::vector<std::pair<std::string, std::string> > LabelsOfEC;

    // The count is not compared here; callers do that first.
    Bool CheckParams(std::vector<Double> params);
    std::vector<Double> PutXaxisVect(std::vector<Double> params, Double x = 0.0);
    std::vector<Double> PutTofBin(std::vector<Double>* axis, std::vector<Double>* params,
                                  std::vector<Double>* pixelPosition, std::vector<Double>* pixelParams);
    std::vector<Double> PutLambdaVec(std::vector<Double>* axis, std::vector<Double>* params,
                                     std::vector<Double>* pixelPosition, std::vector<Double>* pixelParams);

    // True when some entry of NumOfParams, in order, is 0 or equals n.
    Bool isAllowedNumOfParams(UInt4 n) const;
    VelkarisUnitConverter* PutUnitConverter() { return _UnitConverter; }

private:
    VelkarisUnitConverter* _UnitConverter;
};

#endif
