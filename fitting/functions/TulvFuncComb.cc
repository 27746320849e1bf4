/*
 * Evaluates a sum of model functions, each with its own parameter and error list. funcList,
 * paramList and errorList run in parallel: index i in all three belongs to one component. The
 * setters compare a flat vector with the total parameter count, and vectorToArray() then applies
 * the links and cuts it into one piece per component. Functions therefore have to be in place
 * before parameters, and links before both values and errors. Values and x-derivatives at one
 * point go through componentAt(), sums over many points through pointsSum().
 */
#include "fitting/functions/TulvFuncComb.hh"

#include "core/CppToPython.hh"
#include "fitting/functions/TulvFuncParser.hh"

#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>

const std::string TulvFuncComb::className = "TulvFuncComb";

namespace {

const char* const SET_COVARIANCE =
    "set(const std::vector<TulvFuncBase*>, const std::vector<Double> &, std::vector< std::vector<Double> > &)";
const char* const SET_ERRORS = "set(const std::vector<TulvFuncBase*>, const std::vector<Double>, std::vector<Double> &)";
const char* const SET_PARAM_LIST = "setParamList(const std::vector<Double> &)";
const char* const SET_ERROR_LIST = "setErrorList(const std::vector<Double> &)";

}  // namespace

// ---- construction -------------------------------------------------------------

TulvFuncComb::TulvFuncComb() {}

// Stores functions only. Until parameters follow, evaluating at a point throws std::out_of_range
// from paramList.at(i).
TulvFuncComb::TulvFuncComb(const std::vector<TulvFuncBase*>& funcs) { setFuncList(funcs); }

TulvFuncComb::TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::string& label,
                           const std::vector<Double>& links) {
    setFuncList(funcs);
    setLinkList(links);
}

TulvFuncComb::TulvFuncComb(const std::string& expression) { setFuncList(expression); }

TulvFuncComb::TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params) {
    set(funcs, params);
}

// If setParamList() refuses the list, paramList stays empty; for a non-empty function list
// setErrorList() then reports the mismatch as well and stores no zeros.
TulvFuncComb::TulvFuncComb(const std::string& expression, PyObject* params) {
    setFuncList(expression);
    setParamList(params);
    setErrorList();
}

TulvFuncComb::TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
                           const std::vector<std::vector<Double> >& covariance) {
    set(funcs, params, covariance);
}

TulvFuncComb::TulvFuncComb(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
                           const std::vector<Double>& errors) {
    set(funcs, params, errors);
}

TulvFuncComb::TulvFuncComb(const std::string& expression, PyObject* params, PyObject* errors) {
    set(expression, params, errors);
}

// The pointers in funcList are copied, so both objects share the function objects and any state in
// them, such as a loaded resolution. The parameters, errors and links are separate copies.
TulvFuncComb::TulvFuncComb(const TulvFuncComb& other)
    : TulvMessage(other),
      funcList(other.funcList),
      paramList(other.paramList),
      errorList(other.errorList),
      linkList(other.linkList) {}

// ---- reports --------------------------------------------------------------------

void TulvFuncComb::throwEmptyList(const std::string& label) const {
    throw std::invalid_argument(className + ": " + label + ": " + "empty list\n");
}

// Reports a mismatch and returns false instead of throwing. Setters that take values and errors
// call this and reportErrorCount() before they stop, so one attempt shows both mismatches.
bool TulvFuncComb::reportParamCount(const std::string& label, const size_t given) const {
    if (given == getNumberOfRequiredParam()) return true;
    errorMessage(className, label, __FILE__, __LINE__,
                 "the number of parameters dose not agree with that the function requires\n");
    errorMessage(className, label, __FILE__, __LINE__, "the number of given parameters    %d\n",
                 static_cast<int>(given));
    errorMessage(className, label, __FILE__, __LINE__, "the number of required parameters %d\n",
                 static_cast<int>(getNumberOfRequiredParam()));
    return false;
}

