// Interfaces of the methods: TulvMethod works on one histogram and one
// domain, TulvMultiDataMethod on an array of histograms with one domain each.
// Operations drive them in the order setDefaultParam, checkParam, and only
// when that succeeds toInnerForm, fit, eval. The bases keep a name and a
// likelihood and compute nothing.
#ifndef OPTRELL_TULVMETHOD_HH
#define OPTRELL_TULVMETHOD_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/KoltaTypes.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvParamSet.hh"

#include <string>
#include <vector>

// The values are written out, so inserting an entry does not renumber the others.
enum methodID {
    UNKNOWN_METHOD_ID = 0,
    BSPLINE_ID = 1,
    MOVING_AVERAGE_ID = 2,
    LEVMAR_ID = 3,
    NEW_LEVMAR_ID = 4,
    MULTIDATA_LEVMAR_ID = 5,
    CONVOLUTION_BY_FFT_ID = 6,
    DECONVOLUTION_BY_FFT_ID = 7,
    EQUAL_SPACING_ID = 8
};

// Has no constructor, so the constants are filled by brace lists in member order: value, name,
// symbol. Reordering the members means changing those lists too.
typedef struct _methodType {
    methodID value;
    std::string name;
    std::string symbol;
} TulvMethodType;

// A const object at namespace scope is local to its source file by default. These extern
// declarations, seen before the definitions, are what make the constants visible to other files.
extern const TulvMethodType UNKNOWN_METHOD_TYPE;
extern const TulvMethodType BSPLINE;
extern const TulvMethodType MOVING_AVERAGE;
extern const TulvMethodType LEVMAR;
extern const TulvMethodType NEW_LEVMAR;
extern const TulvMethodType MULTIDATA_LEVMAR;
extern const TulvMethodType CONVOLUTION_BY_FFT;
extern const TulvMethodType DECONVOLUTION_BY_FFT;
extern const TulvMethodType EQUAL_SPACING;

// Data reaches a method through toInnerForm: fit and eval take no arguments, so an implementation
// has to keep there whatever they will need. Results are then fetched separately, through
// getTrend, toElementContainer and getFittedParam.
class TulvMethod {
public:
    TulvMethod() : methodName(), likelihood(0.0) {}
    explicit TulvMethod(const std::string& name) : methodName(name), likelihood(0.0) {}
    TulvMethod(const TulvMethod& other) = default;
    TulvMethod& operator=(const TulvMethod& other) = default;

    // Differs from getLikehood, which only returns the stored member. The base sets that member to
    // 0.0 and does not update it, so an implementation must assign likelihood itself if
    // getLikehood is to give its value.
    virtual Double likehood() = 0;
    virtual ~TulvMethod() {}
    virtual TulvParamSet setDefaultParam(ElementContainer& src) = 0;
    // The arguments are non-const references, so an implementation is able to adjust the domain or
    // the parameters as well as judge them.
    virtual Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) = 0;
    virtual void toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param) = 0;
    virtual void fit() = 0;
    virtual void eval() = 0;
    virtual std::vector<std::vector<Double> > getTrend() = 0;
    virtual void toElementContainer(ElementContainer& src, ElementContainer& result) const = 0;
    virtual TulvParamSet getFittedParam() const = 0;
    virtual void getParamDescription() const = 0;
    virtual Bool differentiable() const = 0;
    virtual Bool isMultiThreaded() const = 0;
    // These defaults suit a method whose fit cannot be interrupted: it reports no running fit and
    // stopFit does nothing. A method that can be stopped has to override both.
    virtual Bool isFitting() { return false; }
    virtual void stopFit() {}
    virtual TulvParamSet* getLatestConvergenceStat() const = 0;

    std::string getMethodName() const { return methodName; }
    Double getLikehood() const { return likelihood; }

protected:
    std::string methodName;
    Double likelihood;
};

// Follows the same steps as TulvMethod but shares no base class with it, so the two cannot be used
// through one pointer type, and a change to the common steps has to be made in both.
class TulvMultiDataMethod {
public:
    TulvMultiDataMethod() : methodName(), likelihood(0.0) {}
    explicit TulvMultiDataMethod(const std::string& name) : methodName(name), likelihood(0.0) {}
    TulvMultiDataMethod(const TulvMultiDataMethod& other) = default;
    TulvMultiDataMethod& operator=(const TulvMultiDataMethod& other) = default;

    virtual Double likehood() = 0;
    virtual ~TulvMultiDataMethod() {}
    virtual Bool differentiable() const = 0;
    virtual Bool isMultiThreaded() const = 0;
    virtual TulvParamSet setDefaultParam(ElementContainerArray& src) = 0;
    // One parameter set serves the whole array, while the domains come as a vector with one entry
    // per histogram.
    virtual Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) = 0;
    virtual void toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& param) = 0;
    virtual void fit() = 0;
    virtual Bool isFitting() { return false; }
    virtual void stopFit() {}
    virtual void eval() = 0;
    // Fills the result of the single histogram i, where toElementContainerArray fills a whole
    // array.
    virtual void toElementContainer(ElementContainerArray& src, UInt4 i, ElementContainer& result) const = 0;
    virtual void toElementContainerArray(ElementContainerArray& src, ElementContainerArray& result) const = 0;
    virtual TulvParamSet getFittedParam() const = 0;
    virtual TulvParamSet* getLatestConvergenceStat() const = 0;
    virtual std::vector<std::vector<Double> > getTrend(UInt4 i) = 0;
    virtual std::vector<std::vector<Double> > getTrend() = 0;
    virtual void getParamDescription() const = 0;

    std::string getMethodName() const { return methodName; }
    Double getLikehood() const { return likelihood; }

protected:
    std::string methodName;
    Double likelihood;
};

#endif
