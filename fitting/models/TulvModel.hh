// Base of the structure models: owns one parameter set, in which the model
// and its sub-objects (layers, particles, distributions) create their
// parameters; the sub-objects borrow them and release them by DeleteParam.
#ifndef OPTRELL_TULVMODEL_HH
#define OPTRELL_TULVMODEL_HH

#include "core/KoltaTypes.hh"
#include "fitting/models/TulvModelParamSet.hh"

#include <complex>

typedef std::complex<Double> Complex;

class TulvModel {
public:
    TulvModel();
    virtual ~TulvModel();
    TulvModel(const TulvModel&) = delete;
    TulvModel& operator=(const TulvModel&) = delete;

    TulvModelParamSet* GetParamSet() { return paramSet; }
    static Int4 StrCmpI(const char* a, const char* b);

protected:
    TulvModelParamSet* paramSet;
};

#endif
