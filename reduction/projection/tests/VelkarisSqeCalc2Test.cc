/*
 * Exercises VelkarisSqeCalc2 through GoogleTest, from the matrix algebra up to whole projections
 * of small data sets. The matrix tests pass the crystal, orientation, rotation steps and view axes
 * as arguments and check the returned row-major 4x4 matrix or the inner matrices it leaves behind.
 * The projection tests build an ElementContainerMatrix, hand it over with SetTarget, call
 * Projection and read the vectors Vx, Vy, Vz and Vw back from the spectra. The calculator keeps
 * its target, geometry and crystal parameters between calls, so the order of the calls inside a
 * test matters.
 */
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/projection/tests/ProjectionTestData.hh"

#include <gtest/gtest.h>

#include <memory>

using namespace projection_test;

namespace {

// Multiplies a row-major 4x4 matrix by a column of four numbers, so M[4 * i + j] is row i, column
// j. Both arguments must hold at least 16 and 4 numbers, as no size is checked here.
Vec Apply(const Vec& M, const Vec& q) {
    Vec r(4, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i] += M[4 * i + j] * q[j];
    return r;
}

}  // namespace

TEST(VelkarisSqeCalc2, ADegenerateCrystalIsNoProjection) {
    // a = 0, or angles 60/60/150 (150 > 60 + 60: no cell): nothing is
    // projected and both the list form and the stored-axes form say so; the
    // axis limits then read eight zeros, as without data.
    const Vec crystals[] = {Vec{0, 5, 5, 90, 90, 90}, Vec{5, 5, 5, 60, 60, 150}};
    for (const Vec& lc : crystals) {
        std::unique_ptr<ElementContainerMatrix> m(CubicMatrix({DirectPixel(Vec{0, 1, 2}, 30, 0)}, 10.0));
        m->PutHeaderPointer()->OverWrite("SampleLatticeConsts", lc);
        // A fresh calculator has no crystal parameters set by a caller, so Projection works from
        // the degenerate lattice in the header instead of writing over it.
        VelkarisSqeCalc2 c;
        c.SetTarget(m.get());
        Py a0("[1, 0, 0, 0, 'a']"), a1("[0, 1, 0, 0, 'b']"), a2("[0, 0, 1, 0, 'c']"), a3("[0, 0, 0, 1, 'e']");
        Strs log = LogOf([&] { EXPECT_FALSE(c.Projection(a0, a1, a2, a3)) << lc[0] << " " << lc[5]; });
        EXPECT_TRUE(Contains(log, "Projection >>> Projection failed.")) << lc[0] << " " << lc[5];
        LogOf([&] { EXPECT_FALSE(c.Projection()) << lc[0] << " " << lc[5]; });
        // The refusal comes before the spectra are touched: no view vector is left behind that
        // GetAxLimit could pick up.
        EXPECT_EQ((*m)(0, 0)->CheckKey("Vx"), 0u);
        EXPECT_EQ(c.GetAxLimit(), Vec(8, 0.0)) << lc[0] << " " << lc[5];
    }
    // The same list form on a sound crystal projects and says so.
    std::unique_ptr<ElementContainerMatrix> m(CubicMatrix({DirectPixel(Vec{0, 1, 2}, 30, 0)}, 10.0));
    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    Py a0("[1, 0, 0, 0, 'a']"), a1("[0, 1, 0, 0, 'b']"), a2("[0, 0, 1, 0, 'c']"), a3("[0, 0, 0, 1, 'e']");
    LogOf([&] { EXPECT_TRUE(c.Projection(a0, a1, a2, a3)); });
    // View coordinates belong to bin centres: the edges 0, 1, 2 give two values, 0.5 and 1.5.
    EXPECT_EQ((*m)(0, 0)->Put("Vw"), (Vec{0.5, 1.5}));
}

