/*
 * Work runs in two public stages, each with an overload for a single container and one for an
 * array of containers. checkParam answers whether the inputs can be used, and toInnerForm fills
 * the public fields; the protected check and set methods divide those stages by topic. Afterwards
 * ready() tells whether the filling completed, and the get and output methods read the fields
 * back. Arrays and their lengths are separate public fields, so whoever changes one must keep its
 * partner in step.
 */
#ifndef OPTRELL_TULVLEVMARARGS_HH
#define OPTRELL_TULVLEVMARARGS_HH

// The minimiser's problem as plain arrays (initial parameters, scaled
// reference values, bounds, constraint rows, options and the callback data),
// built from the data, their domains and a parameter set; owns every array
// and the callback data. The function objects stay the caller's.

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/KoltaTypes.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/framework/TulvVectorArrayConv.hh"
#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/lmfit/TulvAdditionalData.hh"
#include "fitting/lmfit/TulvLevmarConsts.hh"
#include "fitting/lmfit/TulvLevmarControl.hh"

#include <string>
#include <vector>

// The converters used by the inline getters, such as arrayToVector, are inherited rather than
// passed in, so the getters need nothing but the fields of this object.
class TulvLevmarArgs : public TulvMessage, public TulvVectorArrayConv {
public:
    static const std::string className;

    Int4 nSeries;
    // A list of lists: the outer index picks a group of functions, the inner one a function within
    // it. The pointers are borrowed, so the pointed-to functions must outlive this object's use of
    // them.
    std::vector<std::vector<TulvFuncBase*> > funcList;
    // This is the length of param, linkids, lb, ub and boxWeights alike, as the getters below read
    // each of them with it. With nParam = 6, every one of those that is set must hold at least 6
    // values.
    UInt4 nParam;
    UInt4 nRef;
    // NULL has to mean "not set" for this pointer, as for ref, opts and additionalData, because
    // ready() judges by these four alone. A true ready() therefore says nothing about the bounds,
    // weights or constraint arrays.
    Double* param;
    Double* linkids;
    Double* ref;
    Double* lb;
    Double* ub;
    Double* boxWeights;
    // Counts rows, not values, and is shared by eqCoeff and eqConst; nIneq does the same for the
    // inequality pair.
    UInt4 nEq;
    Double* eqCoeff;
    Double* eqConst;
    UInt4 nIneq;
    Double* ineqCoeff;
    Double* ineqConst;
    Double* opts;
    UInt4 nOpts;
    TulvAdditionalData* additionalData;

    TulvLevmarArgs();
    ~TulvLevmarArgs();
    // A member-wise copy would give two objects the same raw arrays, and both would count as their
    // owner, so copying and assignment are ruled out.
    TulvLevmarArgs(const TulvLevmarArgs&) = delete;
    TulvLevmarArgs& operator=(const TulvLevmarArgs&) = delete;

    Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& set, TulvLevmarControl& control);
    Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& set,
                    TulvLevmarControl& control);
    TulvAdditionalData* toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& set,
                                    TulvLevmarControl& control);
    TulvAdditionalData* toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& set,
                                    TulvLevmarControl& control);

    // Whether a toInnerForm has completed (a failed one keeps nothing).
    Bool ready() const { return additionalData != NULL && opts != NULL && param != NULL && ref != NULL; }

    std::string* getFunctionStr() const;
    std::string* getFunctionStrForMultiData(UInt4 i) const;
    std::vector<Double>* getInitialParam() const { return arrayToVector(param, nParam); }
    std::vector<Double>* getLowerBounds() const { return arrayToVector(lb, nParam); }
    std::vector<Double>* getUpperBounds() const { return arrayToVector(ub, nParam); }
    std::vector<Double>* getBoxWeights() const { return arrayToVector(boxWeights, nParam); }
    std::vector<Double>* getLinkIds() const { return arrayToVector(linkids, nParam); }
    std::vector<Double>* getReferenceValues() const { return arrayToVector(ref, nRef); }
    std::vector<Double>* getOptions() const { return arrayToVector(opts, nOpts); }
    // Joins the coefficients and the constants, which are stored apart, into one list of rows. The
    // width of a row is not an argument, only the number of rows.
    std::vector<std::vector<Double> >* getEqMatrix() const { return extended(nEq, eqCoeff, eqConst); }
    std::vector<std::vector<Double> >* getIneqMatrix() const { return extended(nIneq, ineqCoeff, ineqConst); }

    void outputConstrainBox(TulvLevmarConsts::Constrain type) const;
    // Takes its arrays and sizes as arguments instead of reading the fields, so one routine can
    // serve both equations and inequalities. The sizes are signed here while nEq, nIneq and nParam
    // are unsigned.
    void outputConstrainExpressions(Int4 k, Int4 m, const Double* coeff, const Double* constants) const;
    void outputInitialFittingParam() const;
    void outputOptions(const TulvLevmarControl& control) const;
    void outputAdditionalData() const;
    void outputReferenceData() const;

