// Function sums on 10^6 points through the point-vector forms of
// TulvFuncComb: g+l+c values, x-derivatives and parameter gradients, and
// gc+lc+cc over a 400-bin resolution (4 x 10^8 shape evaluations).
// bench_optrell_funcs.py runs this binary beside numpy doing the same.
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvConstantConv.hh"
#include "fitting/functions/TulvFuncComb.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvGaussianConv.hh"
#include "fitting/functions/TulvLorentzian.hh"
#include "fitting/functions/TulvLorentzianConv.hh"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Each benchmark joins three function objects into one sum and evaluates it over the whole point
// vector once per iteration. The plain sum goes through Glc, which takes the operation to time as
// a callable, so values, derivatives and gradients share the same setup. The convolved sum uses
// the same parameters and points, but its peak functions first receive a tabulated resolution.
const size_t kPoints = 1000000;
const size_t kResolutionBins = 400;
const std::vector<double> kParams{2.0, 0.5, 1.3, 3.0, -0.2, 0.7, 0.25};

std::vector<double> points() {
    std::vector<double> x(kPoints);
    // Dividing by kPoints - 1 puts the last point exactly at +10. The product with 20.0 comes
    // first, so nothing is lost to integer division.
    for (size_t i = 0; i < kPoints; ++i) x[i] = -10.0 + 20.0 * i / (kPoints - 1);
    return x;
}

void setResolution(TulvFuncConv& r) {
    r.ResX.resize(kResolutionBins + 1);
    r.ResY.resize(kResolutionBins);
    for (size_t i = 0; i <= kResolutionBins; ++i) r.ResX[i] = -2.0 + 4.0 * i / kResolutionBins;
    for (size_t i = 0; i < kResolutionBins; ++i) {
        // The edges must be filled before this loop. Each value is taken at its bin's midpoint:
        // bin 200 spans 0 to 0.01, so m = 0.005 and ResY is about 0.9999. As 0.18 = 2 x 0.3 x 0.3,
        // the curve is a Gaussian of sigma 0.3, not normalised.
        const double m = 0.5 * (r.ResX[i] + r.ResX[i + 1]);
        r.ResY[i] = std::exp(-m * m / 0.18);
    }
}

// One call of what on the g+l+c sum over the points per iteration.
template <class What>
void Glc(benchmark::State& state, What what) {
    TulvGaussian g;
    TulvLorentzian l;
    TulvConstant c;
    // The sum is given the addresses of these locals, so they are declared before it and outlive
    // it.
    TulvFuncComb sum(std::vector<TulvFuncBase*>{&g, &l, &c}, kParams);
    const std::vector<double> x = points();
    for (auto _ : state) benchmark::DoNotOptimize(what(sum, x));
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void GlcValues(benchmark::State& state) {
    Glc(state, [](TulvFuncComb& s, const std::vector<double>& x) { return s.eval(x); });
}

void GlcDer1st(benchmark::State& state) {
    Glc(state, [](TulvFuncComb& s, const std::vector<double>& x) { return s.der1st(x); });
}

void GlcGradient(benchmark::State& state) {
    Glc(state, [](TulvFuncComb& s, const std::vector<double>& x) { return s.gradient(x); });
}

void ConvolvedValues(benchmark::State& state) {
    TulvGaussianConv gc;
    TulvLorentzianConv lc;
    TulvConstantConv cc;
    setResolution(gc);
    setResolution(lc);
    TulvFuncComb sum(std::vector<TulvFuncBase*>{&gc, &lc, &cc}, kParams);
    const std::vector<double> x = points();
    for (auto _ : state) benchmark::DoNotOptimize(sum.eval(x));
    state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

BENCHMARK(GlcValues)->Unit(benchmark::kMillisecond);
BENCHMARK(GlcDer1st)->Unit(benchmark::kMillisecond);
BENCHMARK(GlcGradient)->Unit(benchmark::kMillisecond);
// One evaluation is long enough to time by itself; the three repetitions show the spread.
BENCHMARK(ConvolvedValues)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

BENCHMARK_MAIN();