bool TulvFuncComb::reportErrorCount(const std::string& label, const size_t given) const {
    if (given == getNumberOfRequiredParam()) return true;
    errorMessage(className, label, __FILE__, __LINE__,
                 "the number of parameter errors dose not agree with that the function requires\n");
    errorMessage(className, label, __FILE__, __LINE__, "the number of given parameter errors    %d\n",
                 static_cast<int>(given));
    errorMessage(className, label, __FILE__, __LINE__, "the number of required parameter errors %d\n",
                 static_cast<int>(getNumberOfRequiredParam()));
    return false;
}

// ---- internal setters -----------------------------------------------------------

void TulvFuncComb::setFuncList(const std::vector<TulvFuncBase*>& funcs) {
    // Every pointer is checked before funcList is assigned, so a throw leaves the earlier
    // functions in place. Later code calls through these pointers without a null test.
    if (funcs.empty()) throwEmptyList("setFuncList(const std::vector<TulvFuncBase*>)");
    for (const TulvFuncBase* f : funcs)
        if (f == nullptr)
            throw std::invalid_argument(className + ": setFuncList(const std::vector<TulvFuncBase*>): null function\n");
    // paramList and errorList are not touched here; they fit the new functions only once the
    // parameter and error setters that follow have succeeded.
    funcList = funcs;
}

void TulvFuncComb::setFuncList(const std::string& expression) {
    // The parser's functions outlive it (they live until the process ends),
    // so the parser itself need not.
    TulvFuncParser parser(expression);
    const std::vector<TulvFuncBase*> funcs = parser.parse();
    // An expression that yields no function leaves funcList as it was.
    if (!funcs.empty()) funcList = funcs;
}

// Links take effect only when vectorToArray() next runs; lists that are already split keep their
// values.
void TulvFuncComb::setLinkList(const std::vector<Double>& links) { linkList = links; }

// A refused vector leaves paramList unchanged: the checks return early, and vectorToArray() throws
// before the assignment.
void TulvFuncComb::setParamList(const std::vector<Double>& params) {
    if (funcList.empty()) {
        errorMessage(className, SET_PARAM_LIST, __FILE__, __LINE__, "no function list given\n");
        return;
    }
    if (params.empty()) {
        errorMessage(className, SET_PARAM_LIST, __FILE__, __LINE__, "no parameter value given\n");
        return;
    }
    if (!reportParamCount(SET_PARAM_LIST, params.size())) return;
    paramList = vectorToArray(params);
}

void TulvFuncComb::setParamList(PyObject* params) { setParamList(listToVector(params)); }

// Gives each component as many zeros as it has parameters. dump() and erase() index errorList in
// step with funcList, so they depend on these lists even when no errors are known.
void TulvFuncComb::setErrorList() {
    if (paramList.size() != funcList.size()) {
        errorMessage(className, "setErrorList()", __FILE__, __LINE__, "parameters is not consistent with functions\n");
        return;
    }
    std::vector<std::vector<Double> > zeros;
    zeros.reserve(funcList.size());
    for (const TulvFuncBase* f : funcList) zeros.push_back(std::vector<Double>(f->getNumberOfParam(), 0.0));
    errorList.swap(zeros);
}

void TulvFuncComb::setErrorList(const std::vector<std::vector<Double> >& covariance) {
    std::vector<Double> flat;
    flat.reserve(covariance.size());
    // Only the diagonal is used. at(k) throws std::out_of_range where row k is too short to reach
    // it, and a wrong number of rows is left to the count check of the flat overload.
    for (size_t k = 0; k < covariance.size(); ++k) flat.push_back(std::sqrt(covariance[k].at(k)));
    setErrorList(flat);
}

void TulvFuncComb::setErrorList(const std::vector<Double>& errors) {
    if (!reportErrorCount(SET_ERROR_LIST, errors.size())) return;
    // Errors go through the same links as values, so a tied parameter also takes over the error of
    // its source.
    errorList = vectorToArray(errors);
}

void TulvFuncComb::setErrorList(PyObject* errors) { setErrorList(listToVector(errors)); }

bool TulvFuncComb::checkNumberOfParam(const std::vector<Double>& flat) const {
    return flat.size() == getNumberOfRequiredParam();
}