protected:
    Bool checkNumberOfFittingParam(TulvParamSet& set);
    Bool checkFuncSet(TulvParamSet& set);
    Bool checkNumberOfFittingParamForMultiFunc(TulvParamSet& set, UInt4 nData);
    Bool checkLinkIds(TulvParamSet& set);
    // A list of pointers lets a single domain be passed as a one-entry list without copying it, so
    // the one-container and many-container cases can share this check; checkGradients takes its
    // domains the same way.
    Bool checkPoints(const std::vector<TulvDomain*>& domains, UInt4 required);
    Bool checkDomainInData(ElementContainer& src, TulvDomain& domain, UInt4 i);
    Bool checkGradients(const std::vector<std::vector<TulvFuncBase*> >& lists, const std::vector<TulvDomain*>& domains,
                        TulvParamSet& set);
    Bool checkBoxies(TulvParamSet& set, UInt4 required);
    Bool checkBosWeight(TulvParamSet& set, UInt4 required);
    Bool checkEquations(TulvParamSet& set, UInt4 required);
    Bool checkInequalities(TulvParamSet& set, UInt4 required);
    Bool checkScalingFactor(TulvParamSet& set);
    Bool checkThresholds(TulvParamSet& set);
    Bool checkSingleThreshold(TulvParamSet& set, const std::string& key, const std::string& older);
    Bool checkDiffDelta(TulvParamSet& set);
    Bool checkConstraints(TulvParamSet& set, TulvLevmarControl& control, UInt4 required);

    Double* set1dArray(TulvParamSet& set, const std::string& key);
    // The row count comes back through rows, because the returned pointer carries no size. The
    // caller has to store both together.
    Double* set2dArray(TulvParamSet& set, const std::string& key, UInt4& rows);
    Double* setConstArray(TulvParamSet& set, const std::string& key);
    void setOptions(TulvParamSet& set, TulvLevmarControl& control);
    void setReferenceDataArray(ElementContainer& src, TulvDomain& domain, Bool useWeights);
    void setReferenceDataArray(ElementContainerArray& src, std::vector<TulvDomain>& domains, Bool useWeights);
    void setConstrainParams(TulvParamSet& set, TulvLevmarControl& control);
    UInt4 setNumberOfRequiredParamForMultiFunc(TulvParamSet& set) const;
    std::vector<UInt4> setListOfNumberOfRequiredParamForMultiFunc(TulvParamSet& set) const;

private:
    // Several methods, checkPoints, checkBoxies and checkRowWidths among them, have a parameter
    // with this same name. Inside them the parameter hides this function, so a call there must be
    // written TulvLevmarArgs::required.
    static UInt4 required(const std::vector<TulvFuncBase*>& funcs);
    Bool checkFittingKeys(TulvParamSet& set, const std::string& fn, const char* missingLinks);
    Bool checkRowWidths(TulvParamSet& set, const std::string& key, UInt4 required, const std::string& fn);
    void setInitialParam(TulvParamSet& set);
    // Being static, it sees no fields and delivers its result through out, which must already
    // point to storage. The lower, N, dof and D arguments share one type, so a swapped pair
    // compiles without complaint.
    static void scaleReference(const std::vector<Double>& y, const std::vector<Double>& e, UInt4 lower, UInt4 N,
                               Bool useWeights, UInt4 dof, UInt4 D, Double* out);
    std::vector<std::vector<Double> >* extended(UInt4 k, const Double* coeff, const Double* constants) const;
    void clear();
};

#endif
