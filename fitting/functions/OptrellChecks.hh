// Refusals shared by the model functions: a refused parameter value throws
// std::invalid_argument naming the violated condition; a parameter vector
// shorter than what an operation reads throws std::out_of_range.
#ifndef OPTRELL_OPTRELLCHECKS_HH
#define OPTRELL_OPTRELLCHECKS_HH

#include "core/KoltaTypes.hh"

#include <cstddef>
#include <limits>
#include <vector>

namespace optrell {

// The derivatives of a corner or of an unimplemented form.
constexpr Double LARGEST = std::numeric_limits<Double>::max();

[[noreturn]] void refuseParam(const char* className, const char* funcName, const char* condition);
[[noreturn]] void tooFewParams(const char* className, const char* funcName, std::size_t given, std::size_t needed);

inline void requireParam(bool ok, const char* className, const char* funcName, const char* condition) {
    if (!ok) refuseParam(className, funcName, condition);
}

inline void requireCount(const std::vector<Double>& p, std::size_t needed, const char* className,
                         const char* funcName) {
    if (p.size() < needed) tooFewParams(className, funcName, p.size(), needed);
}

}  // namespace optrell

#endif
