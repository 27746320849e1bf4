/*
 * Makes random integers by rejection: Next draws a candidate evenly from the range and keeps it
 * with the probability of the Gaussian scaled to 1 at its peak, and Generate repeats this. All
 * draws, RandInt included, advance the one generator, so with a fixed seed the order of calls
 * decides the values.
 */
#include "core/GaussianEventData.hh"

#include <cmath>
#include <iostream>
#include <new>
#include <utility>

namespace {
const Double kSqrtTwoPi = 2.5066282746310002;
}

GaussianEventData::GaussianEventData(Double Average, Double Sigma, Int4 Ini, Int4 Fin)
    : _Sigma(Sigma), _Average(Average), _Ini(Ini), _Fin(Fin), _RandGenerator(new GslRandGenerator()) {}

GaussianEventData::GaussianEventData(Double Average, Double Sigma, Int4 Ini, Int4 Fin,
                                     unsigned long seed)
    : _Sigma(Sigma), _Average(Average), _Ini(Ini), _Fin(Fin),
      _RandGenerator(new GslRandGenerator(seed)) {}

GaussianEventData::~GaussianEventData() {
    delete _RandGenerator;
}

Double GaussianEventData::f(Double x) {
    const Double d = _Average - x;
    return std::exp(-d * d / (2.0 * _Sigma * _Sigma)) / (_Sigma * kSqrtTwoPi);
}

UInt4 GaussianEventData::RandInt(UInt4 n) {
    return static_cast<UInt4>(_RandGenerator->PutRand(n));
}

Int4 GaussianEventData::RandInt(Int4 a, Int4 b) {
    if (b < a) std::swap(a, b);
    // Unsigned 32-bit arithmetic: the width of [INT_MIN, INT_MAX] wraps to 0
    // instead of overflowing a signed Int4.
    const UInt4 span = static_cast<UInt4>(b) - static_cast<UInt4>(a) + 1U;
    const unsigned long raw = _RandGenerator->PutRand();
    // For a = -2 and b = 2 the span is 5; a raw value of 13 gives offset 3 and the result 1.
    const UInt4 offset = static_cast<UInt4>(span == 0U ? raw : raw % span);
    return static_cast<Int4>(static_cast<UInt4>(a) + offset);
}

Int4 GaussianEventData::Next() {
    const Int4 failed = static_cast<Int4>(static_cast<UInt4>(_Ini) - 1U);
    // Written as a negated test, this also turns away a NaN _Sigma.
    if (_Fin < _Ini || !(_Sigma > 0.0)) return failed;

    const Double max = static_cast<Double>(_RandGenerator->PutMax());
    for (UInt4 attempt = 0; attempt < MaxAttempts; ++attempt) {
        const Int4 x = RandInt(_Ini, _Fin);
        const Double u = static_cast<Double>(_RandGenerator->PutRand()) / max;
        // Dividing before squaring keeps x == Average accepted for a Sigma
        // whose square underflows.
        const Double z = (static_cast<Double>(x) - _Average) / _Sigma;
        // With _Average 10 and _Sigma 2, the candidate 14 has z = 2 and is kept in about 14 of 100
        // cases.
        if (u <= std::exp(-0.5 * z * z)) return x;
    }
    return failed;
}

std::vector<Int4> GaussianEventData::Generate(UInt4 size) {
    std::vector<Int4> events;
    try {
        events.reserve(size);
    } catch (const std::bad_alloc& e) {
        std::cout << "GaussianEventData::Generate(UInt4)" << std::endl;
        std::cout << "Out of memory " << e.what() << std::endl;
        return events;
    }
    // A failed draw is stored like any other, so the list has size entries and may contain _Ini -
    // 1.
    for (UInt4 i = 0; i < size; ++i) events.push_back(Next());
    return events;
}
