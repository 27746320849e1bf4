/*
 * Checks the static functions of the conversion dictionary through what they return and what they
 * log. Most tests walk a table of cases, calling a function pointer with one parameter list each,
 * so a new example is usually just a new row. Axis builders are tried with good and with refused
 * lists, then the parameter checks, and then the functions that turn axis edges into flight times
 * or wavelengths for one pixel. Messages are compared as whole lists, so an extra or reworded line
 * fails a test as surely as a wrong number.
 */
#include "reduction/binning/WiringInfoConversionDictionary.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <cmath>
#include <limits>

using namespace velkaris_test;

namespace {

typedef WiringInfoConversionDictionary D;
typedef std::vector<Double> Vec;

// Each expected message is built on this prefix, which has to match the logged text character for
// character.
const std::string kTag = "WiringInfoConversionDictionary::";
const Double kInf = std::numeric_limits<Double>::infinity();
const Double kNaN = std::numeric_limits<Double>::quiet_NaN();

class FormulaTest : public ::testing::Test {
protected:
    // Logging is brought to a known state before each test, because the comparisons depend on
    // exactly which lines appear.
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
        VelkarisLoggerOff();
    }
    // The texts f logged, without stamps.
    template <typename F>
    std::vector<std::string> Logged(F f) {
        // One entry per logged line, in the order written. Callers pass lambdas that capture by
        // reference, so the return value of the function under test comes out next to its
        // messages.
        std::vector<std::string> out;
        for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
        return out;
    }
    EnvGuard env;
    VelkarisUnitConverter uc;
};

}  // namespace

// Each row gives the parameters, the number of edges, the first two edges and the last one. A last
// of 0 means it is not compared, as in the ratio rows whose final edge is not written down.
TEST_F(FormulaTest, AxesOfTheWorkedExamples) {
    struct Case {
        const char* what;
        Vec (*axis)(Vec, Double);
        Vec params;
        size_t count;
        Double first, second, last;
    };
    // For 020, the expected first edges fit (floor(min / width) - 0.5) * width: min 3 with width 2
    // gives (1 - 0.5) * 2 = 1, and min -10.5 with width 1 gives -11.5. The ratio axes grow by (2 +
    // r) / (2 - r), so r = 0.01 from 1000 starts at 995 and continues with 1005. For 024, 2 / (2.1
    // / 1.9 + 1) is 0.95, the same first edge as 026.
    const Case cases[] = {
        {"002 reaching the end", D::PutXaxisConvType002, {0, 100, 10}, 11, 0, 10, 100},
        {"002 short of the end", D::PutXaxisConvType002, {0, 95, 10}, 10, 0, 10, 90},
        {"003 from zero", D::PutXaxisConvType003, {0, 100, 0.01}, 370, 2.4875, 2.4875 * 2.01 / 1.99, 99.6146},
        {"003 from 1000", D::PutXaxisConvType003, {1000, 20000, 0.01}, 301, 995, 1005, 0},
        {"020 integer bounds", D::PutXaxisConvType020, {100, -10, 40, 1}, 52, -10.5, -9.5, 40.5},
        {"020 half-integer bound", D::PutXaxisConvType020, {100, -10.5, 40, 1}, 53, -11.5, -10.5, 40.5},
        {"020 width 2", D::PutXaxisConvType020, {100, 3, 40, 2}, 21, 1, 3, 41},
        {"021 descending", D::PutXaxisConvType021, {5, 50, 1}, 47, 50.5, 49.5, 4.5},
        {"021 from zero", D::PutXaxisConvType021, {0, 50, 1}, 51, 50, 49, 0},
        {"022 descending", D::PutXaxisConvType022, {1, 3, 0.5, 0, 0, 1}, 6, 3.25, 2.75, 0.75},
        {"023 without closing edge", D::PutXaxisConvType023, {1, 5, 0.5}, 9, 0.75, 1.25, 4.75},
        {"023 clamped at zero", D::PutXaxisConvType023, {0.1, 1, 0.5}, 2, 0, 0.5, 0.5},
        {"025 not clamped", D::PutXaxisConvType025, {0.1, 1, 0.5}, 3, -0.15, 0.35, 0.85},
        {"024 ratio", D::PutXaxisConvType024, {1, 2, 0.1}, 8, 2.0 / (2.1 / 1.9 + 1), 2.0 / (2.1 / 1.9 + 1) * 2.1 / 1.9, 0},
        {"026 ratio", D::PutXaxisConvType026, {1, 2, 0.1}, 8, 0.95, 0.95 * 2.1 / 1.9, 0},
    };
    for (const Case& c : cases) {
        Vec a;
        EXPECT_TRUE(Logged([&] { a = c.axis(c.params, 0.0); }).empty()) << c.what;
        // This has to be an ASSERT: a[0], a[1] and back() below would read outside a list that
        // came back too short.
        ASSERT_EQ(a.size(), c.count) << c.what;
        EXPECT_NEAR(a[0], c.first, 1e-9) << c.what;
        EXPECT_NEAR(a[1], c.second, 1e-9) << c.what;
        // The looser tolerance suits last edges written with four decimals, such as 99.6146.
        if (c.last != 0) {
            EXPECT_NEAR(a.back(), c.last, 1e-4) << c.what;
        }
    }
    // Type 001 hands its list back as given, without sorting it.
    EXPECT_EQ(D::PutXaxisConvType001({3, 1, 2}, 0.0), (Vec{3, 1, 2}));
    EXPECT_TRUE(D::PutXaxisConvType027({1, 2, 3}, 0.0).empty());
    EXPECT_TRUE(D::PutXaxisConvType028({1, 2, 3}, 0.0).empty());
    EXPECT_TRUE(D::PutXaxisConvType002({10, 5, 1}, 0.0).empty());  // start beyond end: no edges, no message
}