// Demands exactly n rows of n entries, which lets set() read covariance[k][k] without a bound
// check.
bool TulvFuncComb::checkNumberOfParam(const std::vector<std::vector<Double> >& matrix) const {
    const size_t n = getNumberOfRequiredParam();
    if (matrix.size() != n) return false;
    for (const std::vector<Double>& row : matrix)
        if (row.size() != n) return false;
    return true;
}

// Applies the links to a flat vector and cuts the result into one piece per component, in funcList
// order. Entry i of linkList is the 1-based position whose value parameter i takes; an entry of i
// + 1 points to itself and means no link. With links 1, 1, 3 the vector 5, 7, 9 becomes 5, 5, 9,
// and components of two and one parameters receive {5, 5} and {9}. A link list shorter than the
// vector leaves the remaining values untied.
std::vector<std::vector<Double> > TulvFuncComb::vectorToArray(const std::vector<Double>& flat) const {
    // Keeps w[i] below in range, since i runs over the links.
    if (linkList.size() > flat.size())
        throw std::out_of_range(className + ": vectorToArray: the link list is longer than the parameter vector\n");
    std::vector<Double> w(flat);
    for (size_t i = 0; i < linkList.size(); ++i) {
        const Double source = linkList[i] - 1.0;
        if (source == static_cast<Double>(i)) continue;
        // Taken from the input, never from w: links do not chain.
        if (!(source >= 0.0) || source >= static_cast<Double>(flat.size()))
            throw std::out_of_range(className + ": vectorToArray: a link points beyond the parameter vector\n");
        // For links 1, 1, 2 and values 5, 7, 9 the third becomes 7, the second value as given, and
        // not the 5 that replaced it in w.
        w[i] = flat[static_cast<UInt4>(source)];
    }
    std::vector<std::vector<Double> > pieces;
    pieces.reserve(funcList.size());
    size_t offset = 0;
    for (const TulvFuncBase* f : funcList) {
        const size_t n = f->getNumberOfParam();
        // Tested before the iterators are formed, since a range past the end of w would be
        // undefined behaviour.
        if (offset + n > w.size())
            throw std::out_of_range(className + ": vectorToArray: too few values for the components\n");
        pieces.emplace_back(w.begin() + offset, w.begin() + offset + n);
        offset += n;
    }
    // Values left over after the last component are dropped without a report, so the count has to
    // be compared before the call, as the setters do.
    return pieces;
}

