// Tesvarn input.txt output.txt: the self-scattering term at every point of
// the input's wavelength grid, one "lambda, Q, term" line per point.
#include "selfterm/SelfTerm.hh"
#include "selfterm/TesvarnInput.hh"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Argument error!" << std::endl;
        std::cout << "Usage: ./Tesvarn input.txt output.txt" << std::endl;
        return 1;
    }
    const std::string inputName = argv[1];
    const std::string outputName = argv[2];

    TesvarnInput input;
    {
        // The inner scope closes the input file before the calculation starts.
        std::ifstream in(inputName.c_str());
        if (!in) {
            std::cout << "Can not open: " << inputName << std::endl;
            return 1;
        }
        if (!ReadTesvarnInput(in, &input)) {
            std::cerr << "Can not read: " << inputName << std::endl;
            return 1;
        }
    }

    SelfTerm term;
    const std::vector<double> values =
        term.TesVarn(input.lambda, input.numKinds, input.masses, input.concentrations, input.crossSections,
                     input.temperature, input.twoTheta, input.detectorParam, input.L1, input.L2, input.coefficients);

    // Opened after the input has been read and the term computed, so input that can't be read
    // leaves an existing output file untouched.
    std::FILE* out = std::fopen(outputName.c_str(), "w");
    if (out == NULL) {
        std::cout << "Can not open: " << outputName << std::endl;
        return 1;
    }
    const double pi = 3.14159265358979323846;
    bool written = true;
    // Stops at the first failed write; values has one entry per wavelength, so the index fits
    // both.
    for (size_t i = 0; i < values.size() && written; ++i) {
        const double l = input.lambda[i];
        // Q is 4 pi sin(half the angle) / lambda: 90 degrees at wavelength 1 gives about 8.8858.
        const double q = std::sin((input.twoTheta / 360.0) * pi) * 4.0 * pi / l;
        written = std::fprintf(out, "%.6f, %.6f, %.6f\n", l, q, values[i]) > 0;
    }
    // Closing flushes the buffer, so a full disk may show up only here. It is called even after a
    // failed write, to release the handle.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::cerr << "Can not write: " << outputName << std::endl;
        return 1;
    }
    return 0;
}