// An axis is built by stepping from start to end, so a step that makes no progress would run on
// without end. Such lists must give one error and an empty axis.
TEST_F(FormulaTest, AxesThatCouldNeverEndAreRefused) {
    const std::string m002 = kTag + "PutXaxisConvType002 >> parameter is invalid.";
    const std::string m003 = kTag + "PutXaxisConvType003ConvType003 >> parameter is invalid.";
    // The literal 0 gives a three-digit type only for two-digit numbers: m(20) ends in Type020,
    // while m(2) would end in Type02.
    auto m = [](int n) { return kTag + "PutXaxisConvType0" + std::to_string(n) + " >> Parameters not enough."; };
    struct Case { const char* what; Vec (*axis)(Vec, Double); Vec params; std::string message; };
    // Doubles near 1e17 lie 16 apart, so adding a width of 1 leaves the value where it was. A
    // ratio of 0 gives a growth factor of 1, a ratio of 2 divides by zero, and 2.5 gives 4.5 /
    // -0.5 = -9. In the 020 row with maximum 99.8, the half-step grid needs an edge at 100.5 to
    // cover the range, which is beyond the Ei of 100.
    const Case cases[] = {
        {"002 short", D::PutXaxisConvType002, {1, 2}, m002},
        {"002 zero width", D::PutXaxisConvType002, {0, 100, 0}, m002},
        {"002 negative width", D::PutXaxisConvType002, {0, 100, -1}, m002},
        {"002 infinite end", D::PutXaxisConvType002, {0, kInf, 1}, m002},
        {"002 NaN start", D::PutXaxisConvType002, {kNaN, 100, 1}, m002},
        {"002 over 10^8 edges", D::PutXaxisConvType002, {0, 1e12, 1}, m002},
        {"002 width lost against the start", D::PutXaxisConvType002, {1e17, 1e17 + 1000, 1}, m002},
        {"003 zero ratio", D::PutXaxisConvType003, {0, 100, 0}, m003},
        {"003 ratio 2", D::PutXaxisConvType003, {0, 100, 2}, m003},
        {"003 ratio above 2", D::PutXaxisConvType003, {0, 100, 2.5}, m003},
        {"003 negative start", D::PutXaxisConvType003, {-5, 100, 0.1}, m003},
        {"020 three params", D::PutXaxisConvType020, {100, 0, 10}, m(20)},
        {"020 zero width", D::PutXaxisConvType020, {100, -10, 40, 0}, m(20)},
        {"020 last edge beyond Ei", D::PutXaxisConvType020, {100, 0, 99.8, 1}, m(20)},
        {"020 NaN Ei", D::PutXaxisConvType020, {kNaN, 0, 10, 1}, m(20)},
        {"021 four params", D::PutXaxisConvType021, {1, 5, 1, 1}, m(21)},
        {"021 zero width", D::PutXaxisConvType021, {5, 50, 0}, m(21)},
        {"022 four params", D::PutXaxisConvType022, {0, 5, 1, 1}, m(22)},
        {"022 zero width", D::PutXaxisConvType022, {0, 5, 0}, m(22)},
        {"022 no incident direction", D::PutXaxisConvType022, {0, 5, 0.1, 0, 0, 0}, m(22)},
        {"023 zero width", D::PutXaxisConvType023, {1, 5, 0}, m(23)},
        {"023 negative width", D::PutXaxisConvType023, {1, 5, -0.5}, m(23)},
        {"024 zero ratio", D::PutXaxisConvType024, {1, 5, 0}, m(24)},
        {"024 ratio 2", D::PutXaxisConvType024, {1, 5, 2}, m(24)},
        {"025 zero width", D::PutXaxisConvType025, {1, 5, 0}, m(25)},
        {"026 zero ratio", D::PutXaxisConvType026, {1, 2, 0}, m(26)},
        {"026 ratio 3", D::PutXaxisConvType026, {1, 2, 3}, m(26)},
        {"026 short", D::PutXaxisConvType026, {1, 2}, m(26)},
    };
    for (const Case& c : cases) {
        // Starts with one element, so that an empty list afterwards must have come from the
        // function and not from the declaration.
        Vec a{1};
        EXPECT_EQ(Logged([&] { a = c.axis(c.params, 0.0); }), std::vector<std::string>{"ERROR : " + c.message}) << c.what;
        EXPECT_TRUE(a.empty()) << c.what;
    }
}

