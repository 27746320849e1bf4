// Arbitrary bytes as the input file of the self-scattering-term program,
// read and, when it reads, computed as the program does.
#include "selfterm/SelfTerm.hh"
#include "selfterm/TesvarnInput.hh"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TesvarnInput input;
    if (!ReadTesvarnInput(in, &input)) return 0;
    if (input.masses.size() != static_cast<size_t>(input.numKinds) || input.coefficients.size() != 9) std::abort();
    // The grid is bounded by the reader; large ones are only slow.
    if (input.lambda.size() > 4096) return 0;
    SelfTerm term;
    const std::vector<double> v =
        term.TesVarn(input.lambda, input.numKinds, input.masses, input.concentrations, input.crossSections,
                     input.temperature, input.twoTheta, input.detectorParam, input.L1, input.L2, input.coefficients);
    if (v.size() != input.lambda.size()) std::abort();
    return 0;
}
