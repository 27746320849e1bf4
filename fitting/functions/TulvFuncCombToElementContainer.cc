/*
 * Turns a function sum into a histogram container over given bin edges. One overload does the
 * work: it picks a point in each bin, evaluates the sum and its error there, and stores edges,
 * values and errors under the caller's keys. The others unpack key and unit lists or convert
 * Python lists, then delegate to it. Functions and parameters must already be set, since they are
 * read from the inherited state.
 */
#include "fitting/functions/TulvFuncCombToElementContainer.hh"

#include "core/CppToPython.hh"

#include <stdexcept>

// Hides the base class member of the same name, so messages raised here carry this class's name.
const std::string TulvFuncCombToElementContainer::className = "TulvFuncCombToElementContainer";

ElementContainer TulvFuncCombToElementContainer::create(const std::string& xKey, const std::string& yKey,
                                                        const std::string& eKey, const std::string& xUnit,
                                                        const std::string& yUnit, const std::vector<Double>& bins,
                                                        const Double ratio) {
    // Must precede the reserve below: size() is unsigned, so size() - 1 on an empty vector would
    // wrap to a huge number. A single edge passes and gives no points.
    if (bins.empty()) throw std::length_error(className + "::create: no bin edges\n");
    std::vector<Double> points;
    points.reserve(bins.size() - 1);
    // Edges 0, 2, 6 give points 1 and 4 with ratio 0.5, and 0.5 and 3 with ratio 0.25. A ratio
    // from 0 to 1 keeps each point within its bin.
    for (size_t i = 0; i + 1 < bins.size(); ++i) points.push_back((1.0 - ratio) * bins[i] + ratio * bins[i + 1]);
    std::vector<Double> y = eval(points);
    std::vector<Double> e = evalError(points);
    ElementContainer ec;
    // The edges are stored, not the points, so x has one entry more than there are evaluation
    // points.
    ec.Add(xKey, bins, xUnit);
    ec.Add(yKey, y, yUnit);
    ec.Add(eKey, e, yUnit);
    ec.SetKeys(xKey, yKey, eKey);
    return ec;
}

ElementContainer TulvFuncCombToElementContainer::create(const std::vector<std::string>& keys,
                                                        const std::vector<std::string>& units,
                                                        const std::vector<Double>& bins, const Double ratio) {
    // at() throws std::out_of_range when there are fewer than three keys or two units; further
    // entries are ignored.
    return create(keys.at(0), keys.at(1), keys.at(2), units.at(0), units.at(1), bins, ratio);
}

ElementContainer TulvFuncCombToElementContainer::create(const std::string& xKey, const std::string& yKey,
                                                        const std::string& eKey, const std::string& xUnit,
                                                        const std::string& yUnit, PyObject* bins,
                                                        const Double ratio) {
    CppToPython conv;
    return create(xKey, yKey, eKey, xUnit, yUnit, conv.ListToDoubleVector(bins), ratio);
}

ElementContainer TulvFuncCombToElementContainer::create(PyObject* keyList, PyObject* unitList, PyObject* binList,
                                                        const Double ratio) {
    static const std::string label = "create(PyObject* keys, PyObject* units, PyObject* bins, Double)";
    const std::string where = className + "::" + label + ":" + __FILE__ + ":";
    CppToPython conv;
    const std::vector<std::string> keys = conv.ListToStringVector(keyList);
    // Checked before any indexing, because operator[] below does no bounds check.
    if (keys.size() < 3) {
        errorMessage(className, label, __FILE__, __LINE__, "too few key\n");
        throw std::invalid_argument(where + std::to_string(__LINE__) + ": too few key\n");
    }
    // The y key is the second; its position is reported the same in the
    // message and in the exception.
    if (keys[1].empty()) {
        const int number = 2;
        errorMessage(className, label, __FILE__, __LINE__, "%dth key is empty\n", number);
        throw std::invalid_argument(where + std::to_string(__LINE__) + ": " + std::to_string(number) +
                                    " key is empty.\n");
    }
    const std::vector<std::string> units = conv.ListToStringVector(unitList);
    // Two units are enough for three keys, as the errors share the y unit.
    if (units.size() < 2) {
        errorMessage(className, label, __FILE__, __LINE__, "too few unit std::string\n");
        throw std::invalid_argument(where + std::to_string(__LINE__) + ":" + "too few unit\n");
    }
    const std::vector<Double> bins = conv.ListToDoubleVector(binList);
    // An empty bin list is not caught here but ends in the std::length_error of the overload that
    // does the work.
    return create(keys[0], keys[1], keys[2], units[0], units[1], bins, ratio);
}
