// One random-number generator of GSL (multiple recursive type), for scripts and
// test code. The object owns its generator; it is not copyable, and one
// generator serves one thread at a time.
// Raw numbers run from 0 to 2147483646, both included. Two generators seeded
// alike give the same sequence; seed a second generator with PutNextSeed() of
// the first when both are made in the same second.
#ifndef KOLTA_GSLRANDGENERATOR_HH
#define KOLTA_GSLRANDGENERATOR_HH

#include "core/KoltaHeader.hh"

#include <gsl/gsl_rng.h>

class GslRandGenerator {
public:
    // Seeded with the current time in whole seconds since the epoch.
    GslRandGenerator();
    explicit GslRandGenerator(unsigned long seed);
    ~GslRandGenerator();

    GslRandGenerator(const GslRandGenerator&) = delete;
    GslRandGenerator& operator=(const GslRandGenerator&) = delete;

    unsigned long PutRand();
    // A value from 0 to Max; Max + 1 wraps in 32 bits, so Max = 4294967295
    // gives the raw number.
    unsigned long PutRand(UInt4 Max);
    unsigned long PutMin();
    unsigned long PutMax();
    unsigned long PutNextSeed();
    // PutRand() / PutMax(): from 0.0 to 1.0, both ends possible.
    Double PutDouble();

private:
    void _Alloc(unsigned long seed);

    gsl_rng* _RandGen;
};

#endif
