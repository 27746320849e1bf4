// One physical quantity of a structure model: value, optional limits, fit
// flag, link id and the affine map between the value and the number a fit
// driver varies (the fit value). Owned by a TulvModelParamSet.
#ifndef OPTRELL_TULVMODELPARAM_HH
#define OPTRELL_TULVMODELPARAM_HH

#include "core/KoltaTypes.hh"

#include <mxml.h>

#include <string>

// Plain storage: the inline setters store their argument unchecked and do not tell the owning set.
// The set reads the fit flag and link id while it builds its groups, so both should be in place
// before the first count or value query that follows an added or deleted parameter.
class TulvModelParam {
public:
    TulvModelParam();
    explicit TulvModelParam(const std::string& name);
    virtual ~TulvModelParam() {}

    void SetName(const std::string& n) { name = n; }
    std::string GetName() const { return name; }
    void SetFitFlag(Bool f) { fitFlag = f; }
    Bool GetFitFlag() const { return fitFlag; }
    void SetLimitUpperFlag(Bool f) { limitUpperFlag = f; }
    Bool GetLimitUpperFlag() const { return limitUpperFlag; }
    void SetLimitLowerFlag(Bool f) { limitLowerFlag = f; }
    Bool GetLimitLowerFlag() const { return limitLowerFlag; }
    void SetVal(Double v);
    Double GetVal() const { return value; }
    void SetUpperVal(Double v) { upperValue = v; }
    Double GetUpperVal() const { return upperValue; }
    void SetLowerVal(Double v) { lowerValue = v; }
    Double GetLowerVal() const { return lowerValue; }
    void SetScale(Double s) { scale = s; }
    Double GetScale() const { return scale; }
    void SetFitID(Int4 id) { fitID = id; }
    Int4 GetFitID() const { return fitID; }
    void SetFitMul(Double m) { fitMul = m; }
    Double GetFitMul() const { return fitMul; }
    void SetFitAdd(Double a) { fitAdd = a; }
    Double GetFitAdd() const { return fitAdd; }

    Double GetFitVal() const;
    void SetFitVal(Double f);
    Double GetUpperFitVal() const;
    Double GetLowerFitVal() const;

    void SetXML(mxml_node_t* node);
    void GetXML(mxml_node_t* node) const;

private:
    // A stored multiplier of 0 acts as 1, so code that goes through mul() never gets a zero
    // factor: 0 gives 1.0 and -2 gives -2. GetFitMul still returns the stored 0.
    Double mul() const { return fitMul == 0.0 ? 1.0 : fitMul; }

    std::string name;
    Bool fitFlag;
    Bool limitUpperFlag;
    Bool limitLowerFlag;
    Double value;
    Double upperValue;
    Double lowerValue;
    Double scale;
    // 0 means unlinked: PrepareFit then gives a fitted parameter a group of its own.
    Int4 fitID;
    Double fitMul;
    Double fitAdd;
};

#endif
