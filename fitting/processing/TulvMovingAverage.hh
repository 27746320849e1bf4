// Smooths one histogram by a moving average over a window of W bins, U of
// them above the averaged bin; the window is cut short at the ends. Values
// and errors are averaged alike (errors as plain numbers). The trend (values
// and their first and second derivatives, each averaged again) covers every
// bin of the source. Vectors returned by pointer belong to the caller.
#ifndef OPTRELL_TULVMOVINGAVERAGE_HH
#define OPTRELL_TULVMOVINGAVERAGE_HH

#include "core/ElementContainer.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"

#include <string>
#include <vector>

class TulvMovingAverage : public virtual TulvMethod, public TulvMessage {
public:
    static const std::string className;
    static const std::string WINDOW_WIDTH;
    static const std::string WINDOW_UPPER;
    static const std::string USE_STRICT_DEFINITION;
    static const Bool DEFAULT_USE_STRICT_DEFINITION;

    TulvMovingAverage();
    TulvMovingAverage(const TulvMovingAverage&) = delete;
    TulvMovingAverage& operator=(const TulvMovingAverage&) = delete;

    virtual Double likehood();
    virtual ~TulvMovingAverage();
    virtual TulvParamSet setDefaultParam(ElementContainer& src);
    virtual Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param);
    virtual void toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param);
    virtual void fit() {}
    virtual void eval();
    virtual void toElementContainer(ElementContainer& src, ElementContainer& result) const;
    virtual void getParamDescription() const;
    virtual TulvParamSet* getLatestConvergenceStat() const { return nullptr; }
    virtual TulvParamSet getFittedParam() const;
    virtual Bool differentiable() const { return false; }
    virtual Bool isMultiThreaded() const { return false; }
    virtual std::vector<std::vector<Double> > getTrend();

    // Both raise std::out_of_range on vectors too short for the window or
    // for a difference.
    std::vector<Double>* do_moving_average(std::vector<Double>& v);
    std::vector<Double>* diff_quot(std::vector<Double>& x, std::vector<Double>& y);

private:
    std::vector<Double> srcX;
    std::vector<Double> xc;
    std::vector<Double> srcY;
    std::vector<Double> srcE;
    std::vector<Double>* bin;
    std::vector<Double>* averagedY;
    std::vector<Double>* averagedE;
    Int4 lowerID;
    Int4 upperID;
    Int4 width;
    Int4 upper;
    Int4 lower;
};

#endif
