// Smooths one histogram over a domain by a weighted least-squares fit of a
// B-spline basis to the values at the bin centres (weights 1/error^2). The
// fitted curve, its error band and its first two derivatives are then known
// at every bin centre of the domain. Inputs GSL would reject are refused by
// checkParam and, when it was skipped, reported by fit, which then fits
// nothing. All GSL objects belong to the method.
#ifndef OPTRELL_TULVBSPLINE_HH
#define OPTRELL_TULVBSPLINE_HH

#include "core/ElementContainer.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvMatrixUtil.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"

#include <gsl/gsl_bspline.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>

#include <string>
#include <vector>

class TulvBSpline : public virtual TulvMethod, public TulvMatrixUtil, public TulvMessage {
public:
    static const std::string className;
    static const std::string ORDER;
    static const std::string AUTOMATIC_KNOTS;
    static const std::string USE_UNIFORM_BREAK_POINTS;
    static const std::string NUMBER_OF_BREAK_POINTS;
    static const std::string BREAK_POINTS;
    static const UInt4 DEFAULT_ORDER_OF_POLYNOMINAL;
    static const Bool DEFAULT_AUTOMATIC_KNOTS;
    static const Bool DEFAULT_USE_UNIFORM_BREAK_POINTS;
    static const UInt4 DEFAULT_NUMBER_OF_BREAK_POINTS;

    TulvBSpline();
    TulvBSpline(const TulvBSpline&) = delete;
    TulvBSpline& operator=(const TulvBSpline&) = delete;

    virtual Double likehood() { return 0.0; }
    virtual ~TulvBSpline();
    virtual TulvParamSet setDefaultParam(ElementContainer& src);
    virtual Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& param);
    virtual void toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& param);
    virtual void fit();
    virtual void eval();
    virtual void toElementContainer(ElementContainer& src, ElementContainer& result) const;
    virtual void getParamDescription() const;
    virtual TulvParamSet* getLatestConvergenceStat() const { return nullptr; }
    virtual TulvParamSet getFittedParam() const;
    virtual Bool differentiable() const { return true; }
    virtual Bool isMultiThreaded() const { return false; }
    virtual std::vector<std::vector<Double> > getTrend();

    Double getChiSquare() const { return chisq; }
    Double getRsq() const { return Rsq; }

private:
    UInt4 k;
    Bool automaticKnots;
    Bool uniformBreakPoints;
    UInt4 nBreak;
    gsl_vector* breakPoints;
    UInt4 nCoeffs;
    UInt4 n;
    gsl_vector* y;
    gsl_vector* w;
    gsl_vector* B;
    gsl_vector* c;
    gsl_matrix* dB;
    gsl_matrix* X;
    gsl_matrix* cov;
    gsl_bspline_workspace* bw;
    gsl_multifit_linear_workspace* mw;
    Double chisq;
    Double Rsq;
    UInt4 dof;
    gsl_vector* xc;
    gsl_vector* fitted;
    gsl_vector* fittedErr;
    std::vector<Double>* bin;
    Bool fitDone;

    void releaseFit();
    void releaseEval();
    // Empty when GSL can fit these inputs, else the reason.
    static std::string refusal(UInt4 n, UInt4 k, UInt4 nBreak, Bool uniform, const std::vector<Double>& bp,
                               const std::vector<Double>& xc, const std::vector<Double>& weights);
};

#endif
