/*
 * Loads a reference regression problem from a text file and pairs it with a model function chosen
 * by name. load() scans the file once, taking parameter rows and the residual sum until the data
 * heading, then reading observations. Callers evaluate the model one point at a time and score
 * fitted parameters with lre().
 */
#ifndef OPTRELL_LEVMAR_TESTS_NISTSTRD_HH
#define OPTRELL_LEVMAR_TESTS_NISTSTRD_HH

// NIST StRD nonlinear-regression reference problems: the data files as
// published (starting points, certified values and residual sum), and the
// models of the problems kept under data/nist-strd/.

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nist {

struct Problem {
    std::string name;
    int m = 0;
    // One vector per published starting point, each with the same length as certified.
    std::vector<double> start[2];
    std::vector<double> certified;
    double rss = 0.0;
    std::vector<double> x, y;
    // Writes the prediction for a single x to *y; b must hold at least m values.
    void (*model)(const double* b, double x, double* y) = nullptr;
};

inline void misra1a(const double* b, double x, double* y) { *y = b[0] * (1.0 - std::exp(-b[1] * x)); }
inline void misra1b(const double* b, double x, double* y) { *y = b[0] * (1.0 - std::pow(1.0 + b[1] * x / 2.0, -2.0)); }
inline void misra1c(const double* b, double x, double* y) { *y = b[0] * (1.0 - std::pow(1.0 + 2.0 * b[1] * x, -0.5)); }
inline void misra1d(const double* b, double x, double* y) { *y = b[0] * b[1] * x / (1.0 + b[1] * x); }
// Horner form of a cubic over a cubic whose constant term is fixed at 1, leaving seven free
// parameters. Hahn1 and Thurber share it.
inline void rational33(const double* b, double x, double* y) {
    *y = (b[0] + x * (b[1] + x * (b[2] + x * b[3]))) / (1.0 + x * (b[4] + x * (b[5] + x * b[6])));
}
inline void rational22(const double* b, double x, double* y) {
    *y = (b[0] + x * (b[1] + x * b[2])) / (1.0 + x * (b[3] + x * b[4]));
}

struct Entry {
    const char* name;
    void (*model)(const double*, double, double*);
};

// The null name ends the table, so new entries go before it.
inline const Entry* models() {
    static const Entry table[] = {{"Misra1a", misra1a}, {"Misra1b", misra1b},   {"Misra1c", misra1c},
                                  {"Misra1d", misra1d}, {"Hahn1", rational33}, {"Thurber", rational33},
                                  {"Kirby2", rational22}, {nullptr, nullptr}};
    return table;
}

// Reads <dir>/<name>.dat; false when the file or its model is missing.
inline bool load(const std::string& dir, const std::string& name, Problem& P) {
    // Clears results of an earlier load, since the vectors below are only appended to.
    P = Problem();
    P.name = name;
    for (const Entry* e = models(); e->name != nullptr; ++e)
        if (name == e->name) P.model = e->model;
    std::ifstream in(dir + "/" + name + ".dat");
    if (!in || P.model == nullptr) return false;
    std::string line;
    bool data = false;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string first;
        if (!(s >> first)) continue;
        if (data) {
            double x = 0.0, y = 0.0;
            // Parses the line afresh because s has already consumed the first number. The response
            // y comes before x.
            std::istringstream d(line);
            if (d >> y >> x) {
                P.x.push_back(x);
                P.y.push_back(y);
            }
        } else if (first.size() > 1 && first[0] == 'b' && std::isdigit(static_cast<unsigned char>(first[1]))) {
            // A row such as "b1 = 500 250 238.9 2.7" gives start values 500 and 250 and certified
            // value 238.9; anything after that is ignored.
            std::string eq;
            double s1 = 0.0, s2 = 0.0, c = 0.0;
            if (s >> eq >> s1 >> s2 >> c) {
                P.start[0].push_back(s1);
                P.start[1].push_back(s2);
                P.certified.push_back(c);
            }
        } else if (first == "Residual" && line.find("Sum of Squares:") != std::string::npos) {
            P.rss = std::stod(line.substr(line.find(':') + 1));
        } else if (first == "Data:" && line.find(" y ") != std::string::npos) {
            // Needs a heading with a separate y column, so another "Data:" line does not start the
            // table early.
            data = true;
        }
    }
    P.m = static_cast<int>(P.certified.size());
    return P.m > 0 && !P.x.empty() && P.rss > 0.0;
}

// Log relative error of p against c: the digits of c that p reproduces.
inline double lre(double p, double c) {
    // Equality is handled first because the logarithm of zero is not finite. An estimate of 1.001
    // against 1 scores about 3.
    if (p == c) return 15.0;
    return -std::log10(std::fabs(p - c) / std::fabs(c));
}

}  // namespace nist

#endif
