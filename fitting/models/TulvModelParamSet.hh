// The parameters of one structure model, owned here, and their fit groups:
// fitted parameters with the same non-zero link id share one fit value,
// which is what a minimiser sees as one element of its parameter vector.
#ifndef OPTRELL_TULVMODELPARAMSET_HH
#define OPTRELL_TULVMODELPARAMSET_HH

#include "core/KoltaTypes.hh"
#include "fitting/models/TulvModelParam.hh"

#include <list>
#include <string>
#include <vector>

class TulvModelParamSet {
public:
    TulvModelParamSet() : changed(true) {}
    virtual ~TulvModelParamSet();
    TulvModelParamSet(const TulvModelParamSet&) = delete;
    TulvModelParamSet& operator=(const TulvModelParamSet&) = delete;

    TulvModelParam* NewParam(std::string name);
    TulvModelParam* NewParam();
    // A parameter the set does not hold is left alone, with a message.
    void DeleteParam(TulvModelParam* p);
    void DeleteAll();
    void PrepareFit();

    UInt4 GetNumParam();
    UInt4 GetNumFitParam();
    std::vector<Double> GetParamValues();
    std::vector<Double> GetUpperValues();
    std::vector<Double> GetLowerValues();
    // Fewer numbers than fit groups: std::out_of_range, nothing changed.
    void SetParamValues(std::vector<Double> values);
    // The caller supplies at least one number per fit group.
    void SetParamValues(const Double* values);

private:
    void prepareIfChanged() {
        if (changed) PrepareFit();
    }

    Bool changed;
    std::list<TulvModelParam*> params;
    std::vector<std::vector<TulvModelParam*> > groups;
};

#endif
