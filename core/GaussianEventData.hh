// Integer test events whose histogram has the shape of a Gaussian of mean
// Average and width Sigma, restricted to the integers from Ini to Fin.
// The object owns its generator and is not copyable.
// Next() gives Ini - 1 (wrapping in 32 bits) when it cannot give an event:
// no candidate accepted in 100000 tries, Fin below Ini, or Sigma not above 0.
#ifndef KOLTA_GAUSSIANEVENTDATA_HH
#define KOLTA_GAUSSIANEVENTDATA_HH

#include "core/KoltaHeader.hh"
#include "core/GslRandGenerator.hh"

#include <vector>

class GaussianEventData {
public:
    // The generator is seeded with the current time.
    GaussianEventData(Double Average, Double Sigma, Int4 Ini, Int4 Fin);
    // The generator is seeded with seed, for reproducible events.
    GaussianEventData(Double Average, Double Sigma, Int4 Ini, Int4 Fin, unsigned long seed);
    ~GaussianEventData();

    GaussianEventData(const GaussianEventData&) = delete;
    GaussianEventData& operator=(const GaussianEventData&) = delete;

    // The normal density at x.
    Double f(Double x);
    // A value from 0 to n.
    UInt4 RandInt(UInt4 n);
    // A value from a to b (from b to a when b is below a).
    Int4 RandInt(Int4 a, Int4 b);
    Int4 Next();
    std::vector<Int4> Generate(UInt4 size);

    static constexpr UInt4 MaxAttempts = 100000;

private:
    Double _Sigma;
    Double _Average;
    Int4 _Ini;
    Int4 _Fin;
    GslRandGenerator* _RandGenerator;
};

#endif
