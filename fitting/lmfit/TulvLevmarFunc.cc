/*
 * Adapts the C callbacks of the minimiser to a TulvAdditionalData object. Both go through call,
 * which checks the arguments, hands the parameters to the object with set and then evaluates. The
 * parameters reach the evaluation through the object alone, so set must come first and two threads
 * must not evaluate on one object at once.
 */
#include "fitting/lmfit/TulvLevmarFunc.hh"

#include "fitting/lmfit/TulvAdditionalData.hh"

#include <cstdio>
#include <limits>
#include <vector>

namespace {

void fillNaN(Double* a, size_t len) {
    if (a == NULL) return;
    for (size_t i = 0; i < len; ++i) a[i] = std::numeric_limits<Double>::quiet_NaN();
}

// Returns the text of the first condition that fails, or null. The pointer test on data must come
// before the object is used.
const char* violated(Double* p, Double* out, bool jac, Int4 m, Int4 n, void* data) {
    if (p == NULL) return "p != NULL";
    if (out == NULL) return jac ? "jac != NULL" : "y != NULL";
    if (m <= 0) return "m > 0";
    if (n <= 0) return "n > 0";
    if (data == NULL) return "additionalData != NULL";
    TulvAdditionalData* a = static_cast<TulvAdditionalData*>(data);
    if (a->empty()) return "! adata->empty()";
    if (!a->check()) return "adata->check()";
    return NULL;
}

void call(const char* name, bool jac, Double* p, Double* out, Int4 m, Int4 n, void* data) {
    // Worked out before the checks, as the failure path needs it. Negative counts become 0; cast
    // directly, -1 would turn into a huge length for fillNaN.
    const size_t len = jac ? static_cast<size_t>(n > 0 ? n : 0) * static_cast<size_t>(m > 0 ? m : 0)
                           : static_cast<size_t>(n > 0 ? n : 0);
    if (const char* why = violated(p, out, jac, m, n, data)) {
        std::fprintf(stderr, "TulvLevmarFunc: %s: precondition violated: %s\n", name, why);
        std::fflush(stderr);
        fillNaN(out, len);
        return;
    }
    try {
        TulvAdditionalData* a = static_cast<TulvAdditionalData*>(data);
        std::vector<Double> params(p, p + m);
        a->set(params);
        if (jac)
            a->evalJacobian(n, m, out);
        else
            a->eval(n, out);
    } catch (...) {
        // Overwrites the whole output, including values written before the exception.
        fillNaN(out, len);
    }
}

}  // namespace

extern "C" void evalFunc(Double* p, Double* y, Int4 m, Int4 n, void* additionalData) {
    call("evalFunc", false, p, y, m, n, additionalData);
}

extern "C" void evalJaccobian(Double* p, Double* jac, Int4 m, Int4 n, void* additionalData) {
    call("evalJaccobian", true, p, jac, m, n, additionalData);
}
