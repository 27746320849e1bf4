// Smooths one histogram with a single-data method (normally B-spline or
// moving average): execute runs the method once, getResult (the base's)
// hands back the smoothed histogram.
#ifndef OPTRELL_TULVSMOOTHING_HH
#define OPTRELL_TULVSMOOTHING_HH

#include "fitting/processing/TulvOperationBase.hh"

// The eleven source/method/bounds constructor forms, handed to the base.
#define TULV_SINGLE_OPERATION_CTORS(CLASS) TULV_OPERATION_CTORS(CLASS, TulvOperationBase, ElementContainer, TulvMethod)

class TulvSmoothing : public virtual TulvOperationBase {
public:
    static const std::string className;
    TULV_SINGLE_OPERATION_CTORS(TulvSmoothing)
    ~TulvSmoothing() override {}

    Double chiSq() override { return 0.0; }
    void execute() override;
};

#endif