// The checks return true for a usable list, and false with a message naming the first rule that
// was broken. An empty message in a row therefore stands for an accepted list.
TEST_F(FormulaTest, ParameterChecks) {
    auto invalid = [](int n, const std::string& text) {
        char num[8];
        // Pads the type to three digits, so 2 becomes 002 and 20 becomes 020.
        snprintf(num, sizeof(num), "%03d", n);
        return "ERROR : " + kTag + "CheckParamsType" + num + " : invalid param : " + text;
    };
    struct Case { const char* what; Bool (*check)(Vec, VelkarisUnitConverter*); Vec params; std::string message; };
    // Passing a check does not promise an axis: 026 accepts a ratio of 0 here, while the axis
    // function refuses the same list. In the 020 row with maximum 99.8, the maximum itself is
    // below Ei and the bin edge above it is what fails.
    const Case cases[] = {
        {"001 anything", D::CheckParamsType001, {}, ""},
        {"002 fine", D::CheckParamsType002, {0, 100, 10}, ""},
        {"002 negative start", D::CheckParamsType002, {-1, 100, 10}, invalid(2, "start_ch<0.0")},
        {"002 start after end", D::CheckParamsType002, {200, 100, 10}, invalid(2, "start_ch>end_ch")},
        {"002 negative width", D::CheckParamsType002, {0, 100, -1}, invalid(2, "delta_ch<0.0")},
        {"002 width too large", D::CheckParamsType002, {0, 100, 200}, invalid(2, "too large delta_ch")},
        {"002 short list", D::CheckParamsType002, {0, 100}, invalid(2, "fewer than 3 params")},
        {"003 zero ratio", D::CheckParamsType003, {0, 100, 0}, invalid(3, "ratio_ch<=0.0")},
        {"020 fine", D::CheckParamsType020, {100, -10, 40, 1}, ""},
        {"020 hw_max over Ei", D::CheckParamsType020, {30, -10, 40, 1}, invalid(20, "hw_max>=Ei")},
        {"020 min over max", D::CheckParamsType020, {100, 50, 40, 1}, invalid(20, "hw_min>hw_max")},
        {"020 range below width", D::CheckParamsType020, {100, 0, 1, 2}, invalid(20, "hw_max-hw_min<hw_delta")},
        {"020 last edge reaches Ei", D::CheckParamsType020, {100, 0, 99.8, 1}, invalid(20, "last hw bin edge>=Ei")},
        {"021 width too large", D::CheckParamsType021, {1, 2, 5}, invalid(21, "too large E_delta")},
        {"022 min over max", D::CheckParamsType022, {3, 2, 0.1}, invalid(22, "Q_min>Q_max")},
        {"023 min over max", D::CheckParamsType023, {3, 2, 0.1}, invalid(23, "lamblda_min>lambda_max")},
        {"024 zero ratio", D::CheckParamsType024, {1, 2, 0}, invalid(24, "lambda_ratio<=0.0")},
        {"025 negative width", D::CheckParamsType025, {1, 2, -1}, invalid(25, "d_delta<0.0")},
        {"026 zero ratio passes", D::CheckParamsType026, {1, 2, 0}, ""},
        {"026 negative ratio", D::CheckParamsType026, {1, 2, -1}, invalid(26, "d_ratio<0.0")},
        {"028 anything", D::CheckParamsType028, {1}, ""},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a check whose result never arrived
        // could not pass by chance.
        Bool ok = !c.message.empty();
        std::vector<std::string> msgs = Logged([&] { ok = c.check(c.params, &uc); });
        EXPECT_EQ(ok, c.message.empty()) << c.what;
        // An accepted list must also be silent, and a refused one must log exactly one line.
        EXPECT_EQ(msgs, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.what;
    }
}

// Pixel positions and the primary path are in mm, while the expected values are worked out in
// metres: 18000 plus 2500 is a flight path of 20.5 m.
TEST_F(FormulaTest, TimeOfFlightEdgesOfOnePixel) {
    Vec P{0, 0, 2500};  // 2.5 m straight on
    // Energy transfer: primary path at Ei, secondary at Ei - hw.
    Vec x{0, 10}, hw{100, -10, 40, 1}, q{18000};
    // At hw = 0 both legs are flown at 100, giving 20.5 / v(100). At hw = 10 the last 2.5 m are
    // flown at 90, so that edge comes later.
    Vec t = D::PutTofBinConvType020(&x, &hw, &P, &q, &uc);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0], 20.5 / uc.EtoV(100), 1e-9);
    // A literal number pins the result down independently of EtoV, which the line above uses on
    // both sides.
    EXPECT_NEAR(t[0], 4686.8566, 1e-3);
    EXPECT_NEAR(t[1], 18.0 / uc.EtoV(100) + 2.5 / uc.EtoV(90), 1e-9);
    Vec hw6{100, -10, 40, 1, 17000, 0};  // six parameters: L1 is the fifth
    // With the primary path of 17 m among the parameters, the fourth argument may be NULL: 17 +
    // 2.5 = 19.5 m.
    EXPECT_NEAR(D::PutTofBinConvType020(&x, &hw6, &P, NULL, &uc)[0], 19.5 / uc.EtoV(100), 1e-9);
    // Four parameters and a NULL list leave no source for the primary path, so the call must fail.
    // t still holds two edges from before, which makes the empty result meaningful.
    EXPECT_EQ(Logged([&] { t = D::PutTofBinConvType020(&x, &hw, &P, NULL, &uc); }),
              std::vector<std::string>{"ERROR : " + kTag + "PutTofBInConvType020 >> size of params or out_params is invalid."});
    EXPECT_TRUE(t.empty());

    // Time focusing: offset and factor, or a geometric reference.
    Vec tf{10, 2}, axis{10, 30, 50};
    // Each edge becomes (t - offset) / factor: 30 gives (30 - 10) / 2 = 10.
    EXPECT_EQ(D::PutTofBinConvType012Type013(&axis, NULL, NULL, &tf, &uc), (Vec{0, 10, 20}));
    Vec tfL{10, 2, 99};  // the flight path appended is not read
    EXPECT_EQ(D::PutTofBinConvType012Type013(&axis, NULL, NULL, &tfL, &uc), (Vec{0, 10, 20}));
    Vec Pside{1000, 0, 0};
    Vec geo{18000, 1000, 90, 19.0};  // this pixel: 1 m at 90 degrees, the reference itself
    // The pixel's own path, 18 m + 1 m = 19 m, equals that of the reference, so the times come
    // back unchanged and 50 stays 50.
    Vec g = D::PutTofBinConvType012Type013(&axis, NULL, &Pside, &geo, &uc);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_NEAR(g[2], 50.0, 1e-9);
    const std::string invalid = "ERROR : " + kTag + "PutTofBinConvType012Type013 >> Parameters are invalid.";
    struct Bad { const char* what; Vec q; };
    // Two, three and four values are accepted above, so one and five are the lengths to refuse. A
    // zero or NaN factor could not be divided by.
    const Bad bad[] = {{"five values", {1, 2, 3, 4, 5}}, {"zero factor", {10, 0}}, {"NaN factor", {10, kNaN}},
                       {"one value", {10}}};
    for (const Bad& b : bad) {
        Vec q5 = b.q;
        // The pixel position is supplied, so the refusal can only be due to the values themselves.
        EXPECT_EQ(Logged([&] { t = D::PutTofBinConvType012Type013(&axis, NULL, &Pside, &q5, &uc); }),
                  std::vector<std::string>{invalid}) << b.what;
        EXPECT_TRUE(t.empty()) << b.what;
    }
    EXPECT_EQ(Logged([&] { t = D::PutTofBinConvType012Type013(&axis, NULL, NULL, NULL, &uc); }),
              std::vector<std::string>{"ERROR : " + kTag + "PutTofBinConvType012Type013 >> out_params is empty."});

    // Energy, wavelength and d: proportional to the flight path.
    Vec L1{18000}, e{100}, lam{1}, d{1};
    EXPECT_NEAR(D::PutTofBinConvType021(&e, NULL, &P, &L1, &uc)[0], uc.LEtoT(20.5, 100), 1e-9);
    // Time is proportional to path times wavelength, so the expected value divides 20.5 by the
    // wavelength that belongs to unit time and unit path.
    EXPECT_NEAR(D::PutTofBinConvType023(&lam, NULL, &P, &L1, &uc)[0], 20.5 / uc.TLtoLambda(1, 1), 1e-6);
    Vec P90{2500, 0, 0};
    // Bragg's law gives the wavelength as 2 d sin(45 degrees), about 1.414 for d = 1, and the time
    // follows from it as for type 023.
    EXPECT_NEAR(D::PutTofBinConvType025(&d, NULL, &P90, &L1, &uc)[0], 20.5 * 2 * std::sin(M_PI / 4) / uc.TLtoLambda(1, 1),
                1e-6);
    // Q of elastic scattering at 90 degrees: Q = sqrt(2) k.
    Vec Q{1}, qparams{0, 5, 0.1};
    // Q = 1 means k = 1 / sqrt(2). Time is path over speed and speed is proportional to k, hence
    // the factor sqrt(2) on 20500 mm.
    EXPECT_NEAR(D::PutTofBinConvType022(&Q, &qparams, &P90, &L1, &uc)[0], std::sqrt(2.0) * uc.Vmm_msToK() * 20500.0, 1e-6);

    // Functions that must refuse an empty list in their fourth argument. The logged name stands
    // beside each pointer because it is compared as text.
    const std::pair<std::string, Vec (*)(Vec*, Vec*, Vec*, Vec*, VelkarisUnitConverter*)> needQ[] = {
        {"PutTofBinConvType021", D::PutTofBinConvType021}, {"PutTofBinConvType024", D::PutTofBinConvType024},
        {"PutBinConvType026", D::PutTofBinConvType026},     {"PutLambdaConvType022", D::PutLambdaConvType022},
        {"PutLambdaConvType025", D::PutLambdaConvType025},
    };
    Vec empty;
    for (const auto& f : needQ) {
        EXPECT_EQ(Logged([&] { t = f.second(&e, &qparams, &P, &empty, &uc); }),
                  std::vector<std::string>{"ERROR : " + kTag + f.first + " >> out_params is invalid."}) << f.first;
        EXPECT_TRUE(t.empty()) << f.first;
    }
}

