/*
 * Holds one conversion type as data: a number, labels, the allowed parameter counts and four
 * function pointers, and runs those functions behind common guards. A caller fills the fields,
 * then checks the parameters, builds the axis, and turns that axis into times or wavelengths for
 * one pixel at a time. The guards answer with false or an empty vector and report nothing
 * themselves. Each object owns the unit converter that it hands to the functions.
 */
#include "reduction/binning/WiringInfoConversionTemplate.hh"

// Starts as no type at all: with the four pointers null, the check returns false and the other
// calls return empty vectors until the fields are filled.
WiringInfoConversionTemplate::WiringInfoConversionTemplate()
    : ConvType(-1),
      isReversed(false),
      isRequiredPixelPosi(false),
      CheckParamsFunc(NULL),
      PutTofFunc(NULL),
      PutXaxisFunc(NULL),
      PutLambdaFunc(NULL),
      _UnitConverter(new VelkarisUnitConverter()) {
    LabelsOfEC.push_back(std::make_pair("xaxis", "micro-sec"));
    LabelsOfEC.push_back(std::make_pair("yaxis", "counts"));
    LabelsOfEC.push_back(std::make_pair("error", "counts"));
}

// The copy needs a converter of its own, since sharing the pointer would make both destructors
// delete it.
WiringInfoConversionTemplate::WiringInfoConversionTemplate(const WiringInfoConversionTemplate& other)
    : ConvType(other.ConvType),
      KeyCode(other.KeyCode),
      NumOfParams(other.NumOfParams),
      Memo(other.Memo),
      isReversed(other.isReversed),
      isRequiredPixelPosi(other.isRequiredPixelPosi),
      CheckParamsFunc(other.CheckParamsFunc),
      PutTofFunc(other.PutTofFunc),
      PutXaxisFunc(other.PutXaxisFunc),
      PutLambdaFunc(other.PutLambdaFunc),
      LabelsOfEC(other.LabelsOfEC),
      _UnitConverter(new VelkarisUnitConverter()) {}

WiringInfoConversionTemplate& WiringInfoConversionTemplate::operator=(const WiringInfoConversionTemplate& other) {
    // The converter holds only constants: each template keeps its own.
    ConvType = other.ConvType;
    KeyCode = other.KeyCode;
    NumOfParams = other.NumOfParams;
    Memo = other.Memo;
    isReversed = other.isReversed;
    isRequiredPixelPosi = other.isRequiredPixelPosi;
    CheckParamsFunc = other.CheckParamsFunc;
    PutTofFunc = other.PutTofFunc;
    PutXaxisFunc = other.PutXaxisFunc;
    PutLambdaFunc = other.PutLambdaFunc;
    LabelsOfEC = other.LabelsOfEC;
    return *this;
}

WiringInfoConversionTemplate::~WiringInfoConversionTemplate() { delete _UnitConverter; }

// A 0 in the list stands for any count, while an empty list allows none: {4, 6} refuses 5, {0}
// accepts it.
Bool WiringInfoConversionTemplate::isAllowedNumOfParams(UInt4 n) const {
    for (UInt4 allowed : NumOfParams)
        if (allowed == 0 || allowed == n) return true;
    return false;
}

// Does not consult the allowed counts; PutXaxisVect and the two pixel methods do that.
Bool WiringInfoConversionTemplate::CheckParams(std::vector<Double> params) {
    if (CheckParamsFunc == NULL) return false;
    return CheckParamsFunc(params, _UnitConverter);
}

std::vector<Double> WiringInfoConversionTemplate::PutXaxisVect(std::vector<Double> params, Double x) {
    if (PutXaxisFunc == NULL || !isAllowedNumOfParams(static_cast<UInt4>(params.size()))) return std::vector<Double>();
    return PutXaxisFunc(params, x);
}

namespace {

bool HasPosition(const std::vector<Double>* p) { return p != NULL && p->size() >= 3; }

}  // namespace

std::vector<Double> WiringInfoConversionTemplate::PutTofBin(std::vector<Double>* axis, std::vector<Double>* params,
                                                            std::vector<Double>* pixelPosition,
                                                            std::vector<Double>* pixelParams) {
    // A null list counts as 0 parameters, which passes only if 0 is in the allowed list.
    const UInt4 n = params == NULL ? 0 : static_cast<UInt4>(params->size());
    if (PutTofFunc == NULL || !isAllowedNumOfParams(n)) return std::vector<Double>();
    if (isRequiredPixelPosi && !HasPosition(pixelPosition)) return std::vector<Double>();
    return PutTofFunc(axis, params, pixelPosition, pixelParams, _UnitConverter);
}

std::vector<Double> WiringInfoConversionTemplate::PutLambdaVec(std::vector<Double>* axis, std::vector<Double>* params,
                                                               std::vector<Double>* pixelPosition,
                                                               std::vector<Double>* pixelParams) {
    const UInt4 n = params == NULL ? 0 : static_cast<UInt4>(params->size());
    // A pixel position is demanded here whatever isRequiredPixelPosi says, even for types whose
    // function ignores it.
    if (PutLambdaFunc == NULL || !isAllowedNumOfParams(n) || !HasPosition(pixelPosition)) return std::vector<Double>();
    return PutLambdaFunc(axis, params, pixelPosition, pixelParams, _UnitConverter);
}
