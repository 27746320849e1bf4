// Arbitrary bytes as the maximum-entropy run's spectrum file, resolution file
// and Lorentzian parameter file (the input split at its first two 0x00
// bytes), run automatically for one cycle in a scratch folder.
#include "fitting/mem/TulvInsMEM.hh"
#include "fuzz/ReductionFuzzing.hh"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // 41 rows with a peak in the middle: the third column is 100 / (1 + i * i), so 100 at i = 0
    // and 50 at i = 1. Spaces, a comma and a semicolon are mixed on purpose to cover the
    // separators.
    std::string spectrum = "# e s err\n";
    for (int i = -20; i <= 20; ++i)
        spectrum += std::to_string(i) + " " + std::to_string(0.5 * i) + ", " + std::to_string(100.0 / (1 + i * i)) +
                    ";10\n";
    const std::string resolution = "0 -1 0.2\n0 -0.5 0.6\n0 0 1\n0 0.5 0.6\n0 1 0.2\n0 1.5 0\n";
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{
                             {"seed-mem", spectrum + std::string(1, '\0') + resolution + std::string(1, '\0') +
                                              "0.5 0 1\n0.2 2 0.5\n"},
                             {"seed-blank-line", spectrum + "\n" + std::string(1, '\0') + resolution},
                         });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t a = all.find('\0');
    // The test is needed because npos + 1 wraps to 0 and would search from the start again.
    const size_t b = a == std::string::npos ? std::string::npos : all.find('\0', a + 1);
    const std::string& dir = reduction_fuzz::WorkDir();
    const std::string spectrum = dir + "/spectrum.txt", res = dir + "/res.txt", par = dir + "/init.txt";
    reduction_fuzz::WriteFile(spectrum, all.substr(0, a));
    // For S, NUL, R, NUL, P the marks are a = 1 and b = 3, so this takes one byte from 2, the R.
    // With no second NUL the length is huge and substr stops at the end of the input.
    reduction_fuzz::WriteFile(res, a == std::string::npos ? std::string() : all.substr(a + 1, b - a - 1));
    reduction_fuzz::WriteFile(par, b == std::string::npos ? std::string() : all.substr(b + 1));
    chmod(par.c_str(), 0644);
    // Begin has no argument for the parameter file, so its path goes through the environment and
    // must be set before the calls.
    setenv("OPTRELL_MEM_PARAM_FILE", par.c_str(), 1);
    std::string s = spectrum, r = res, p = dir + "/out_";
    TulvInsMEM m;
    m.Begin(&s[0], &r[0], 1, 2, 1, 2, 3, 4, 0, 2, 3, 1, 1e-6, &p[0]);
    m.Begin(&s[0], &r[0], 2, 0, 0, 1, 2, 3, 0, 1, 2, 1, 1e-6, &p[0]);
    return 0;
}
