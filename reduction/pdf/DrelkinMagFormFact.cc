/*
 * Evaluates the form factor; Calc repacks the public coefficients on each call, so edits to them
 * take effect at once.
 */
#include "reduction/pdf/DrelkinMagFormFact.hh"

#include "facility/YxaPhysicalConstants.hh"

#include <cmath>

DrelkinMagFormFact::DrelkinMagFormFact()
    : A1(0.422), a2(17.684), B1(0.5948), b2(6.005), C1(0.0043), c2(-0.609), D(-0.0219) {}

Double DrelkinMagFormFact::Calc(Double Q) {
    const Double t[7] = {A1, a2, B1, b2, C1, c2, D};
    return DrelkinMagFormFactOf(t, Q);
}

Double DrelkinMagFormFactOf(const Double* t, Double Q) {
    const Double s = (Q * 0.25) / YXA_PI;
    // With the default negative c2, the third term grows with Q.
    return t[6] + (t[4] * std::exp(-(t[5] * s) * s) + (t[0] * std::exp(-(t[1] * s) * s) + t[2] * std::exp(-(t[3] * s) * s)));
}
