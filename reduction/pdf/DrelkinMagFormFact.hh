// The analytic magnetic form factor <j0>(Q) as three Gaussians and a constant
// in s = Q/(4 pi); the defaults are the coefficients of Mn2+.
#ifndef VELKARIS_DRELKINMAGFORMFACT_HH
#define VELKARIS_DRELKINMAGFORMFACT_HH

#include "reduction/environment/VelkarisHeader.hh"

class DrelkinMagFormFact {
public:
    DrelkinMagFormFact();
    Double Calc(Double Q);

    Double A1, a2, B1, b2, C1, c2, D;
};

// f(Q) of a table in the order A1, a2, B1, b2, C1, c2, D.
Double DrelkinMagFormFactOf(const Double* table, Double Q);

#endif
