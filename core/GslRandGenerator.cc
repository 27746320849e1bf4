/*
 * Draws random numbers from one GSL generator, which the object owns from construction to
 * destruction. Both constructors allocate and seed it through _Alloc, and every draw moves the
 * same sequence on by one step, whichever method asks for it. Without a generator the draws and
 * limits are all zero.
 */
#include "core/GslRandGenerator.hh"

#include <ctime>

GslRandGenerator::GslRandGenerator() : _RandGen(NULL) {
    _Alloc(static_cast<unsigned long>(std::time(NULL)));
}

GslRandGenerator::GslRandGenerator(unsigned long seed) : _RandGen(NULL) {
    _Alloc(seed);
}

GslRandGenerator::~GslRandGenerator() {
    if (_RandGen != NULL) gsl_rng_free(_RandGen);
}

void GslRandGenerator::_Alloc(unsigned long seed) {
    // Allocation can only fail for want of memory; then every draw gives 0
    // instead of touching a missing generator.
    _RandGen = gsl_rng_alloc(gsl_rng_mrg);
    if (_RandGen != NULL) gsl_rng_set(_RandGen, seed);
}

unsigned long GslRandGenerator::PutRand() {
    return _RandGen == NULL ? 0UL : gsl_rng_get(_RandGen);
}

unsigned long GslRandGenerator::PutRand(UInt4 Max) {
    const UInt4 span = Max + 1U;
    const unsigned long raw = PutRand();
    // With Max = 9 span is 10, so a raw 25 gives 5.
    return span == 0U ? raw : raw % span;
}

unsigned long GslRandGenerator::PutMin() {
    return _RandGen == NULL ? 0UL : gsl_rng_min(_RandGen);
}

unsigned long GslRandGenerator::PutMax() {
    return _RandGen == NULL ? 0UL : gsl_rng_max(_RandGen);
}

unsigned long GslRandGenerator::PutNextSeed() {
    return PutRand();
}

Double GslRandGenerator::PutDouble() {
    const Double max = static_cast<Double>(PutMax());
    const Double raw = static_cast<Double>(PutRand());
    return max > 0.0 ? raw / max : 0.0;
}