// The wavelength functions take the same edges as the time functions, but several need fewer
// inputs; the NULL arguments show which ones may be left out.
TEST_F(FormulaTest, WavelengthsOfOnePixel) {
    Vec x{10000}, q{20};
    EXPECT_NEAR(D::PutLambdaConvType001(&x, NULL, NULL, &q, &uc)[0], 1.978017004870633, 1e-12);
    // Without a flight path the result is a zero for the edge, not an empty list.
    EXPECT_EQ(D::PutLambdaConvType001(&x, NULL, NULL, NULL, &uc), (Vec{0}));
    Vec tf{10, 2, 20};
    // The third value is the flight path. The offset 10 and factor 2 do not alter the result,
    // which equals that of type 001 for the same edge.
    EXPECT_NEAR(D::PutLambdaConvType012Type013(&x, NULL, NULL, &tf, &uc)[0], 1.978017004870633, 1e-12);
    Vec hw{0, 10}, params{100, -10, 40, 1};
    // The wavelength belongs to the energy after the transfer, Ei - hw, so edges 0 and 10 are
    // converted at 100 and 90.
    Vec l = D::PutLambdaConvType020(&hw, &params, NULL, NULL, &uc);
    EXPECT_NEAR(l[0], uc.EtoLambda(100), 1e-12);
    EXPECT_NEAR(l[1], uc.EtoLambda(90), 1e-12);
    Vec P90{2500, 0, 0}, L1{18000}, d{2};
    EXPECT_NEAR(D::PutLambdaConvType025(&d, NULL, &P90, &L1, &uc)[0], 4 * std::sin(M_PI / 4), 1e-12);
    Vec Q{1}, qp{0, 5, 0.1};
    // With k = 1 / sqrt(2), the wavelength 2 pi / k is 2 pi sqrt(2).
    EXPECT_NEAR(D::PutLambdaConvType022(&Q, &qp, &P90, &L1, &uc)[0], 2 * M_PI * std::sqrt(2.0), 1e-12);
    // The edges of type 023 are wavelengths already and come back unchanged.
    EXPECT_EQ(D::PutLambdaConvType023(&x, NULL, NULL, NULL, &uc), x);
}
