// Smooths one histogram with a single-data method (normally B-spline or
// moving average): execute runs the method once, getResult (the base's)
// hands back the smoothed histogram.
#ifndef OPTRELL_TULVSMOOTHING_HH
#define OPTRELL_TULVSMOOTHING_HH

#include "fitting/processing/TulvOperationBase.hh"

// Forwards the eleven source/method/bounds constructor forms of the base.
#define TULV_SINGLE_OPERATION_CTORS(CLASS)                                                                  \
    CLASS() : TulvOperationBase() {}                                                                        \
    explicit CLASS(ElementContainer* src) : TulvOperationBase(src) {}                                       \
    CLASS(ElementContainer* src, TulvMethod* m) : TulvOperationBase(src, m) {}                              \
    CLASS(ElementContainer* src, const TulvMethodType& t) : TulvOperationBase(src, t) {}                    \
    CLASS(ElementContainer* src, const std::string& n) : TulvOperationBase(src, n) {}                       \
    CLASS(ElementContainer* src, TulvMethod* m, Double lower, Double upper)                                 \
        : TulvOperationBase(src, m, lower, upper) {}                                                        \
    CLASS(ElementContainer* src, const TulvMethodType& t, Double lower, Double upper)                       \
        : TulvOperationBase(src, t, lower, upper) {}                                                        \
    CLASS(ElementContainer* src, const std::string& n, Double lower, Double upper)                          \
        : TulvOperationBase(src, n, lower, upper) {}                                                        \
    CLASS(ElementContainer* src, TulvMethod* m, UInt4 first, UInt4 last)                                    \
        : TulvOperationBase(src, m, first, last) {}                                                         \
    CLASS(ElementContainer* src, const TulvMethodType& t, UInt4 first, UInt4 last)                          \
        : TulvOperationBase(src, t, first, last) {}                                                         \
    CLASS(ElementContainer* src, const std::string& n, UInt4 first, UInt4 last)                             \
        : TulvOperationBase(src, n, first, last) {}

class TulvSmoothing : public virtual TulvOperationBase {
public:
    static const std::string className;
    TULV_SINGLE_OPERATION_CTORS(TulvSmoothing)
    ~TulvSmoothing() override {}

    Double chiSq() override { return 0.0; }
    void execute() override;
};

#endif