TEST(VelkarisSqeCalc2, NewCalculator) {
    VelkarisSqeCalc2 c;
    EXPECT_EQ(c.PutInnerMatrix("R"), (Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // R starts as the identity because no rotation is a valid state, while L stays zero until a
    // lattice has been given.
    EXPECT_EQ(c.PutInnerMatrix("L"), Vec(9, 0.0));
    // The matrix names are case sensitive. An unknown name still returns nine numbers, all zero,
    // so the log line is what tells it from an L that is not yet built.
    Strs log = LogOf([&] { EXPECT_EQ(c.PutInnerMatrix("l"), Vec(9, 0.0)); });
    EXPECT_EQ(log, (Strs{"ERROR : VelkarisSqeCalc2:: PutInnerMatrix : Argument is invalid ( L, U, R, V or A )"}));
    EXPECT_TRUE(c.PutXArray().empty());
    EXPECT_TRUE(c.PutYArray().empty());
    EXPECT_EQ(c.GetAxLimit(), Vec(8, 0.0)) << "no target";
    EXPECT_TRUE(c.isDirectGeometry());

    struct Case {
        const char* word;
        bool direct;
    };
    // Just the exact word "Inverted" selects inverted geometry. Lower case, or a word with a
    // trailing blank, falls through to direct geometry without being refused.
    const Case cases[] = {{"Inverted", false}, {"inverted", true}, {"Direct ", true}};
    for (const Case& k : cases) {
        VelkarisSqeCalc2 g{std::string(k.word)};
        EXPECT_EQ(g.isDirectGeometry(), k.direct) << k.word;
    }
    VelkarisSqeCalc2 g(std::string("Inverted"));
    // Called without an argument, the setter goes back to direct geometry, whatever the
    // constructor was given.
    g.SetInstGeometry();
    EXPECT_TRUE(g.isDirectGeometry());
    VelkarisSqeCalc2 d(true);
    EXPECT_TRUE(d.PutDebugMode());
    d.SetDebugMode(false);
    EXPECT_FALSE(d.PutDebugMode());
}

// The flag tells whether the latest setter succeeded, not whether a complete crystal has been
// collected. One refused vector clears it although the lattice set before was good, and a later
// rotation step raises it again.
TEST(VelkarisSqeCalc2, ParameterFlag) {
    VelkarisSqeCalc2 c;
    EXPECT_FALSE(c.isSetXtalParams());
    Py lc("[4, 4, 4, 90, 90, 90]"), u("[1, 0, 0]"), badV("[0, 1]");
    EXPECT_TRUE(c.SetLatticeConstants(lc));
    EXPECT_TRUE(c.isSetXtalParams());
    LogOf([&] { EXPECT_FALSE(c.SetUVvector(u, badV)); });
    EXPECT_FALSE(c.isSetXtalParams()) << "the latest call decides";
    EXPECT_TRUE(c.SetRotationSteps("Y:10"));
    EXPECT_TRUE(c.isSetXtalParams());
    LogOf([&] { EXPECT_FALSE(c.SaveXtalParam("/no/such/dir/x.xml")); });
    EXPECT_TRUE(c.isSetXtalParams()) << "saving leaves the flag";
}

TEST(VelkarisSqeCalc2, MatricesOfCubicCrystal) {
    VelkarisSqeCalc2 c;
    const Vec U{0, 0, 1}, V{1, 0, 0};
    const Vec I4 = IdentityAxes();
    // With U = (0,0,1) along Z and V = (1,0,0) along X, a cubic cell of edge 2 pi has reciprocal
    // vectors of length 1 on the lab axes, so all the factors reduce to the identity. Changing U
    // or V here would permute the expected rows below.
    ExpectNear(c.MakeProjectionMatrix(kCubic, U, V, Vec(), I4), I4, 1e-12, "identity");
    // Nine view numbers are taken as a 3x3 set of axes; the energy row and column are filled in as
    // those of the identity.
    ExpectNear(c.MakeProjectionMatrix(kCubic, U, V, Vec(), Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}), I4, 1e-12, "nine numbers");
    ExpectNear(c.PutInnerMatrix("L"), Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-12, "L");

    // Steps are pairs of axis code and angle in degrees, with 0, 1, 2 for X, Y, Z. The matrix
    // takes lab Q into the crystal frame and so undoes the turn: after +90 about Z, lab X reads as
    // -Y in the crystal.
    Vec M = c.MakeProjectionMatrix(kCubic, U, V, Vec{2, 90}, I4);
    ExpectNear(Apply(M, Vec{1, 0, 0, 0}), Vec{0, -1, 0, 0}, 1e-12, "rotation about Z by 90");
    // Steps are read two numbers at a time, so the final 1 has no angle to go with it and just the
    // pair (0, 10) counts.
    Vec M1 = c.MakeProjectionMatrix(kCubic, U, V, Vec{0, 10, 1}, I4);
    Vec M2 = c.MakeProjectionMatrix(kCubic, U, V, Vec{0, 10}, I4);
    EXPECT_EQ(M1, M2) << "a trailing odd number is ignored";

    // An axis code outside 0 to 2 is logged and its pair skipped, but a matrix still comes back.
    // Callers can't detect this case from an empty result.
    Strs log = LogOf([&] { M = c.MakeProjectionMatrix(kCubic, U, V, Vec{5, 30}, I4); });
    EXPECT_EQ(log, (Strs{"ERROR : VelkarisSqeCalc2:: _CalcRotateMatrix :: axis is invarid."}));
    ExpectNear(M, I4, 1e-12, "skipped step");
    log = LogOf([&] { M = c.MakeProjectionMatrix(kCubic, U, V, Vec{-1, 30}, I4); });
    EXPECT_TRUE(Contains(log, "axis is invarid.")) << "a negative code";

    // View axes (1,1,0), (-1,1,0), (0,0,1): coordinates of (h,k,l) in that basis.
    M = c.MakeProjectionMatrix(kCubic, U, V, Vec(), Vec{1, 1, 0, 0, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Solving a(1,1,0) + b(-1,1,0) = (1,0,0) gives a = 0.5 and b = -0.5. The fourth number, 5, is
    // the energy and passes through unchanged, since the fourth view axis is (0,0,0,1).
    ExpectNear(Apply(M, Vec{1, 0, 0, 5}), Vec{0.5, -0.5, 0, 5}, 1e-12, "oblique axes");
    // View axes are given row after row but kept as columns, so (1,1,0) is found at indices 0, 3
    // and 6.
    ExpectNear(c.PutInnerMatrix("V"), Vec{1, -1, 0, 1, 1, 0, 0, 0, 1}, 1e-12, "V columns");
}

TEST(VelkarisSqeCalc2, RefusedInputs) {
    VelkarisSqeCalc2 c;
    const Vec U{0, 0, 1}, V{1, 0, 0}, I4 = IdentityAxes();
    struct Case {
        const char* what;
        Vec lc, u, v, axes;
        const char* message;
    };
    // Each entry spoils one argument and leaves the others valid, so the message can be traced to
    // that argument. In the last entry the third axis (1,1,0) is the sum of the first two, which
    // leaves no inverse to take.
    const Case cases[] = {
        {"12 view numbers", kCubic, U, V, Vec(12, 1.0),
         "_MakeProjectionMatrix >>> viewAxes size is invalid. 9 or 16 but given 12"},
        {"5 lattice numbers", Vec{1, 1, 1, 90, 90}, U, V, I4,
         "_MakeUBIMatrix >> argument latticeConst size is invalid (must be 6)"},
        {"4 U numbers", kCubic, Vec{0, 0, 1, 0}, V, I4, "_MakeUBIMatrix >> argument Uvec size is invalid (must be 3)"},
        {"zero gamma", Vec{1, 1, 1, 90, 90, 0}, U, V, I4, "no finite non-zero cell volume"},
        {"zero U", kCubic, Vec{0, 0, 0}, V, I4, "U vector is zero"},
        {"V along U", kCubic, U, Vec{0, 0, 2}, I4, "V vector has no part perpendicular to U"},
        {"dependent view axes", kCubic, U, V, Vec{1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         "the first three view axes are linearly dependent"},
    };
    for (const Case& k : cases) {
        // The start value is not empty, so an empty M afterwards proves that the call returned an
        // empty matrix.
        Vec M{1};
        Strs log = LogOf([&] { M = c.MakeProjectionMatrix(k.lc, k.u, k.v, Vec(), k.axes); });
        EXPECT_TRUE(M.empty()) << k.what;
        EXPECT_TRUE(Contains(log, k.message)) << k.what;
    }
    Vec M{1};
    // The overload with three arguments takes a UB matrix in place of lattice, U and V. Its second
    // row (2,4,6) is twice the first, so the determinant is zero.
    Strs log = LogOf([&] { M = c.MakeProjectionMatrix(Vec{1, 2, 3, 2, 4, 6, 0, 0, 1}, Vec(), I4); });
    EXPECT_TRUE(M.empty());
    EXPECT_TRUE(Contains(log, "UB matrix is singular"));
    log = LogOf([&] { M = c.MakeProjectionMatrix(Vec{1, 0, 0}, Vec(), I4); });
    EXPECT_TRUE(Contains(log, "_MakeUBIMatrix >> argument UBmat size is invalid (must be 9)"));
}

TEST(VelkarisSqeCalc2, LatticeGeometry) {
    // Direct vectors D = 2 pi (L^T)^-1 have the given lengths and angles.
    struct Case {
        const char* what;
        Vec lc;
    };
    const Case cases[] = {{"monoclinic", {3, 4, 5, 90, 100, 90}}, {"triclinic", {3, 4, 5, 80, 95, 105}}};
    for (const Case& k : cases) {
        VelkarisSqeCalc2 c;
        ASSERT_FALSE(c.MakeProjectionMatrix(k.lc, Vec{0, 0, 1}, Vec{1, 0, 0}, Vec(), IdentityAxes()).empty());
        Vec L = c.PutInnerMatrix("L");
        // Swaps rows and columns of the row-major L. InverseMatrix of this transpose, times 2 pi,
        // gives the direct lattice vectors as columns.
        Vec Lt{L[0], L[3], L[6], L[1], L[4], L[7], L[2], L[5], L[8]};
        Vec D = c.InverseMatrix(Lt);
        ASSERT_EQ(D.size(), 9u) << k.what;
        for (Double& d : D) d *= kTwoPi;
        // Column j of the row-major D is one cell edge: 0 is a, 1 is b, 2 is c. Taking rows
        // instead would still work for a cubic cell but not for these skewed ones.
        auto col = [&](int j) { return Vec{D[j], D[3 + j], D[6 + j]}; };
        auto dot = [](const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const Vec a = col(0), b = col(1), cc = col(2);
        EXPECT_NEAR(std::sqrt(dot(cc, cc)), k.lc[2], 1e-12) << k.what;
        EXPECT_NEAR(std::sqrt(dot(a, a)), k.lc[0], 1e-12) << k.what;
        // Alpha is the angle between b and c, beta between a and c, gamma between a and b. The
        // length of b has no line of its own; it enters through the divisors for alpha and gamma.
        EXPECT_NEAR(std::acos(dot(b, cc) / (k.lc[1] * k.lc[2])) * 180 / M_PI, k.lc[3], 1e-9) << k.what << " alpha";
        EXPECT_NEAR(std::acos(dot(a, cc) / (k.lc[0] * k.lc[2])) * 180 / M_PI, k.lc[4], 1e-9) << k.what << " beta";
        EXPECT_NEAR(std::acos(dot(a, b) / (k.lc[0] * k.lc[1])) * 180 / M_PI, k.lc[5], 1e-9) << k.what << " gamma";
    }
}

TEST(VelkarisSqeCalc2, InverseAndBackConversion) {
    VelkarisSqeCalc2 c;
    EXPECT_EQ(c.InverseMatrix(Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}), (Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // A matrix without an inverse is answered with an empty vector, so callers must test the size
    // before indexing.
    EXPECT_TRUE(c.InverseMatrix(Vec{1, 2, 3, 1, 2, 3, 0, 1, 1}).empty()) << "two equal rows";
    LogOf([&] { EXPECT_TRUE(c.InverseMatrix(Vec{1, 2, 3}).empty()); });
    Strs out = Lines(Captured([&] { c.TEST_InverseMatrix(Vec{2, 0, 0, 0, 4, 0, 0, 0, 1}); }));
    EXPECT_EQ(out, (Strs{"0.5,0,0", "0,0.25,0", "0,0,1"}));

    // A triclinic crystal, turned twice, on oblique view axes: view
    // coordinates go back to the lab-frame Q they came from.
    const Vec lc{3.1, 4.2, 5.3, 81, 97, 104}, U{0.2, 1, 0.1}, V{1, -0.3, 0.4}, RS{1, 23, 0, -7};
    const Vec VA{1, 1, 0, 0, -1, 1, 0, 0, 0.2, 0, 1, 0, 0, 0, 0, 1};
    Vec M = c.MakeProjectionMatrix(lc, U, V, RS, VA);
    ASSERT_EQ(M.size(), 16u);
    const Vec q{0.3, -1.7, 2.2, -0.9, 0.05, 4.0};
    Vec views;
    // The points lie flat in q, three numbers each. The energy passed to Apply is 0 and its result
    // is dropped, because the back conversion expects triples.
    for (size_t k = 0; k < q.size(); k += 3) {
        Vec v = Apply(M, Vec{q[k], q[k + 1], q[k + 2], 0});
        views.insert(views.end(), v.begin(), v.begin() + 3);
    }
    // The back conversion builds its matrices anew from the arguments, overwriting the inner ones.
    // Keeping a copy of A shows that equal inputs leave equal numbers, here compared exactly.
    const Vec A = c.PutInnerMatrix("A");
    ExpectNear(c.QConvFromReciprocalToRealSpace(views, lc, U, V, RS, VA), q, 1e-12, "back conversion");
    EXPECT_EQ(c.PutInnerMatrix("A"), A) << "the same inputs rebuild the same matrices";
    // Four numbers are not a whole count of Q triples, so nothing is converted.
    EXPECT_TRUE(c.QConvFromReciprocalToRealSpace(Vec{1, 2, 3, 4}, lc, U, V, RS, VA).empty());
}

TEST(VelkarisSqeCalc2, UBAndUVConversions) {
    VelkarisSqeCalc2 c;
    Py lc("[6.283185307179586, 6.283185307179586, 6.283185307179586, 90, 90, 90]"), u("[0, 0, 1]"), v("[1, 0, 0]"),
        v2("[1, 0, 1]"), bad("[1, 0]");
    Vec ub = c.ConvToUBMatrix(lc, u, v);
    ExpectNear(ub, Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-12, "UB of the cubic crystal");
    Py ubList("[1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]");
    EXPECT_EQ(c.ConvToUVvector(lc, ubList), (Vec{0, 0, 1, 1, 0, 0}));
    // V = (1,0,1) has a part along U = (0,0,1). Just the plane spanned by U and V fixes the
    // orientation, so this UB matches the one from (1,0,0), and the way back can't recover the
    // original V.
    ub = c.ConvToUBMatrix(lc, u, v2);
    EXPECT_EQ(c.ConvToUVvector(kCubic, ub), (Vec{0, 0, 1, 1, 0, 0})) << "V's part along U is dropped";
    Strs log = LogOf([&] { EXPECT_TRUE(c.ConvToUBMatrix(lc, bad, v).empty()); });
    EXPECT_TRUE(Contains(log, "VelkarisSqeCalc2:: ConvToUBMatrix : Uvect or Vvect Argument is invalid"));
    log = LogOf([&] { EXPECT_TRUE(c.ConvToUVvector(kCubic, Vec{1, 2, 3, 2, 4, 6, 0, 0, 1}).empty()); });
    EXPECT_TRUE(Contains(log, "UB matrix is singular"));

    // The UB form of a general crystal projects as its lattice form does.
    const Vec glc{3.1, 4.2, 5.3, 81, 97, 104}, gu{0.2, 1, 0.1}, gv{1, -0.3, 0.4}, RS{1, 23};
    Vec gub = c.ConvToUBMatrix(glc, gu, gv, false);
    // UB already holds both cell and orientation, so the rotation steps and view axes are all that
    // must be added to reach the same matrix.
    ExpectNear(c.MakeProjectionMatrix(gub, RS, IdentityAxes()), c.MakeProjectionMatrix(glc, gu, gv, RS, IdentityAxes()),
               1e-12, "UB form");
    // The result holds U in the first three numbers and V in the last three. They need not equal
    // gu and gv, so the test compares the projection matrices they lead to.
    Vec uv = c.ConvToUVvector(glc, gub, false);
    ExpectNear(c.MakeProjectionMatrix(glc, Vec(uv.begin(), uv.begin() + 3), Vec(uv.begin() + 3, uv.end()), RS,
                                      IdentityAxes()),
               c.MakeProjectionMatrix(glc, gu, gv, RS, IdentityAxes()), 1e-12, "U and V from UB");
}

TEST(VelkarisSqeCalc2, ProjectionDirectGeometry) {
    VelkarisUnitConverter uc;
    // With Ei = 10 the first pixel has bin centres 1 and 3, hence final energies 9 and 7. The
    // second has centres 0 and 12.5, the latter beyond Ei. The third has one x value and therefore
    // no bin.
    std::unique_ptr<ElementContainerMatrix> m(
        CubicMatrix({DirectPixel(Vec{0, 2, 4}, 90, 0), DirectPixel(Vec{-1, 1, 24}, 60, 30), DirectPixel(Vec{5}, 10, 0)},
                    10.0));
    ElementContainerArray mon;
    mon.AddToHeader("TYPE", std::string("MONITOR"));
    mon.Add(DirectPixel(Vec{0, 1}, 0, 0));
    m->Add(mon);
    ElementContainerArray typed;
    // Monitor arrays are recognised by the full header text "MONITOR". The near miss "MON" is
    // there to show that no shorter form is matched.
    typed.AddToHeader("TYPE", std::string("MON"));
    typed.Add(DirectPixel(Vec{0, 1}, 0, 0));
    m->Add(typed);

    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    Vec M;
    Strs log = LogOf([&] { M = c.Projection(IdentityAxes()); });
    EXPECT_EQ(log, (Strs{"Message : VelkarisSqeCalc2 >> Projection :: Instrument of given data is directGeometry"}));
    ExpectNear(M, IdentityAxes(), 1e-12, "M");
    EXPECT_EQ(c._LastConv3DMatrixElements.size(), 9u);

    // EtoK2 gives the square of the wave number, so the root is needed. Q is ki minus kf with the
    // beam along Z: a pixel at polar angle 90 and azimuth 0 has its kf wholly along X, giving Q =
    // (-kf, 0, ki).
    const Double ki = std::sqrt(uc.EtoK2(10.0));
    ElementContainer* p0 = (*m)(0, 0);
    const Double kf1 = std::sqrt(uc.EtoK2(9.0)), kf3 = std::sqrt(uc.EtoK2(7.0));
    ExpectNear(p0->Put("Vx"), Vec{-kf1, -kf3}, 1e-12, "Vx at hw 1 and 3");
    ExpectNear(p0->Put("Vy"), Vec{0, 0}, 1e-12, "Vy");
    ExpectNear(p0->Put("Vz"), Vec{ki, ki}, 1e-12, "Vz");
    EXPECT_EQ(p0->Put("Vw"), (Vec{1, 3}));
    EXPECT_EQ(p0->PutUnit("Vw"), "1/Ang");

    ElementContainer* p1 = (*m)(0, 1);
    const Double kf0 = std::sqrt(uc.EtoK2(10.0)), p = M_PI / 3, a = M_PI / 6;
    EXPECT_NEAR(p1->Put("Vx")[0], -kf0 * std::sin(p) * std::cos(a), 1e-12);
    EXPECT_NEAR(p1->Put("Vy")[0], -kf0 * std::sin(p) * std::sin(a), 1e-12);
    EXPECT_NEAR(p1->Put("Vz")[0], ki - kf0 * std::cos(p), 1e-12);
    // Transferring 12.5 from an incident energy of 10 would leave a negative final energy, whose
    // wave number has no real value. The bin is kept as NaN so that the view vectors stay aligned
    // with the intensities.
    EXPECT_TRUE(std::isnan(p1->Put("Vx")[1])) << "hw 12.5 above Ei";
    EXPECT_FALSE(std::isnan(p1->Put("Vz")[0]));
    EXPECT_TRUE((*m)(0, 2)->Put("Vx").empty()) << "a single x value";
    EXPECT_EQ((*m)(1, 0)->CheckKey("Vx"), 0u) << "monitor array";
    EXPECT_EQ((*m)(2, 0)->CheckKey("Vx"), 1u) << "type MON is projected";

    // Projecting again keeps one set of view vectors.
    LogOf([&] { c.Projection(IdentityAxes()); });
    // The seven keys include Vx, Vy, Vz and Vw once each. A second run that added to the spectrum
    // instead of replacing would show as a higher count.
    EXPECT_EQ(p0->PutKeys().size(), 7u);
    // The eight limits are minimum and maximum for Vx, Vy, Vz and Vw in turn, taken over all
    // projected spectra. So lim[6] = 0 comes from the second pixel and lim[7] = 3 from the first.
    const Vec lim = c.GetAxLimit();
    EXPECT_NEAR(lim[0], -kf1, 1e-12);
    EXPECT_EQ(lim[6], 0.0) << "Vw minimum over the projected spectra";
    EXPECT_EQ(lim[7], 3.0) << "every coordinate of a bin above Ei is NaN, hw included";
}

TEST(VelkarisSqeCalc2, ProjectionNaNAboveEi) {
    std::unique_ptr<ElementContainerMatrix> m(CubicMatrix({DirectPixel(Vec{0, 2, 20}, 45, 0)}, 5.0));
    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    LogOf([&] { c.Projection(IdentityAxes()); });
    const Vec vx = (*m)(0, 0)->Put("Vx");
    EXPECT_FALSE(std::isnan(vx[0]));
    EXPECT_TRUE(std::isnan(vx[1])) << "hw 11 above Ei 5";
    // One finite coordinate is left, so minimum and maximum coincide. A plain comparison against
    // NaN could otherwise let the result depend on the order of the bins.
    const Vec lim = c.GetAxLimit();
    EXPECT_EQ(lim[0], vx[0]) << "NaN coordinates are skipped";
    EXPECT_EQ(lim[1], vx[0]);
}

TEST(VelkarisSqeCalc2, ProjectionGeometryAndOrientationChoice) {
    VelkarisUnitConverter uc;
    VelkarisSqeCalc2 c;
    // Inverted geometry: final energy fixed, angles in radians.
    ElementContainer inv;
    inv.Add("Energy", Vec{0, 2}, "meV");
    inv.Add("Intensity", Vec{1}, "counts");
    inv.Add("Error", Vec{1}, "counts");
    inv.SetKeys("Energy", "Intensity", "Error");
    inv.AddToHeader("Ef", 3.0);
    inv.AddToHeader("PolarAngle", M_PI / 2);
    inv.AddToHeader("AzimAngle", 0.0);
    // hw has its centre at 1, so with Ef = 3 the incident energy is 4. At a polar angle of pi / 2
    // this puts the root for 3 on X and the root for 4 on Z.
    std::unique_ptr<ElementContainerMatrix> mi(CubicMatrix({inv}, 0.0));
    c.SetTarget(mi.get());
    Strs log = LogOf([&] { c.Projection(IdentityAxes()); });
    EXPECT_EQ(log, (Strs{"Message : VelkarisSqeCalc2 >> Projection :: Instrument of given data is indirectGeometry"}));
    EXPECT_FALSE(c.isDirectGeometry());
    EXPECT_NEAR((*mi)(0, 0)->Put("Vx")[0], -std::sqrt(uc.EtoK2(3.0)), 1e-12);
    EXPECT_NEAR((*mi)(0, 0)->Put("Vz")[0], std::sqrt(uc.EtoK2(4.0)), 1e-12);

    std::unique_ptr<ElementContainerMatrix> md(CubicMatrix({DirectPixel(Vec{0, 2}, 90, 0)}, 10.0));
    // The same calculator is used on purpose: the geometry found in the previous data must not
    // carry over to this target.
    c.SetTarget(md.get());
    log = LogOf([&] { c.Projection(IdentityAxes()); });
    EXPECT_TRUE(Contains(log, "directGeometry"));
    EXPECT_TRUE(c.isDirectGeometry());

    // UB priority with a UB matrix of a rotation; an empty one falls back.
    HeaderBase* h = md->PutHeaderPointer();
    // This matrix is a quarter turn, so its inverse is its transpose, with first row (0,-1,0). The
    // lattice in the header would give the identity, which makes it visible which source was used.
    h->Add("SampleUBMatrix", Vec{0, 1, 0, -1, 0, 0, 0, 0, 1});
    h->Add("SampleUBMpriority", std::string("SampleUBMatrix"));
    Vec M;
    LogOf([&] { M = c.Projection(IdentityAxes()); });
    ExpectNear(Vec(M.begin(), M.begin() + 3), Vec{0, -1, 0}, 1e-12, "UB inverse row 0");
    h->OverWrite("SampleUBMatrix", Vec());
    LogOf([&] { M = c.Projection(IdentityAxes()); });
    ExpectNear(M, IdentityAxes(), 1e-12, "empty UB falls back to the lattice");
    h->OverWrite("SampleUBMatrix", Vec{0, 1, 0, -1, 0, 0, 0, 0, 1});
    h->OverWrite("SampleUBMpriority", std::string("anything"));
    LogOf([&] { M = c.Projection(IdentityAxes()); });
    EXPECT_NEAR(M[1], -1.0, 1e-12) << "any other text is UB priority";
    h->OverWrite("SampleUBMpriority", std::string("SampleLatticeConsts"));

    // "SampleRotatePhi" stands for one step about Y when no steps are given.
    h->Add("SampleRotatePhi", 30.0);
    LogOf([&] { M = c.Projection(IdentityAxes()); });
    Vec want = c.MakeProjectionMatrix(kCubic, Vec{0, 0, 1}, Vec{1, 0, 0}, Vec{1, 30}, IdentityAxes());
    ExpectNear(M, want, 1e-12, "phi");
    // The two settings are alternatives and are not combined: with steps present, the 30 degrees
    // of phi play no part and the single turn of 10 about Z remains.
    h->Add("SampleRotateSteps", Vec{2, 10});
    LogOf([&] { M = c.Projection(IdentityAxes()); });
    want = c.MakeProjectionMatrix(kCubic, Vec{0, 0, 1}, Vec{1, 0, 0}, Vec{2, 10}, IdentityAxes());
    ExpectNear(M, want, 1e-12, "steps beat phi");

    // Crystal parameters of the calculator go into the header first.
    Py lc("[3, 3, 3, 90, 90, 90]");
    c.SetLatticeConstants(lc);
    LogOf([&] { c.Projection(IdentityAxes()); });
    EXPECT_EQ(h->PutDoubleVector("SampleLatticeConsts"), (Vec{3, 3, 3, 90, 90, 90}));
    // The whole parameter set is written, not just the lattice that was set. U therefore changes
    // to the calculator's own default (0,1,0), although no caller asked for that.
    EXPECT_EQ(h->PutDoubleVector("SampleUvec"), (Vec{0, 1, 0}));
}

TEST(VelkarisSqeCalc2, ProjectionRefusals) {
    VelkarisSqeCalc2 c;
    Strs log = LogOf([&] { EXPECT_TRUE(c.Projection(IdentityAxes()).empty()); });
    EXPECT_TRUE(Contains(log, "ERROR : VelkarisSqeCalc2:: Projection")) << "no target";
    ElementContainerMatrix empty;
    c.SetTarget(&empty);
    log = LogOf([&] { EXPECT_FALSE(c.Projection()); });
    EXPECT_TRUE(Contains(log, "ERROR")) << "no arrays";

    std::unique_ptr<ElementContainerMatrix> m(CubicMatrix({DirectPixel(Vec{0, 1}, 30, 0)}, 10.0));
    // U without a direction makes the orientation undefined, so the matrix can't be built although
    // the data itself is sound.
    m->PutHeaderPointer()->OverWrite("SampleUvec", Vec{0, 0, 0});
    c.SetTarget(m.get());
    // A marker value that no projection would produce. Finding it again shows that a refused call
    // leaves the last matrix alone instead of clearing it.
    c._LastConv3DMatrixElements = Vec{7};
    log = LogOf([&] { EXPECT_TRUE(c.Projection(IdentityAxes()).empty()); });
    EXPECT_TRUE(Contains(log, "ERROR : VelkarisSqeCalc2:: Projection >>> Projection failed."));
    EXPECT_EQ((*m)(0, 0)->CheckKey("Vx"), 0u) << "no spectrum changed";
    EXPECT_EQ(c._LastConv3DMatrixElements, Vec{7});

    // A pixel without angles gets empty view vectors.
    std::unique_ptr<ElementContainerMatrix> m2(CubicMatrix({DirectPixel(Vec{0, 1}, 30, 0)}, 10.0));
    (*m2)(0, 0)->PutHeaderPointer()->OverWrite("PixelPolarAngle", Vec());
    c.SetTarget(m2.get());
    // The keys are still created, just without values, so one pixel lacking its angles does not
    // stop the projection.
    LogOf([&] { c.Projection(IdentityAxes()); });
    EXPECT_EQ((*m2)(0, 0)->CheckKey("Vx"), 1u);
    EXPECT_TRUE((*m2)(0, 0)->Put("Vx").empty());

    // List form: refused lists project nothing.
    Py a0("[1, 0, 0, 0, 'a']"), a1("[0, 1, 0, 0, 'b']"), a2("[0, 0, 1, 0, 'c']"), bad("[0, 0, 0, True, 'd']"),
        a3("[0, 0, 0, 1, 'e']");
    std::unique_ptr<ElementContainerMatrix> m3(CubicMatrix({DirectPixel(Vec{0, 1}, 30, 0)}, 10.0));
    c.SetTarget(m3.get());
    // True is an int to Python as well, so the list reader has to reject bool explicitly;
    // otherwise it would pass as the component 1.
    LogOf([&] { EXPECT_FALSE(c.Projection(a0, a1, a2, bad)); });
    EXPECT_EQ((*m3)(0, 0)->CheckKey("Vx"), 0u);
    LogOf([&] { EXPECT_TRUE(c.Projection(a0, a1, a2, a3)); });
    EXPECT_EQ((*m3)(0, 0)->CheckKey("Vx"), 1u);
}

TEST(VelkarisSqeCalc2, ProjectionOfQVectors) {
    auto qpixel = [](bool withHw) {
        ElementContainer ec;
        ec.Add("Qx", Vec{1, 2});
        ec.Add("Qy", Vec{0.5, 0});
        ec.Add("Qz", Vec{-1, 3});
        if (withHw) ec.Add("hw", Vec{4, 5});
        ec.Add("Intensity", Vec{1, 1});
        ec.Add("Error", Vec{1, 1});
        return ec;
    };
    // The first pixel is complete and the second has no hw, so the loop over the spectra ends
    // after one of them has been projected.
    std::unique_ptr<ElementContainerMatrix> m(CubicMatrix({qpixel(true), qpixel(false)}, 10.0));
    VelkarisSqeCalc2 c;
    c.SetTarget(m.get());
    const Vec axes{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Vec M;
    Strs log = LogOf([&] { M = c.Projection_QxQyQz(axes); });
    // "SampleRotateSteps" is read without a test: the header reports it missing.
    EXPECT_EQ(log.back(), "ERROR : VelkarisSqeCalc2:: Projection_QxQyQz > There is no Qx, Qy, Qz information");
    EXPECT_TRUE(Contains(log, "Cannot find your key ! [SampleRotateSteps]"));
    EXPECT_EQ(M.size(), 16u);
    // The point (1, 2) along h is divided by the axis length 2. This spectrum keeps its view
    // vectors even though the call reports an error for the next one, and the 16 numbers are still
    // returned.
    ExpectNear((*m)(0, 0)->Put("Vx"), Vec{0.5, 1}, 1e-12, "h along (2,0,0)");
    EXPECT_EQ((*m)(0, 0)->Put("Vw"), (Vec{4, 5}));
    EXPECT_TRUE(c._LastConv3DMatrixElements.empty()) << "an early end keeps the last matrix";

    (*m)(0, 1)->Add("hw", Vec{1});
    log = LogOf([&] { c.Projection_QxQyQz(axes); });
    EXPECT_EQ(log.back(), "ERROR : VelkarisSqeCalc2:: Projection_QxQyQz > Size of Qx, Qy, Qz is invalid.");
    (*m)(0, 1)->Remove("hw");
    (*m)(0, 1)->Add("hw", Vec{1, 2});
    LogOf([&] { c.Projection_QxQyQz(axes); });
    EXPECT_EQ(c._LastConv3DMatrixElements.size(), 9u);
    // Back conversion of the projected points.
    const Vec v{(*m)(0, 0)->Put("Vx")[1], (*m)(0, 0)->Put("Vy")[1], (*m)(0, 0)->Put("Vz")[1]};
    ExpectNear(c.QConvFromReciprocalToRealSpace(v, kCubic, Vec{0, 0, 1}, Vec{1, 0, 0}, Vec(), axes), Vec{2, 0, 3}, 1e-12,
               "back");
}

TEST(VelkarisSqeCalc2, SelfTest) {
    VelkarisSqeCalc2 c;
    ElementContainerMatrix mine;
    c.SetTarget(&mine);
    // The test matrix's U and V hold six numbers: without parameters of the
    // calculator it cannot be projected, which is reported.
    Strs out = Lines(Captured([&] { c.Test(); }));
    EXPECT_TRUE(Contains(out, "ERROR : VelkarisSqeCalc2:: Test >>"));
    EXPECT_EQ(c.Put(), &mine) << "the previous target comes back";

    Py lc("[4.8, 8.4, 2.91, 90, 90, 90]"), u("[0, 1, 0]"), v("[0, 0, 1]");
    // Parameters held by the calculator replace those in the header of the test data, which is
    // what lets the projection succeed this time.
    c.SetLatticeConstants(lc);
    c.SetUVvector(u, v);
    out = Lines(Captured([&] { c.Test(); }));
    int arrows = 0, ok = 0;
    for (const std::string& l : out) {
        if (l.find("]  ->  [") != std::string::npos) ++arrows;
        for (const char* t : {" X is OK /  ", " Y is OK /  ", " Z is OK /  "})
            if (l.find(t) != std::string::npos) ++ok;
    }
    EXPECT_EQ(arrows, 6);
    EXPECT_EQ(ok, 9);
    EXPECT_EQ(c.Put(), &mine);
}