// Vectors of different length give 0 instead of an error. A component whose gradient() is empty,
// such as the folded oscillator, therefore contributes 0 to the error sum.
Double TulvFuncComb::innerProduct(const std::vector<Double>& a, const std::vector<Double>& b) const {
    if (a.empty() || a.size() != b.size()) return 0.0;
    Double s = 0.0;
    for (size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
    return s;
}

std::vector<Double> TulvFuncComb::listToVector(PyObject* list) {
    CppToPython conv;
    return conv.ListToDoubleVector(list);
}

// ---- public setters -------------------------------------------------------------

void TulvFuncComb::set(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params) {
    // The functions go in first because the required count is summed over funcList. A wrong count
    // thus returns with the new functions stored and the earlier parameters still held.
    setFuncList(funcs);
    if (!reportParamCount(SET_COVARIANCE, params.size())) return;
    setParamList(params);
    setErrorList();
}

void TulvFuncComb::set(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
                       const std::vector<std::vector<Double> >& covariance) {
    setFuncList(funcs);
    const bool paramsOk = reportParamCount(SET_COVARIANCE, params.size());
    bool covarianceOk = checkNumberOfParam(covariance);
    if (!covarianceOk) {
        errorMessage(className, SET_COVARIANCE, __FILE__, __LINE__,
                     "the row or column size of parameters dose not agree with that the function requires\n");
        errorMessage(className, SET_COVARIANCE, __FILE__, __LINE__, "the row size of the given covariance matix    %d\n",
                     static_cast<int>(covariance.size()));
        for (const std::vector<Double>& row : covariance) {
            errorMessage(className, SET_COVARIANCE, __FILE__, __LINE__, "the column size of the given parameters");
            std::cerr << " " << row.size();
        }
        std::cerr << std::endl;
        errorMessage(className, SET_COVARIANCE, __FILE__, __LINE__, "the number of required parameters %d\n",
                     static_cast<int>(getNumberOfRequiredParam()));
    }
    // Both checks have reported by now, so a caller with a wrong vector and a wrong matrix sees
    // both in one attempt.
    if (!paramsOk || !covarianceOk) return;
    std::vector<Double> flat;
    // Variances become standard deviations: a diagonal of 4 and 9 gives errors 2 and 3. The other
    // matrix entries are not used.
    for (size_t k = 0; k < covariance.size(); ++k) flat.push_back(std::sqrt(covariance[k][k]));
    // Both split before either is stored, so a refused link changes nothing.
    std::vector<std::vector<Double> > p = vectorToArray(params);
    std::vector<std::vector<Double> > e = vectorToArray(flat);
    paramList.swap(p);
    errorList.swap(e);
}

void TulvFuncComb::set(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
                       const std::vector<Double>& errors) {
    setFuncList(funcs);
    const bool paramsOk = reportParamCount(SET_ERRORS, params.size());
    const bool errorsOk = reportErrorCount(SET_ERRORS, errors.size());
    if (!paramsOk || !errorsOk) return;
    std::vector<std::vector<Double> > p = vectorToArray(params);
    std::vector<std::vector<Double> > e = vectorToArray(errors);
    // Swapping vectors does not throw, so from here on values and errors change together.
    paramList.swap(p);
    errorList.swap(e);
}

void TulvFuncComb::set(const std::string& expression, PyObject* params, PyObject* errors) {
    setFuncList(expression);
    const std::vector<Double> p = listToVector(params);
    const std::vector<Double> e = listToVector(errors);
    // Since an expression without a result keeps the earlier functions, the list is empty here
    // only if none were held before either.
    if (funcList.empty()) {
        errorMessage(className, SET_PARAM_LIST, __FILE__, __LINE__, "no function list given\n");
        return;
    }
    if (p.empty()) {
        errorMessage(className, SET_PARAM_LIST, __FILE__, __LINE__, "no parameter value given\n");
        return;
    }
    // Both results are stored before they are tested; joining the calls with && would hide the
    // second report.
    const bool paramsOk = reportParamCount(SET_PARAM_LIST, p.size());
    const bool errorsOk = reportErrorCount(SET_ERROR_LIST, e.size());
    if (!paramsOk || !errorsOk) return;
    std::vector<std::vector<Double> > sp = vectorToArray(p);
    std::vector<std::vector<Double> > se = vectorToArray(e);
    paramList.swap(sp);
    errorList.swap(se);
}

// Replaces the values and leaves errorList alone, so errors set earlier stay attached to the new
// values. A missing function list throws, whereas a wrong count is only reported.
void TulvFuncComb::set(const std::vector<Double>& params) {
    if (funcList.empty()) throwEmptyList("set(const std::vector<Double>&)");
    setParamList(params);
}

void TulvFuncComb::set(const std::vector<Double>& params, const std::vector<Double>& errors) {
    const std::string label = "set(const std::vector<Double>&, const std::vector<Double>&)";
    if (funcList.empty()) throwEmptyList(label);
    const bool paramsOk = reportParamCount(SET_PARAM_LIST, params.size());
    const bool errorsOk = reportErrorCount(label, errors.size());
    if (!paramsOk || !errorsOk) return;
    // Uses the links already stored. A bad link throws here, before either swap, so the earlier
    // values and errors both survive.
    std::vector<std::vector<Double> > p = vectorToArray(params);
    std::vector<std::vector<Double> > e = vectorToArray(errors);
    paramList.swap(p);
    errorList.swap(e);
}

void TulvFuncComb::set(PyObject* params) {
    if (funcList.empty()) throwEmptyList("set(const PyObject&*)");
    setParamList(params);
}

// Both lists are converted before either count is checked; from there on the steps are those of
// the vector overload.
void TulvFuncComb::set(PyObject* params, PyObject* errors) {
    if (funcList.empty()) throwEmptyList("set(PyObject&*, PyObject*)");
    const std::vector<Double> p = listToVector(params);
    const std::vector<Double> e = listToVector(errors);
    const bool paramsOk = reportParamCount(SET_PARAM_LIST, p.size());
    const bool errorsOk = reportErrorCount("set(PyObject&*, PyObject*)", e.size());
    if (!paramsOk || !errorsOk) return;
    std::vector<std::vector<Double> > sp = vectorToArray(p);
    std::vector<std::vector<Double> > se = vectorToArray(e);
    paramList.swap(sp);
    errorList.swap(se);
}

// Missing functions or parameters throw, but a wrong number of errors is only reported and leaves
// errorList as it was.
void TulvFuncComb::setError(const std::vector<Double>& errors) {
    if (funcList.empty() || paramList.empty()) throwEmptyList("setError(const std::vector<Double>&)");
    setErrorList(errors);
}

void TulvFuncComb::setError(PyObject* errors) {
    if (funcList.empty() || paramList.empty()) throwEmptyList("setError(PyObject*)");
    setErrorList(errors);
}

// Appends one component with its own values. Surplus values are ignored: a function of three
// parameters given five takes the first three. linkList is not consulted, as the values do not
// pass through vectorToArray().
void TulvFuncComb::add(TulvFuncBase* func, const std::vector<Double>& params) {
    const std::string label = "add(TulvFuncBase *, std::vector<Double>&)";
    if (func == nullptr) throw std::invalid_argument(className + ": " + label + ": null function\n");
    const UInt4 n = func->getNumberOfParam();
    if (params.size() < n) {
        errorMessage(className, label, __FILE__, __LINE__, "the function and paremters not registered.\n");
        errorMessage(className, label, __FILE__, __LINE__,
                     "the given function requires more pramters than specified those.\n");
        errorMessage(className, label, __FILE__, __LINE__, "the number of specified paramters: %d\n",
                     static_cast<int>(params.size()));
        return;
    }
    // Components without parameter lists would shift every later component
    // onto the wrong parameters.
    if (paramList.size() != funcList.size()) {
        errorMessage(className, label, __FILE__, __LINE__, "parameters is not consistent with functions\n");
        return;
    }
    // Has to be read before paramList grows. If the errors were not in step with the parameters,
    // appending zeros would put them at the index of another component, so errorList is then left
    // alone.
    const bool errorsAligned = errorList.size() == paramList.size();
    funcList.push_back(func);
    paramList.emplace_back(params.begin(), params.begin() + n);
    if (errorsAligned) errorList.push_back(std::vector<Double>(n, 0.0));
}

// Adds the component through the overload without errors, then fills in the errors. If these are
// refused, the component stays, with the zeros it was given when the lists were in step.
void TulvFuncComb::add(TulvFuncBase* func, const std::vector<Double>& params, const std::vector<Double>& errors) {
    const size_t before = funcList.size();
    add(func, params);
    // add() returns nothing, so an unchanged size is the sign that it refused the component.
    if (funcList.size() == before) return;
    const UInt4 n = func->getNumberOfParam();
    // Errors must cover the surplus values too: for a function of three parameters, five values
    // with four errors are refused although three would be stored.
    if (errors.size() < n || errors.size() < params.size()) {
        const std::string label = "add(TulvFuncBase *, const std::vector<Double>&, const std::vector<Double>&)";
        errorMessage(className, label, __FILE__, __LINE__, "a list of parameter errors not registered.\n");
        errorMessage(className, label, __FILE__, __LINE__, "%u paramter errors given.\n",
                     static_cast<unsigned>(errors.size()));
        return;
    }
    // With the lists out of step, back() could belong to another component.
    if (errorList.size() == funcList.size()) errorList.back().assign(errors.begin(), errors.begin() + n);
}

// An index past the last function is ignored.
void TulvFuncComb::erase(const UInt4 index) {
    if (index >= funcList.size()) return;
    // Checked before the first erase, so a throw leaves the three lists aligned.
    if (index >= paramList.size() || index >= errorList.size())
        throw std::out_of_range(className + ": erase(UInt4): the component has no parameter or error list\n");
    // Removes the pointer only; the function object lives on. Later components move down by one
    // index in all three lists.
    funcList.erase(funcList.begin() + index);
    paramList.erase(paramList.begin() + index);
    errorList.erase(errorList.begin() + index);
}

// ---- queries --------------------------------------------------------------------

UInt4 TulvFuncComb::getNumberOfRequiredParam() const {
    UInt4 n = 0;
    for (const TulvFuncBase* f : funcList) n += f->getNumberOfParam();
    return n;
}

// An index without a component gives 0, as getName() and getSymbol() give an empty string.
UInt4 TulvFuncComb::getNumberOfRequiredParam(const UInt4 index) const {
    return index < funcList.size() ? funcList[index]->getNumberOfParam() : 0;
}

std::string TulvFuncComb::getName(const UInt4 index) const {
    return index < funcList.size() ? funcList[index]->getName() : std::string();
}

std::string TulvFuncComb::getSymbol(const UInt4 index) const {
    return index < funcList.size() ? funcList[index]->getSymbol() : std::string();
}

// Throws std::out_of_range for an index without a list, which includes a component whose
// parameters have not been set yet.
std::vector<Double> TulvFuncComb::getSubsequenceOfParam(const UInt4 index) const { return paramList.at(index); }

std::vector<Double> TulvFuncComb::getSubsequenceOfParamError(const UInt4 index) const {
    return errorList.at(index);
}

// Prints one line per component, for example "constant, c, 1 ( 5+-0.1)" for a level of 5 with
// error 0.1.
void TulvFuncComb::dump() const {
    for (size_t i = 0; i < funcList.size(); ++i) {
        // A fresh stream: the default formatting whatever std::cout was set to.
        std::ostringstream line;
        line << funcList[i]->getName() << ", " << funcList[i]->getSymbol() << ", " << funcList[i]->getNumberOfParam();
        if (paramList.empty()) {
            line << " no parameter";
        } else {
            line << " (";
            const std::vector<Double>& p = paramList.at(i);
            // Once parameters exist, errors of the same shape are needed; a missing one throws
            // before any of this line is printed.
            const std::vector<Double>& e = errorList.at(i);
            for (size_t k = 0; k < p.size(); ++k) line << " " << p[k] << "+-" << e.at(k);
            line << ")";
        }
        std::cout << line.str() << std::endl;
    }
}

// ---- evaluation -----------------------------------------------------------------

Double TulvFuncComb::componentAt(const Kind kind, const Double x, const UInt4 i) {
    TulvFuncBase* f = funcList[i];
    const std::vector<Double>& p = paramList.at(i);
    switch (kind) {
        case VALUE: return f->eval(x, p);
        case FIRST: return f->der1st(x, p);
        case SECOND: return f->der2nd(x, p);
        default: return evalErrorComponent(x, i);
    }
}

// An empty function list gives 0.
Double TulvFuncComb::eval(const Double x) {
    Double s = 0.0;
    for (UInt4 i = 0; i < funcList.size(); ++i) s += componentAt(VALUE, x, i);
    return s;
}

Double TulvFuncComb::der1st(const Double x) {
    Double s = 0.0;
    for (UInt4 i = 0; i < funcList.size(); ++i) s += componentAt(FIRST, x, i);
    return s;
}

Double TulvFuncComb::der2nd(const Double x) {
    Double s = 0.0;
    for (UInt4 i = 0; i < funcList.size(); ++i) s += componentAt(SECOND, x, i);
    return s;
}

// Adds the component errors linearly and with their signs, not in quadrature.
Double TulvFuncComb::evalError(const Double x) {
    Double s = 0.0;
    for (UInt4 i = 0; i < funcList.size(); ++i) s += evalErrorComponent(x, i);
    return s;
}

// Entries follow the order of the flat parameter vector: a constant followed by an exponential
// gives 1, exp(b x), a x exp(b x). A tied parameter keeps an entry of its own and is not merged
// with its source.
std::vector<Double> TulvFuncComb::gradient(const Double x) {
    std::vector<Double> g;
    g.reserve(getNumberOfRequiredParam());
    for (UInt4 i = 0; i < funcList.size(); ++i) funcList[i]->appendGradient(x, paramList.at(i), g);
    return g;
}

void TulvFuncComb::gradientInto(const Double x, std::vector<Double>& out) {
    // clear() keeps the capacity in practice, so a caller that passes the same vector for point
    // after point avoids fresh allocations.
    out.clear();
    for (UInt4 i = 0; i < funcList.size(); ++i) funcList[i]->appendGradient(x, paramList.at(i), out);
}

// Both loop orders add the same terms per point in component order, so the
// results are identical; the longer loop runs innermost.
std::vector<Double> TulvFuncComb::pointsSum(const Kind kind, const std::vector<Double>& x) {
    std::vector<Double> out;
    pointsSum(kind, x, out);
    return out;
}

void TulvFuncComb::pointsSum(const Kind kind, const std::vector<Double>& x, std::vector<Double>& out) {
    // Every branch below adds to out, so it must start from zeros. out must not be the vector
    // passed as x, whose points would be zeroed before they are read.
    out.assign(x.size(), 0.0);
    const UInt4 comps = static_cast<UInt4>(funcList.size());
    // Three components at two points take this branch; at 2000 points they take the one below.
    // Equal sizes stay here.
    if (comps >= x.size()) {
        for (size_t j = 0; j < x.size(); ++j)
            for (UInt4 i = 0; i < comps; ++i) out[j] += componentAt(kind, x[j], i);
        return;
    }
    for (UInt4 i = 0; i < comps; ++i) {
        TulvFuncBase* f = funcList[i];
        const std::vector<Double>& p = paramList.at(i);
        switch (kind) {
            case VALUE:
                // One virtual call per component instead of one per point; this is where an
                // override of addValues() pays off.
                f->addValues(x, p, out.data());
                break;
            case FIRST:
                for (size_t j = 0; j < x.size(); ++j) out[j] += f->der1st(x[j], p);
                break;
            case SECOND:
                for (size_t j = 0; j < x.size(); ++j) out[j] += f->der2nd(x[j], p);
                break;
            default:
                // Takes the index, not f and p, because the error also needs errorList; a fresh
                // gradient vector is made for every point.
                for (size_t j = 0; j < x.size(); ++j) out[j] += evalErrorComponent(x[j], i);
                break;
        }
    }
}

std::vector<Double> TulvFuncComb::eval(const std::vector<Double>& x) { return pointsSum(VALUE, x); }
void TulvFuncComb::evalInto(const std::vector<Double>& x, std::vector<Double>& out) { pointsSum(VALUE, x, out); }
std::vector<Double> TulvFuncComb::der1st(const std::vector<Double>& x) { return pointsSum(FIRST, x); }
std::vector<Double> TulvFuncComb::der2nd(const std::vector<Double>& x) { return pointsSum(SECOND, x); }
std::vector<Double> TulvFuncComb::evalError(const std::vector<Double>& x) { return pointsSum(ERROR, x); }

// Returns one gradient per point, laid out as in the single-point overload.
std::vector<std::vector<Double> > TulvFuncComb::gradient(const std::vector<Double>& x) {
    std::vector<std::vector<Double> > out(x.size());
    if (funcList.size() >= x.size()) {
        for (size_t j = 0; j < x.size(); ++j) out[j] = gradient(x[j]);
        return out;
    }
    const UInt4 total = getNumberOfRequiredParam();
    // Room for the whole gradient is set aside first, so the appends below need not reallocate as
    // component after component is added.
    for (std::vector<Double>& g : out) g.reserve(total);
    for (UInt4 i = 0; i < funcList.size(); ++i) {
        TulvFuncBase* f = funcList[i];
        const std::vector<Double>& p = paramList.at(i);
        // Components are the outer loop here, yet each out[j] still receives its entries in
        // component order.
        for (size_t j = 0; j < x.size(); ++j) f->appendGradient(x[j], p, out[j]);
    }
    return out;
}

// An index past the last function gives 0, which cannot be told from a true value of 0; a
// component without parameters set throws instead.
Double TulvFuncComb::evalComponent(const Double x, const UInt4 index) {
    return index < funcList.size() ? componentAt(VALUE, x, index) : 0.0;
}

Double TulvFuncComb::der1stComponent(const Double x, const UInt4 index) {
    return index < funcList.size() ? componentAt(FIRST, x, index) : 0.0;
}

Double TulvFuncComb::der2ndComponent(const Double x, const UInt4 index) {
    return index < funcList.size() ? componentAt(SECOND, x, index) : 0.0;
}

// A bad index gives an empty vector, which is also what a function without a gradient returns.
std::vector<Double> TulvFuncComb::gradientComponent(const Double x, const UInt4 index) {
    if (index >= funcList.size()) return std::vector<Double>();
    return funcList[index]->gradient(x, paramList.at(index));
}

// First-order error of one component: the sum of each partial derivative times its parameter
// error, with signs kept. For a exp(b x) with a = 2, b = 0 and errors 0.1 and 0.05, the gradient
// at x = 1 is 1, 2 and the result 0.2; at x = -1 it is 1, -2 and the terms cancel to 0.
Double TulvFuncComb::evalErrorComponent(const Double x, const UInt4 index) {
    // Throws where evalComponent() would return 0.
    if (index >= funcList.size())
        throw std::out_of_range(className + ": evalErrorComponent(Double, UInt4): no component " +
                                std::to_string(index) + "\n");
    TulvFuncBase* f = funcList[index];
    // Leaves before the lists are read, so a function without parameters needs no entry in
    // paramList or errorList.
    if (f->getNumberOfParam() == 0) return 0.0;
    const std::vector<Double> g = f->gradient(x, paramList.at(index));
    return innerProduct(g, errorList.at(index));
}

// Empty both for a bad index and for no points; otherwise one value per point in the order of x.
std::vector<Double> TulvFuncComb::evalComponent(const std::vector<Double>& x, const UInt4 index) {
    std::vector<Double> out;
    if (index >= funcList.size() || x.empty()) return out;
    out.reserve(x.size());
    TulvFuncBase* f = funcList[index];
    // Looked up once, ahead of the loop, so a component without parameters throws before any point
    // is evaluated.
    const std::vector<Double>& p = paramList.at(index);
    for (const Double v : x) out.push_back(f->eval(v, p));
    return out;
}

std::vector<Double> TulvFuncComb::der1stComponent(const std::vector<Double>& x, const UInt4 index) {
    std::vector<Double> out;
    if (index >= funcList.size() || x.empty()) return out;
    out.reserve(x.size());
    TulvFuncBase* f = funcList[index];
    const std::vector<Double>& p = paramList.at(index);
    for (const Double v : x) out.push_back(f->der1st(v, p));
    return out;
}

std::vector<Double> TulvFuncComb::der2ndComponent(const std::vector<Double>& x, const UInt4 index) {
    std::vector<Double> out;
    if (index >= funcList.size() || x.empty()) return out;
    out.reserve(x.size());
    TulvFuncBase* f = funcList[index];
    const std::vector<Double>& p = paramList.at(index);
    for (const Double v : x) out.push_back(f->der2nd(v, p));
    return out;
}

std::vector<Double> TulvFuncComb::evalErrorComponent(const std::vector<Double>& x, const UInt4 index) {
    std::vector<Double> out;
    // A bad index is caught here and gives an empty vector, although the single-point overload
    // called below would throw for it.
    if (index >= funcList.size() || x.empty()) return out;
    out.reserve(x.size());
    for (const Double v : x) out.push_back(evalErrorComponent(v, index));
    return out;
}

// One inner vector per point, holding only this component's partial derivatives, so its length is
// that component's share and not the length of the full gradient.
std::vector<std::vector<Double> > TulvFuncComb::gradientComponent(const std::vector<Double>& x,
                                                                  const UInt4 index) {
    std::vector<std::vector<Double> > out;
    if (index >= funcList.size() || x.empty()) return out;
    out.reserve(x.size());
    TulvFuncBase* f = funcList[index];
    const std::vector<Double>& p = paramList.at(index);
    for (const Double v : x) out.push_back(f->gradient(v, p));
    return out;
}
