#ifndef OPTRELL_LEVMAR_TESTS_NISTSTRD_HH
#define OPTRELL_LEVMAR_TESTS_NISTSTRD_HH

// The NIST StRD nonlinear-regression reference problems: the data files as
// published (starting points, certified values and residual sum), and the
// models they name.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nist {

struct Problem {
    std::string name;
    int m = 0;
    std::vector<double> start[2];
    std::vector<double> certified;
    double rss = 0.0;
    std::vector<double> x, y;
    void (*model)(const double* b, double x, double* y) = nullptr;
};

inline void misra1a(const double* b, double x, double* y) { *y = b[0] * (1.0 - std::exp(-b[1] * x)); }
inline void misra1b(const double* b, double x, double* y) { *y = b[0] * (1.0 - std::pow(1.0 + b[1] * x / 2.0, -2.0)); }
inline void misra1c(const double* b, double x, double* y) { *y = b[0] * (1.0 - std::pow(1.0 + 2.0 * b[1] * x, -0.5)); }
inline void misra1d(const double* b, double x, double* y) { *y = b[0] * b[1] * x / (1.0 + b[1] * x); }
inline void rational33(const double* b, double x, double* y) {
    *y = (b[0] + x * (b[1] + x * (b[2] + x * b[3]))) / (1.0 + x * (b[4] + x * (b[5] + x * b[6])));
}
inline void rational22(const double* b, double x, double* y) {
    *y = (b[0] + x * (b[1] + x * b[2])) / (1.0 + x * (b[3] + x * b[4]));
}
inline void chwirut(const double* b, double x, double* y) { *y = std::exp(-b[0] * x) / (b[1] + b[2] * x); }
inline void lanczos(const double* b, double x, double* y) {
    *y = b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-b[3] * x) + b[4] * std::exp(-b[5] * x);
}
inline void gauss(const double* b, double x, double* y) {
    *y = b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-(x - b[3]) * (x - b[3]) / (b[4] * b[4])) +
         b[5] * std::exp(-(x - b[6]) * (x - b[6]) / (b[7] * b[7]));
}
inline void danwood(const double* b, double x, double* y) { *y = b[0] * std::pow(x, b[1]); }
inline void mgh17(const double* b, double x, double* y) {
    *y = b[0] + b[1] * std::exp(-x * b[3]) + b[2] * std::exp(-x * b[4]);
}
inline void roszman1(const double* b, double x, double* y) {
    *y = b[0] - b[1] * x - std::atan(b[2] / (x - b[3])) / M_PI;
}
inline void enso(const double* b, double x, double* y) {
    const double t = 2.0 * M_PI * x;
    *y = b[0] + b[1] * std::cos(t / 12.0) + b[2] * std::sin(t / 12.0) + b[4] * std::cos(t / b[3]) +
         b[5] * std::sin(t / b[3]) + b[7] * std::cos(t / b[6]) + b[8] * std::sin(t / b[6]);
}
inline void mgh09(const double* b, double x, double* y) { *y = b[0] * (x * x + x * b[1]) / (x * x + x * b[2] + b[3]); }
inline void rat42(const double* b, double x, double* y) { *y = b[0] / (1.0 + std::exp(b[1] - b[2] * x)); }
inline void mgh10(const double* b, double x, double* y) { *y = b[0] * std::exp(b[1] / (x + b[2])); }
inline void eckerle4(const double* b, double x, double* y) {
    const double u = (x - b[2]) / b[1];
    *y = b[0] / b[1] * std::exp(-0.5 * u * u);
}
inline void rat43(const double* b, double x, double* y) {
    *y = b[0] / std::pow(1.0 + std::exp(b[1] - b[2] * x), 1.0 / b[3]);
}
inline void bennett5(const double* b, double x, double* y) { *y = b[0] * std::pow(b[1] + x, -1.0 / b[2]); }

struct Entry {
    const char* name;
    void (*model)(const double*, double, double*);
};

inline const Entry* models() {
    static const Entry table[] = {
        {"Misra1a", misra1a},   {"BoxBOD", misra1a},       {"Misra1b", misra1b},   {"Misra1c", misra1c},
        {"Misra1d", misra1d},   {"Hahn1", rational33},     {"Thurber", rational33}, {"Kirby2", rational22},
        {"Chwirut1", chwirut},  {"Chwirut2", chwirut},     {"Lanczos1", lanczos},  {"Lanczos2", lanczos},
        {"Lanczos3", lanczos},  {"Gauss1", gauss},         {"Gauss2", gauss},      {"Gauss3", gauss},
        {"DanWood", danwood},   {"MGH17", mgh17},          {"Roszman1", roszman1}, {"ENSO", enso},
        {"MGH09", mgh09},       {"Rat42", rat42},          {"MGH10", mgh10},       {"Eckerle4", eckerle4},
        {"Rat43", rat43},       {"Bennett5", bennett5},    {nullptr, nullptr}};
    return table;
}

// Reads <dir>/<name>.dat; false when the file or its model is missing.
inline bool load(const std::string& dir, const std::string& name, Problem& P) {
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
            std::istringstream d(line);
            if (d >> y >> x) {
                P.x.push_back(x);
                P.y.push_back(y);
            }
        } else if (first.size() > 1 && first[0] == 'b' && std::isdigit(static_cast<unsigned char>(first[1]))) {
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
            data = true;
        }
    }
    P.m = static_cast<int>(P.certified.size());
    return P.m > 0 && !P.x.empty() && P.rss > 0.0;
}

// Log relative error of p against c: the digits of c that p reproduces.
inline double lre(double p, double c) {
    if (p == c) return 15.0;
    return -std::log10(std::fabs(p - c) / std::fabs(c));
}

}  // namespace nist

#endif
