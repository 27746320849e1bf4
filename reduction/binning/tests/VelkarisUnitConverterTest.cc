/*
 * Compares the unit converter's results with worked numbers, then with one another through round
 * trips, and pins what comes back for arguments outside the physical range.
 */
#include "reduction/binning/VelkarisUnitConverter.hh"

#include <gtest/gtest.h>

#include <cmath>

TEST(VelkarisUnitConverter, WorkedValues) {
    VelkarisUnitConverter uc;
    struct Case { const char* what; Double got; Double expected; };
    // The forms without arguments give the value at 1, and flight time falls with the square root
    // of energy: 10 m at 100 meV takes 10 / 10 times LEtoT(), 10 m at 25 meV takes 10 / 5 times.
    const Case cases[] = {
        {"LEtoT(10,100)", uc.LEtoT(10, 100), 2286.271538492209},
        {"EtoV(100)", uc.EtoV(100), 0.0043739336433304766},
        {"EtoLambda(100)", uc.EtoLambda(100), 0.9044567961778667},
        {"LambdatoE(1)", uc.LambdatoE(1), 81.80420961523313},
        {"KtoE(1)", uc.KtoE(1), 2.0721248362853326},
        {"EtoK2(100)", uc.EtoK2(100), 48.259640659135435},
        {"TLtoLambda(1000,10)", uc.TLtoLambda(1000, 10), 0.39560340097412666},
        {"TLtoLambda(1,1)", uc.TLtoLambda(1, 1), 0.003956034009741267},
        {"Vmm_msToK()", uc.Vmm_msToK(), 1.5882536125088873},
        {"KtoLambda(2pi)", uc.KtoLambda(2 * M_PI), 1.0},
        {"K2toE()", uc.K2toE(), 2.0721248362853326},
        {"J2meV()", uc.J2meV(), 6.241509125883257e+21},
        {"Mn()", uc.Mn(), 1.674927471e-27},
        {"LEtoT()", uc.LEtoT(), 2286.271538492209},
        {"VtoE()", uc.VtoE(), 5227037.547719532},
        {"EtoV()", uc.EtoV(), 0.0004373933643330476},
        {"VtoLambda()", uc.VtoLambda(), 0.003956034009741267},
        {"10 m at 25 meV", uc.LEtoT(10, 25), 2.0 * uc.LEtoT()},
    };
    // The tolerance is relative because the expected values run from about 1e-27 to 1e21.
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, std::fabs(c.expected) * 1e-14) << c.what;

    EXPECT_NEAR(uc.VtoE(uc.EtoV(100)), 100.0, 1e-12);
    EXPECT_NEAR(uc.VtoK(uc.EtoV(100)), std::sqrt(uc.EtoK2(100)), 1e-12);
    EXPECT_NEAR(uc.Vmm_msToK(2.0), uc.VtoK(2.0) / 1000.0, 1e-15);
    EXPECT_NEAR(uc.VtoLambda(uc.EtoV(100)), uc.EtoLambda(100), 1e-15);
}

TEST(VelkarisUnitConverter, UncheckedArgumentsGiveIeeeResults) {
    VelkarisUnitConverter uc;
    // Zero energy means zero speed and so a division by zero; a negative energy puts a negative
    // number under the square root.
    EXPECT_TRUE(std::isinf(uc.LEtoT(10, 0)));
    EXPECT_TRUE(std::isnan(uc.EtoV(-1)));
    EXPECT_TRUE(std::isinf(uc.KtoLambda(0)));
}
