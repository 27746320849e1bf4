/*
 * Builds the messages of the shared refusals, prefixed with class and function, and throws them;
 * neither function returns, so code after a failed check does not run.
 */
#include "fitting/functions/OptrellChecks.hh"

#include <stdexcept>
#include <string>

namespace optrell {

void refuseParam(const char* className, const char* funcName, const char* condition) {
    throw std::invalid_argument(std::string(className) + "::" + funcName + ": refused parameter: " + condition);
}

// Three values for a four-parameter model read "3 parameters given, 4 needed".
void tooFewParams(const char* className, const char* funcName, std::size_t given, std::size_t needed) {
    throw std::out_of_range(std::string(className) + "::" + funcName + ": " + std::to_string(given) +
                            " parameters given, " + std::to_string(needed) + " needed");
}

}  // namespace optrell
