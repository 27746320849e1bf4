// A function sum that evaluates itself over the bins of a grid and returns
// the histogram: x the bin edges, y the sum at one point per bin, errors the
// propagated (signed) errors in the y unit.
#ifndef OPTRELL_TULVFUNCCOMBTOELEMENTCONTAINER_HH
#define OPTRELL_TULVFUNCCOMBTOELEMENTCONTAINER_HH

#include "core/ElementContainer.hh"
#include "fitting/functions/TulvFuncComb.hh"

class TulvFuncCombToElementContainer : public TulvFuncComb {
public:
    static const std::string className;

    TulvFuncCombToElementContainer() : TulvFuncComb() {}
    TulvFuncCombToElementContainer(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params)
        : TulvFuncComb(funcs, params) {}
    TulvFuncCombToElementContainer(const std::vector<TulvFuncBase*>& funcs, const std::vector<Double>& params,
                                   const std::vector<Double>& errors)
        : TulvFuncComb(funcs, params, errors) {}
    TulvFuncCombToElementContainer(const std::string& expression, PyObject* params)
        : TulvFuncComb(expression, params) {}
    TulvFuncCombToElementContainer(const std::string& expression, PyObject* params, PyObject* errors)
        : TulvFuncComb(expression, params, errors) {}
    TulvFuncCombToElementContainer(const TulvFuncCombToElementContainer& other) : TulvFuncComb(other) {}

    // ratio places the evaluation point in each bin: 0 left edge, 0.5 centre,
    // 1 right edge.
    ElementContainer create(const std::string& xKey, const std::string& yKey, const std::string& eKey,
                            const std::string& xUnit, const std::string& yUnit, const std::vector<Double>& bins,
                            const Double ratio = 0.5);
    ElementContainer create(const std::vector<std::string>& keys, const std::vector<std::string>& units,
                            const std::vector<Double>& bins, const Double ratio = 0.5);
    ElementContainer create(const std::string& xKey, const std::string& yKey, const std::string& eKey,
                            const std::string& xUnit, const std::string& yUnit, PyObject* bins,
                            const Double ratio = 0.5);
    ElementContainer create(PyObject* keys, PyObject* units, PyObject* bins, const Double ratio = 0.5);
};

#endif
