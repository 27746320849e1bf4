/*
 * Readies a resolution for the weighted mean and supplies the notice of the convolved derivatives.
 * The mean does not check its input, so preparation has to come first.
 */
#include "fitting/functions/OptrellConvolution.hh"

#include "fitting/functions/OptrellChecks.hh"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace optrell {

bool prepareResolution(TulvFuncConv& res, const char* className) {
    if (res.ResY.empty()) res.ReadResolutionFile();
    const std::size_t n = res.ResX.size();
    if (n == 1) return false;
    // n edges bound n - 1 bins: five edges need at least four weights.
    if (n == 0 || res.ResY.size() < n - 1)
        throw std::out_of_range(std::string(className) + ": no usable resolution (" + std::to_string(n) +
                                " bin edges, " + std::to_string(res.ResY.size()) + " weights)");
    return true;
}

Double notImplemented(const char* what) {
    std::cout << "Convolution::" << what << " is not implemented" << std::endl;
    return LARGEST;
}

}  // namespace optrell
