// The ordered sum of model functions that the fitters evaluate. Each
// component keeps its own parameter and error lists; outside, they appear as
// one flat vector in component order. The function objects are shared: a sum
// never deletes them and its copies point at the same objects.
#ifndef OPTRELL_TULVFUNCCOMB_HH
#define OPTRELL_TULVFUNCCOMB_HH

#include "fitting/common/TulvMessage.hh"
#include "fitting/functions/TulvFuncBase.hh"

#include <string>
#include <vector>

#ifndef PyObject_HEAD
// Declares a sum of model functions that can be evaluated at one x or over a vector of points,
// giving values, first and second derivatives, parameter gradients and errors. Constructors and
// the set, add and erase calls establish the state: a list of function pointers with parameter and
// error lists that must stay parallel to it. The evaluation methods then work from that state,
// either for the whole sum or, in the Component variants, for one entry picked by index. Functions
// come first, because a flat parameter vector can only be split once each component's parameter
// count is known.
struct _object;
typedef _object PyObject;
#endif

class TulvFuncComb : public TulvMessage {
protected:
    // Raw pointers that the empty destructor leaves alone, so whoever created the functions must
    // keep them alive as long as this sum or a copy of it is in use.
    std::vector<TulvFuncBase*> funcList;
    // The outer index is the component index of funcList, the inner one the parameter within that
    // component. With components needing 3 and 2 parameters, a flat vector of 5 splits into
    // entries 0 to 2 for component 0 and entries 3 and 4 for component 1.
    std::vector<std::vector<Double> > paramList;
    std::vector<std::vector<Double> > errorList;
    std::vector<Double> linkList;

public:
    static const std::string className;

    TulvFuncComb();
    TulvFuncComb(const std::vector<TulvFuncBase*>& funcs);
    TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::string& label, const std::vector<Double>& links);
    // Not explicit, so a std::string converts silently to a sum wherever one is expected by value
    // or const reference.
    TulvFuncComb(const std::string& expression);
    TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params);
    TulvFuncComb(const std::string& expression, PyObject* params);
    // The nested vector selects the covariance form; a plain vector in the same position selects
    // the overload taking one list of errors.
    TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
                 const std::vector<std::vector<Double> >& covariance);
    TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
                 const std::vector<Double>& errors);
    TulvFuncComb(const std::string& expression, PyObject* params, PyObject* errors);
    TulvFuncComb(const TulvFuncComb& other);
    ~TulvFuncComb() {}

    void set(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params);
    void set(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
             const std::vector<std::vector<Double> >& covariance);
    void set(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
             const std::vector<Double>& errors);
    void set(const std::string& expression, PyObject* params, PyObject* errors);
    void set(const std::vector<Double>& params);
    void set(const std::vector<Double>& params, const std::vector<Double>& errors);
    void set(PyObject* params);
    void set(PyObject* params, PyObject* errors);
    void setError(const std::vector<Double>& errors);
    void setError(PyObject* errors);
    void add(TulvFuncBase* func, const std::vector<Double>& params);
    void add(TulvFuncBase* func, const std::vector<Double>& params, const std::vector<Double>& errors);
    // Later components move down one index, and their parameters move forward in the flat vector,
    // so indexes and offsets held by a caller must be worked out again.
    void erase(const UInt4 index);

    // Valid component indexes run from 0 to this count minus one; an empty sum has none.
    UInt4 getNumberOfComponents() const { return static_cast<UInt4>(funcList.size()); }
    UInt4 getNumberOfRequiredParam() const;
    UInt4 getNumberOfRequiredParam(const UInt4 index) const;
    std::string getName(const UInt4 index) const;
    std::string getSymbol(const UInt4 index) const;
    std::vector<Double> getSubsequenceOfParam(const UInt4 index) const;
    std::vector<Double> getSubsequenceOfParamError(const UInt4 index) const;
    void dump() const;

    // The evaluation methods are not const, so a sum held through a const reference cannot be
    // evaluated.
    Double eval(const Double x);
    Double der1st(const Double x);
    Double der2nd(const Double x);
    std::vector<Double> gradient(const Double x);
    // The same gradient into out (cleared first), reusing its storage: a
    // fitter asks for one row per point and iteration.
    void gradientInto(const Double x, std::vector<Double>& out);
    Double evalError(const Double x);
    std::vector<Double> eval(const std::vector<Double>& x);
    // The same values into out, reusing its storage.
    void evalInto(const std::vector<Double>& x, std::vector<Double>& out);
    std::vector<Double> der1st(const std::vector<Double>& x);
    std::vector<Double> der2nd(const std::vector<Double>& x);
    std::vector<Double> evalError(const std::vector<Double>& x);
    // One row per point, each row being a gradient over the parameters, unlike the other vector
    // forms, which hold a single number per point.
    std::vector<std::vector<Double> > gradient(const std::vector<Double>& x);

    Double evalComponent(const Double x, const UInt4 index);
    Double der1stComponent(const Double x, const UInt4 index);
    Double der2ndComponent(const Double x, const UInt4 index);
    std::vector<Double> gradientComponent(const Double x, const UInt4 index);
    Double evalErrorComponent(const Double x, const UInt4 index);
    std::vector<Double> evalComponent(const std::vector<Double>& x, const UInt4 index);
    std::vector<Double> der1stComponent(const std::vector<Double>& x, const UInt4 index);
    std::vector<Double> der2ndComponent(const std::vector<Double>& x, const UInt4 index);
    std::vector<Double> evalErrorComponent(const std::vector<Double>& x, const UInt4 index);
    std::vector<std::vector<Double> > gradientComponent(const std::vector<Double>& x, const UInt4 index);

protected:
    // These setters each replace one part of the state, so a derived class that calls them
    // directly has to keep the lists matched in length and order itself.
    void setFuncList(const std::vector<TulvFuncBase*>& funcs);
    void setFuncList(const std::string& expression);
    void setLinkList(const std::vector<Double>& links);
    void setParamList(const std::vector<Double>& params);
    void setParamList(PyObject* params);
    void setErrorList();
    void setErrorList(const std::vector<std::vector<Double> >& covariance);
    void setErrorList(const std::vector<Double>& errors);
    void setErrorList(PyObject* errors);
    bool checkNumberOfParam(const std::vector<Double>& flat) const;
    bool checkNumberOfParam(const std::vector<std::vector<Double> >& matrix) const;
    // The flat vector carries no component boundaries, so the cut points have to come from the
    // functions' parameter counts.
    std::vector<std::vector<Double> > vectorToArray(const std::vector<Double>& flat) const;
    Double innerProduct(const std::vector<Double>& a, const std::vector<Double>& b) const;

private:
    // Selects which single number per point the shared helpers below produce. The gradient has no
    // entry here because it yields a vector for each point and does not fit their Double result.
    enum Kind { VALUE, FIRST, SECOND, ERROR };
    Double componentAt(const Kind kind, const Double x, const UInt4 index);
    std::vector<Double> pointsSum(const Kind kind, const std::vector<Double>& x);
    void pointsSum(const Kind kind, const std::vector<Double>& x, std::vector<Double>& out);
    // Must leave by throwing: callers may omit a return after it, and coming back from a noreturn
    // function is undefined behaviour.
    [[noreturn]] void throwEmptyList(const std::string& label) const;
    bool reportParamCount(const std::string& label, const size_t given) const;
    bool reportErrorCount(const std::string& label, const size_t given) const;
    // Static, so it can convert a Python list without reading or changing the state of any sum.
    static std::vector<Double> listToVector(PyObject* list);
};

#endif
