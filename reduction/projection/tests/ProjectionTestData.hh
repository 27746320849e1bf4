// Helpers of the single-crystal projection tests: Python lists made in code
// (the list forms need a live interpreter, which the test main starts),
// synthetic energy-transfer matrices and log capture.
#ifndef VELKARIS_PROJECTION_TESTS_PROJECTIONTESTDATA_HH
#define VELKARIS_PROJECTION_TESTS_PROJECTIONTESTDATA_HH

#include <Python.h>

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include "core/ElementContainerMatrix.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace projection_test {

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;

typedef std::vector<Double> Vec;
typedef std::vector<std::string> Strs;

// A cubic crystal whose reciprocal vectors have unit length.
const Double kTwoPi = 2.0 * M_PI;
const Vec kCubic{kTwoPi, kTwoPi, kTwoPi, 90, 90, 90};

inline void ExpectNear(const Vec& got, const Vec& want, Double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

// A Python object made from a literal expression, owned by the holder.
class Py {
public:
    explicit Py(const char* expr) {
        PyObject* globals = PyDict_New();
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        _o = PyRun_String(expr, Py_eval_input, globals, globals);
        Py_DECREF(globals);
    }
    ~Py() { Py_XDECREF(_o); }
    Py(const Py&) = delete;
    Py& operator=(const Py&) = delete;
    operator PyObject*() const { return _o; }

private:
    PyObject* _o;
};

template <typename F>
std::vector<std::string> LogOf(F f) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// An energy-transfer histogram pixel of the direct geometry.
inline ElementContainer DirectPixel(const Vec& edges, Double polarDeg, Double azimDeg, Double value = 1.0) {
    ElementContainer ec;
    const size_t n = edges.empty() ? 0 : edges.size() - 1;
    ec.Add("Energy", edges, "meV");
    ec.Add("Intensity", Vec(n, value), "counts");
    ec.Add("Error", Vec(n, 1.0), "counts");
    ec.SetKeys("Energy", "Intensity", "Error");
    ec.AddToHeader("PixelPolarAngle", Vec{polarDeg});
    ec.AddToHeader("PixelAzimAngle", Vec{azimDeg});
    return ec;
}

// A matrix of one array with the given pixels, "Ei" and a cubic crystal of
// a = 2 pi with U along c* and V along a* (so h, k, l are Qx, Qy, Qz).
inline ElementContainerMatrix* CubicMatrix(const std::vector<ElementContainer>& pixels, Double Ei) {
    ElementContainerArray eca;
    for (const ElementContainer& ec : pixels) eca.Add(ec);
    ElementContainerMatrix* m = new ElementContainerMatrix();
    m->Add(eca);
    HeaderBase* h = m->PutHeaderPointer();
    const Double a = 2.0 * M_PI;
    h->Add("Ei", Ei);
    h->Add("SampleLatticeConsts", Vec{a, a, a, 90, 90, 90});
    h->Add("SampleUvec", Vec{0, 0, 1});
    h->Add("SampleVvec", Vec{1, 0, 0});
    return m;
}

inline Vec IdentityAxes() { return Vec{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

}  // namespace projection_test

#endif
