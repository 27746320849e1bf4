// The damped least-squares layer alone on g+l+c (Gaussian + Lorentzian +
// constant) over 2,000 points, residuals weighted by their errors, from the
// same start as bench_optrell_levmar.py's peers: one fit per iteration, with
// forward differences (secant updates between fresh Jacobians) and with the
// analytic Jacobian.
#include "fitting/levmar/LevmarLayer.hh"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A noisy data set is made once from kTruth with a fixed seed, and every iteration fits it again
// from kStart, so all fits do the same work. model() serves both to make the data and, through
// weighted(), to give the solver its predictions. jacobian() holds the derivatives of that same
// formula, so a change to model() has to be carried over there.
const double kLog2 = std::log(2.0);
const double kTruth[7] = {40.0, -2.0, 1.2, 60.0, 2.5, 1.5, 5.0};
const double kStart[7] = {30.0, -1.5, 1.6, 40.0, 2.0, 1.0, 3.0};

struct Data {
    std::vector<double> x, y, e;
};

double model(double x, const double* p) {
    const double u = (x - p[1]) / p[2];
    const double v = (x - p[4]) / p[5];
    // With kLog2 the Gaussian falls to half its height at u = 1, so p[2] is its half width at half
    // maximum. The Lorentzian is normalised, so p[3] is its area.
    return p[0] * std::exp(-kLog2 * u * u) + p[3] / (M_PI * p[5] * (1.0 + v * v)) + p[6];
}

const Data& data() {
    static const Data d = [] {
        Data r;
        std::mt19937_64 rng(7);
        std::normal_distribution<double> n(0.0, 1.0);
        for (int i = 0; i < 2000; ++i) {
            const double x = -10.0 + 20.0 * (i + 0.5) / 2000;
            const double f = model(x, kTruth);
            r.x.push_back(x);
            r.e.push_back(std::sqrt(f));
            // y is stored already divided by its error, matching what weighted() returns, so each
            // residual has unit variance. The constant 5 in kTruth keeps f, and so the divisor,
            // above zero.
            r.y.push_back((f + n(rng) * std::sqrt(f)) / std::sqrt(f));
        }
        return r;
    }();
    return d;
}

void weighted(double* p, double* hx, int, int n, void* a) {
    const Data& d = *static_cast<const Data*>(a);
    for (int i = 0; i < n; ++i) hx[i] = model(d.x[i], p) / d.e[i];
}

void jacobian(double* p, double* j, int m, int n, void* a) {
    const Data& d = *static_cast<const Data*>(a);
    for (int i = 0; i < n; ++i) {
        const double x = d.x[i], w = 1.0 / d.e[i];
        const double u = (x - p[1]) / p[2], g = std::exp(-kLog2 * u * u);
        const double v = (x - p[4]) / p[5], q = 1.0 + v * v, L = 1.0 / (M_PI * p[5] * q);
        // The Jacobian is stored by rows: point i starts at i x m, one column per parameter.
        double* r = j + static_cast<size_t>(i) * m;
        r[0] = w * g;
        r[1] = w * p[0] * g * 2.0 * kLog2 * u / p[2];
        r[2] = w * p[0] * g * 2.0 * kLog2 * u * u / p[2];
        r[3] = w * L;
        r[4] = w * p[3] * L * 2.0 * v / (p[5] * q);
        // The two terms of the width derivative combine into (v * v - 1), which is zero at the
        // half-height points v = 1 and v = -1.
        r[5] = w * p[3] * L * (v * v - 1.0) / (p[5] * q);
        r[6] = w;
    }
}

void Fit(benchmark::State& state) {
    const bool analytic = state.range(0) != 0;
    Data d = data();
    // Initial damping scale, three stopping thresholds, then the difference step, which only
    // dlevmar_dif uses; being positive, it selects forward differences.
    double opts[5] = {1e-3, 1e-17, 1e-17, 1e-17, 1e-6};
    double info[levmar::LM_INFO_SZ];
    std::vector<double> covar(49);
    for (auto _ : state) {
        double p[7];
        // The solver overwrites p with its result, so each fit needs a fresh copy of the start.
        std::copy(kStart, kStart + 7, p);
        if (analytic)
            levmar::dlevmar_der(weighted, jacobian, p, d.y.data(), 7, 2000, 1000, opts, info, nullptr, covar.data(), &d);
        else
            levmar::dlevmar_dif(weighted, p, d.y.data(), 7, 2000, 1000, opts, info, nullptr, covar.data(), &d);
        benchmark::DoNotOptimize(p);
    }
    // info is rewritten by every fit, so the counters describe the last one.
    state.counters["chi2"] = info[1];
    state.counters["iterations"] = info[5];
    state.counters["fevals"] = info[7];
}
BENCHMARK(Fit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
