/*
 * Checks the older VelkarisSqeCalc, whose frame puts the beam first: a Q column is ordered Qz, Qx,
 * Qy, energy. The first tests work on the matrices alone, one of them side by side with
 * VelkarisSqeCalc2, and the later ones run projections on data set with SetTarget. Unlike the
 * newer class, this one follows its geometry setting and does not look at the data to choose, so
 * SetInstGeometry has to come before Projection for inverted data.
 */
#include "reduction/projection/VelkarisSqeCalc.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"

#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/projection/tests/ProjectionTestData.hh"

#include <gtest/gtest.h>

#include <memory>

using namespace projection_test;

TEST(VelkarisSqeCalc, MatricesOfCubicCrystal) {
    VelkarisSqeCalc c;
    const Vec U{0, 0, 1}, V{1, 0, 0};
    // The view axes are listed as c*, a*, b*, the same order as the beam-first Q column, so the
    // result is the identity. With identity axes the first row has to pick Qx, which sits in
    // column 1.
    ExpectNear(c.MakeProjectionMatrix(kCubic, U, V, Vec(), Vec{0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}),
               IdentityAxes(), 1e-12, "beam-first frame");
    ExpectNear(c.MakeProjectionMatrix(kCubic, U, V, Vec(), IdentityAxes()),
               Vec{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 1e-12, "identity axes");
    Vec M = c.MakeProjectionMatrix(kCubic, U, V, Vec(), Vec{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    ExpectNear(Vec(M.begin(), M.begin() + 4), Vec{0, 0.5, 0, 0}, 1e-12, "axis (2,0,0)");

    // The nine numbers are a*, b* and c* in turn, each as beam, X and Y components. Turning by 90
    // about the vertical sends a* from X to against the beam and c* from the beam to X.
    ExpectNear(c.CalcReciproLattice(kCubic, U, V, 0), Vec{0, 1, 0, 0, 0, 1, 1, 0, 0}, 1e-12, "phi 0");
    ExpectNear(c.CalcReciproLattice(kCubic, U, V, 90), Vec{-1, 0, 0, 0, 0, 1, 0, 1, 0}, 1e-12, "phi 90");

    Strs log = LogOf([&] { M = c.MakeProjectionMatrix(kCubic, U, V, Vec{3, 10}, IdentityAxes()); });
    EXPECT_EQ(log, (Strs{"ERROR : VelkarisSqeCalc >> _CalcRotateUVWMatrix :: axis is invarid."}));
    ExpectNear(M, c.MakeProjectionMatrix(kCubic, U, V, Vec(), IdentityAxes()), 1e-12, "skipped step");

    // The rows of Make4DVect from the reciprocal vectors.
    const Vec l = c.CalcReciproLattice(kCubic, U, V, 0);
    // A row comes from one view axis and the reciprocal vectors. An axis twice as long halves the
    // coordinate, hence 0.5 in the X column.
    ExpectNear(c.Make4DVect(Vec{2, 0, 0, 0}, l), Vec{0, 0.5, 0, 0}, 1e-12, "Make4DVect");
    Vec l12 = l;
    // Three extra numbers are accepted and have no effect, so the reciprocal vectors may be passed
    // as nine or twelve numbers; six are refused further down.
    l12.insert(l12.end(), {0, 0, 0});
    EXPECT_EQ(c.Make4DVect(Vec{2, 0, 0, 0}, l12), c.Make4DVect(Vec{2, 0, 0, 0}, l));
}

TEST(VelkarisSqeCalc, RefusedInputs) {
    VelkarisSqeCalc c;
    const Vec U{0, 0, 1}, V{1, 0, 0};
    struct Case {
        const char* what;
        Vec lc, u, v, axes;
        const char* message;
    };
    // Nine view numbers are an error here although the newer calculator takes them. A zero axis is
    // refused because its length is needed as a divisor.
    const Case cases[] = {
        {"9 view numbers", kCubic, U, V, Vec(9, 1.0), "viewAxes size is invalid. 16 but given 9"},
        {"5 lattice numbers", Vec{1, 1, 1, 90, 90}, U, V, IdentityAxes(), "lattice constants must be 6 numbers"},
        {"2 V numbers", kCubic, U, Vec{1, 0}, IdentityAxes(), "U and V vectors must be 3 numbers each"},
        {"zero axis", kCubic, U, V, Vec{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "zero length"},
        {"V along U", kCubic, U, Vec{0, 0, 3}, IdentityAxes(), "V vector has no part perpendicular to U"},
    };
    for (const Case& k : cases) {
        Vec M{1};
        Strs log = LogOf([&] { M = c.MakeProjectionMatrix(k.lc, k.u, k.v, Vec(), k.axes); });
        EXPECT_TRUE(M.empty()) << k.what;
        EXPECT_TRUE(Contains(log, k.message)) << k.what;
    }
    LogOf([&] {
        EXPECT_TRUE(c.Make4DVect(Vec{1, 0, 0}, Vec(9, 1.0)).empty());
        EXPECT_TRUE(c.Make4DVect(Vec{1, 0, 0, 0}, Vec(6, 1.0)).empty());
        EXPECT_TRUE(c.CalcReciproLattice(Vec{1, 2}, U, V, 0).empty());
        EXPECT_TRUE(c.QConvFromReciprocalToRealSpace(Vec{1, 2, 3}, kCubic, U, V, Vec(), Vec(9, 1)).empty());
    });
}

TEST(VelkarisSqeCalc, AgreesWithNewerCalculatorOnOrthogonalAxes) {
    // An orthorhombic crystal turned about two axes, projected on orthogonal
    // view axes: both calculators give the same view coordinates.
    const Vec lc{3.0, 4.5, 6.0, 90, 90, 90}, U{0.3, 0, 1}, V{1, 0.2, 0}, RS{1, 25, 2, -40};
    // The axes may differ in length but must be orthogonal. Make4DVect builds a row from one axis
    // alone, while coordinates on oblique axes also depend on the other axes.
    const Vec axes{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1};
    VelkarisSqeCalc old;
    VelkarisSqeCalc2 cur;
    const Vec Mo = old.MakeProjectionMatrix(lc, U, V, RS, axes);
    const Vec Mn = cur.MakeProjectionMatrix(lc, U, V, RS, axes);
    ASSERT_EQ(Mo.size(), 16u);
    ASSERT_EQ(Mn.size(), 16u);
    const Double q[3] = {0.7, -1.2, 2.1};  // Qx, Qy, Qz
    for (int r = 0; r < 3; ++r) {
        // The older matrix takes Q as Qz, Qx, Qy, the newer one as Qx, Qy, Qz. Using one order for
        // both would compare different points.
        const Double vo = Mo[4 * r] * q[2] + Mo[4 * r + 1] * q[0] + Mo[4 * r + 2] * q[1];
        const Double vn = Mn[4 * r] * q[0] + Mn[4 * r + 1] * q[1] + Mn[4 * r + 2] * q[2];
        EXPECT_NEAR(vo, vn, 1e-12) << "row " << r;
    }
    // And the older back conversion returns the Q.
    Vec views;
    for (int r = 0; r < 3; ++r) views.push_back(Mo[4 * r] * q[2] + Mo[4 * r + 1] * q[0] + Mo[4 * r + 2] * q[1]);
    ExpectNear(old.QConvFromReciprocalToRealSpace(views, lc, U, V, RS, axes), Vec{q[0], q[1], q[2]}, 1e-12, "back");
}

TEST(VelkarisSqeCalc, ProjectionBeamFirst) {
    VelkarisUnitConverter uc;
    std::unique_ptr<ElementContainerMatrix> m(CubicMatrix({DirectPixel(Vec{0, 2}, 90, 0)}, 10.0));
    // The newer class would have to consider this header when choosing a geometry; here the final
    // energy still follows from Ei = 10 and the bin centre 1, giving 9.
    m->PutPointer(0)->PutPointer(0)->AddToHeader("Ef", 3.0);  // no geometry test in the older class
    VelkarisSqeCalc c;
    c.SetTarget(m.get());
    Vec M;
    Strs log = LogOf([&] { M = c.Projection(Vec{0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}); });
    EXPECT_TRUE(log.empty());
    ExpectNear(M, IdentityAxes(), 1e-12, "M");
    const Double ki = std::sqrt(uc.EtoK2(10.0)), kf = std::sqrt(uc.EtoK2(9.0));
    ElementContainer* p = (*m)(0, 0);
    EXPECT_NEAR(p->Put("Vx")[0], ki, 1e-12) << "along c*, the beam";
    EXPECT_NEAR(p->Put("Vy")[0], -kf, 1e-12);
    EXPECT_NEAR(p->Put("Vz")[0], 0.0, 1e-12);
    EXPECT_EQ(c._LastConv3DMatrixElements.size(), 9u);

    c.SetInstGeometry("Inverted");
    // Inverted geometry reads these angles, in radians, in place of the pixel angles in degrees
    // used above. They must be in the header before Projection runs.
    m->PutPointer(0)->PutPointer(0)->AddToHeader("PolarAngle", M_PI / 2);
    m->PutPointer(0)->PutPointer(0)->AddToHeader("AzimAngle", 0.0);
    LogOf([&] { c.Projection(IdentityAxes()); });
    EXPECT_NEAR(p->Put("Vx")[0], -std::sqrt(uc.EtoK2(3.0)), 1e-12) << "inverted by the setting";

    // Projection_QxQyQz takes the beam component from "Qz".
    ElementContainer q;
    q.Add("Qx", Vec{1});
    q.Add("Qy", Vec{2});
    q.Add("Qz", Vec{3});
    q.Add("hw", Vec{4});
    q.Add("Intensity", Vec{1});
    std::unique_ptr<ElementContainerMatrix> mq(CubicMatrix({q}, 10.0));
    c.SetTarget(mq.get());
    LogOf([&] { c.Projection_QxQyQz(IdentityAxes()); });
    // The identity axes undo the beam-first order of the column, so the values return under the
    // names they came with.
    EXPECT_NEAR((*mq)(0, 0)->Put("Vx")[0], 1, 1e-12);
    EXPECT_NEAR((*mq)(0, 0)->Put("Vy")[0], 2, 1e-12);
    EXPECT_NEAR((*mq)(0, 0)->Put("Vz")[0], 3, 1e-12);

    std::unique_ptr<ElementContainerMatrix> bad(CubicMatrix({DirectPixel(Vec{0, 2}, 90, 0)}, 10.0));
    // U with two numbers can't orient the crystal. The failure is found while the matrix is built,
    // before a spectrum is changed.
    bad->PutHeaderPointer()->OverWrite("SampleUvec", Vec{0, 0});
    c.SetTarget(bad.get());
    log = LogOf([&] { EXPECT_TRUE(c.Projection(IdentityAxes()).empty()); });
    EXPECT_TRUE(Contains(log, "ERROR : VelkarisSqeCalc >> Projection >>> Projection failed."));
    EXPECT_EQ((*bad)(0, 0)->CheckKey("Vx"), 0u);
}

TEST(VelkarisSqeCalc, SelfTest) {
    VelkarisSqeCalc c;
    Py lc("[4.8, 8.4, 2.91, 90, 90, 90]"), u("[0, 1, 0]"), v("[0, 0, 1]");
    c.SetLatticeConstants(lc);
    c.SetUVvector(u, v);
    const Strs out = Lines(Captured([&] { c.Test(); }));
    int ok = 0;
    for (const std::string& l : out)
        for (const char* t : {" X is OK /  ", " Y is OK /  ", " Z is OK /  "})
            if (l.find(t) != std::string::npos) ++ok;
    EXPECT_EQ(ok, 9);
    // No target was set before Test, so its own data must not remain behind as one.
    EXPECT_EQ(c.Put(), nullptr);
}
