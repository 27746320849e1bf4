// Cuts, point access, dumps and the virtual matrix.
#include "reduction/d4matrix/tests/BlockMatrixTestSupport.hh"

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"

#include <algorithm>
#include <cmath>
#include <sstream>

using d4mat_test::Captured;
using d4mat_test::Cell;
using d4mat_test::D4MatTest;

namespace {

typedef std::vector<Double> Vec;
typedef std::vector<std::string> Names;

}  // namespace

// Gives each cut test the same small matrix: bins of 0.25 centred on 0 to 1 on axes 0 and 1, three
// bins of 0.25 from 0 on axis 2, and bins of 0.5 centred on -1 to 1 on axis 3. That makes 5 x 5 x
// 3 x 5 = 375 cells. SetUp fills two of them and writes a third with count 0; expected numbers
// below rest on these values.
class D4SliceTest : public D4MatTest {
protected:
    void SetUp() override {
        D4MatTest::SetUp();
        MakeSmall(m);
        // Two cells of one slice bin (X width 0.5 holds the centres 0.25 and 0.5).
        Captured([&] {
            // The last three arguments are summed intensity, summed squared error and count. The
            // cell at 0.25 therefore reads 4 / 2 = 2 with error sqrt(4) / 2 = 1, and the one at
            // 0.5 reads 2 with error sqrt(5).
            m.ReplaceInten(0.25, 0, 0, 0, 4, 4, 2);
            m.ReplaceInten(0.5, 0, 0, 0, 2, 5, 1);
            m.ReplaceInten(1.0, 1.0, 0.5, 0.5, 9, 0, 0);  // count 0: adds nothing
        });
    }
    VelkarisD4Matrix m;
};

TEST_F(D4SliceTest, TwoDimensionalCutNormalisesSums) {
    // Axis 0 is rebinned to 0.5; axis 1 is given no width and keeps the 0.25 of the matrix. The
    // two T axes are summed over.
    Captured([&] { m.SliceMat({0, 1, 0.5}, {0, 1}, {-1, 1}, {-1, 1}, {"X", "Y", "T", "T"}, {}); });
    ASSERT_TRUE(m.isStatusOK());
    // The first argument picks the result: 0 intensity, 1 error, 2 the X edges, 3 the Y edges. For
    // 0 and 1 the second argument is the X bin, and the vector runs along Y.
    Vec xb = m.PutSliceResults(2, 0), yb = m.PutSliceResults(3, 0);
    EXPECT_EQ(xb, (Vec{-0.25, 0.25, 0.75, 1.25}));
    ASSERT_EQ(yb.size(), 6u);
    EXPECT_DOUBLE_EQ(yb[0], -0.125);
    Vec I = m.PutSliceResults(0, 1), E = m.PutSliceResults(1, 1);
    ASSERT_EQ(I.size(), 5u);
    // Sums are divided once, after both cells are added: (4 + 2) / (2 + 1) = 2 and sqrt(4 + 5) /
    // (2 + 1) = 1. Averaging the two normalised cells would give another error.
    EXPECT_DOUBLE_EQ(I[0], 2.0);
    EXPECT_DOUBLE_EQ(E[0], 1.0);
    // A bin that got no count carries the mask value as intensity and 0 as error, so a reader has
    // to test the intensity and not the error.
    EXPECT_EQ(I[1], VELKARISMASKVALUE64);
    EXPECT_EQ(E[1], 0.0);
    EXPECT_EQ(m.PutSliceResults(0, 2)[4], VELKARISMASKVALUE64) << "a cell with count 0 adds nothing";
    // Index and type checks.
    std::string out = Captured([&] { EXPECT_EQ(m.PutSliceResults(0, 3), Vec{-1.0}); });
    EXPECT_NE(out.find("Arguments is too large < 3"), std::string::npos);
    Captured([&] { EXPECT_EQ(m.PutSliceResults(2, 4), Vec{-1.0}); });
    // For the edges the index may go up to 3, one more than for intensities, and the whole edge
    // vector comes back whatever index is given.
    EXPECT_EQ(m.PutSliceResults(2, 3), xb);
    EXPECT_NE(Captured([&] { m.PutSliceResults(4, 0); }).find("type is invalid."), std::string::npos);

    // One container for each X bin: XRANGE in its header holds the two edges of that bin, and its
    // X column holds the six Y edges.
    ElementContainerArray eca = m.PutSlicedECA();
    ASSERT_EQ(eca.PutSize(), 3u);
    ElementContainer ec = eca.Put(1);
    EXPECT_EQ(ec.PutHeaderPointer()->PutDoubleVector("XRANGE"), (Vec{0.25, 0.75}));
    EXPECT_EQ(ec.PutY()[0], 2.0);
    EXPECT_EQ(ec.PutX().size(), 6u);
}

TEST_F(D4SliceTest, OneDimensionalCutAndClamping) {
    Captured([&] { m.SliceMat1d({-100, 100}, {-5, 5}, {-5, 5}, {-5, 5}, {"X", "T", "T", "T"}, {}); });
    ASSERT_TRUE(m.isStatusOK());
    // A 1-D cut is stored like a 2-D cut with a single X bin of no width, so the axis that was
    // asked for is read as type 3 and its intensities at index 0.
    EXPECT_EQ(m.PutSliceResults(2, 0), (Vec{0.0, 0.0}));
    Vec xb = m.PutSliceResults(3, 0);
    ASSERT_EQ(xb.size(), 6u);  // clamped to the matrix: five bins of 0.25
    Vec I = m.PutSliceResults(0, 0);
    EXPECT_DOUBLE_EQ(I[1], 2.0);  // centre 0.25 alone: 4 / 2
    EXPECT_DOUBLE_EQ(I[2], 2.0);  // centre 0.5 alone: 2 / 1
    EXPECT_EQ(I[0], VELKARISMASKVALUE64);
    // An integrated axis of no extent lets nothing through.
    Captured([&] { m.SliceMat1d({0, 1}, {0.3, 0.3}, {-5, 5}, {-5, 5}, {"X", "T", "T", "T"}, {}); });
    ASSERT_TRUE(m.isStatusOK());
    for (Double v : m.PutSliceResults(0, 0)) EXPECT_EQ(v, VELKARISMASKVALUE64);
}

TEST_F(D4SliceTest, FoldingKeepsCentresBeyondTwiceTheValue) {
    // A third filled cell, off both axes, which gives the fold and the swap below something that
    // can be told apart by its intensity of 5.
    Captured([&] { m.ReplaceInten(0.75, 0.5, 0, 0, 5, 1, 1); });
    // F = 0.25 on axis 0: 0.25 stays, 0.5 folds to 0, 0.75 (beyond 2F) keeps 0.75.
    Captured([&] { m.SliceMat1d({-1, 2}, {-5, 5}, {-5, 5}, {-5, 5}, {"X", "T", "T", "T"}, {0.25, -1, -1, -1}); });
    ASSERT_TRUE(m.isStatusOK());
    Vec I = m.PutSliceResults(0, 0);
    ASSERT_EQ(I.size(), 5u);
    EXPECT_DOUBLE_EQ(I[0], 2.0);  // from 0.5
    EXPECT_DOUBLE_EQ(I[1], 2.0);  // 0.25
    EXPECT_DOUBLE_EQ(I[3], 5.0);  // 0.75 kept
    // Diagonal swap of axes 0 and 1: the centre (0.75, 0.5) goes to (0.5, 0.75).
    Captured([&] {
        // Three more numbers after the four foldings ask for the diagonal swap; the last two name
        // the pair of axes, here 0 and 1.
        m.SliceMat({-1, 2}, {-1, 2}, {-5, 5}, {-5, 5}, {"X", "Y", "T", "T"}, {-1, -1, -1, -1, 1, 0, 1});
    });
    ASSERT_TRUE(m.isStatusOK());
    EXPECT_DOUBLE_EQ(m.PutSliceResults(0, 2)[3], 5.0);
    // The bin at the old place has to be empty: the swap moves the count and does not copy it.
    EXPECT_EQ(m.PutSliceResults(0, 3)[2], VELKARISMASKVALUE64);
}

// A refused cut sets the status to not OK and leaves the result of the last good cut readable.
// Callers therefore have to ask isStatusOK before they trust PutSliceResults to belong to their
// own call.
TEST_F(D4SliceTest, CutsRefuseWhatTheyCannotMake) {
    struct Case {
        Vec a1;
        Names types;
        Vec fold;
        const char* name;
    } cases[] = {{{0, 1}, {"X", "T", "T", "T"}, {}, "no Y role in a 2-D cut"},
                 {{0, 1}, {"X", "Y", "Q", "T"}, {}, "unknown type leaves a role free"},
                 {{0, 1}, {"X", "Y", "T", "T"}, {1, 2, 3}, "three foldings"},
                 {{0, 1}, {"X", "Y", "T", "T"}, {-1, -1, -1, -1, 1, 0, 5}, "diagonal axis 5"},
                 {{0, 1, 0}, {"X", "Y", "T", "T"}, {}, "zero width"},
                 {{0, 1, NAN}, {"X", "Y", "T", "T"}, {}, "width not a number"},
                 {{0, 1, 1e-12}, {"X", "Y", "T", "T"}, {}, "too many bins"},
                 {{0}, {"X", "Y", "T", "T"}, {}, "one number"}};
    for (const Case& c : cases) {
        // A good cut goes first in each round. It resets the status, so the failure seen
        // afterwards belongs to the case at hand, and it stores a result with five X bins, or six
        // edges, whose survival can be checked.
        Captured([&] { m.SliceMat({0, 1}, {0, 1}, {0, 1}, {-1, 1}, {"X", "Y", "T", "T"}, {}); });
        ASSERT_TRUE(m.isStatusOK());
        Captured([&] { m.SliceMat(c.a1, {0, 1}, {0, 1}, {-1, 1}, c.types, c.fold); });
        EXPECT_FALSE(m.isStatusOK()) << c.name;
        EXPECT_EQ(m.PutSliceResults(2, 0).size(), 6u) << c.name << ": the stored cut stays";
    }
    // A matrix without an allocation has no grid to cut, so both the plain and the virtual cut
    // have to report failure on it.
    VelkarisD4Matrix empty;
    Captured([&] { empty.SliceMat({0, 1}, {0, 1}, {0, 1}, {-1, 1}, {"X", "Y", "T", "T"}, {}); });
    EXPECT_FALSE(empty.isStatusOK());
    Captured([&] {
        EXPECT_EQ(m.SliceMat3D(NULL, {0, 1}, {0, 1}, {0, 1}, {-1, 1}, {"X", "Y", "Z", "T"}, {}, {"a", "b", "c"}), -1);
    });
    empty.SliceVirtualMat({0, 1}, {0, 1}, {0, 1}, {-1, 1}, {"X", "Y", "T", "T"}, {});
    EXPECT_FALSE(empty.isStatusOK());
}

TEST_F(D4SliceTest, ThreeDimensionalCutIntoContainers) {
    ElementContainerMatrix ecm;
    Captured([&] {
        // X makes the arrays, Y the containers and Z the points inside them. With the types in
        // this order axis 3 plays Z and axis 2 is summed over; the three keys name the columns for
        // X, Y and Z.
        ASSERT_EQ(m.SliceMat3D(&ecm, {0, 1, 0.5}, {0, 1}, {-1, 1}, {-1, 1}, {"X", "Y", "T", "Z"}, {}, {"H", "K", "E"}), 0);
    });
    ASSERT_EQ(ecm.PutSize(), 3u);
    ElementContainerArray* eca = ecm.PutPointer(1);
    EXPECT_EQ(eca->PutHeaderPointer()->PutDoubleVector("XRANGE"), (Vec{0.25, 0.75}));
    ASSERT_EQ(eca->PutSize(), 5u);
    ElementContainer* ec = eca->PutPointer(0);
    Vec I = ec->PutY(), E = ec->PutE(), Ev = ec->Put("E"), H = ec->Put("H");
    // The column "E" holds the axis 3 centres, because that key was given for Z; the errors are
    // read with PutE. Column "H" repeats the centre of the X bin, 0.5 for the edges 0.25 and 0.75.
    ASSERT_EQ(I.size(), 5u);  // axis 3: bins of 0.5 centred -1 .. 1
    EXPECT_DOUBLE_EQ(Ev[2], 0.0);
    EXPECT_DOUBLE_EQ(I[2], 2.0);
    EXPECT_DOUBLE_EQ(E[2], 1.0);
    // An empty bin is written as intensity 0 with error -1 here, not with the mask value a 2-D cut
    // uses, so code reading these containers has to test the sign of the error.
    EXPECT_EQ(I[0], 0.0);
    EXPECT_EQ(E[0], -1.0);
    EXPECT_DOUBLE_EQ(H[0], 0.5);
    EXPECT_EQ(ecm.PutHeaderPointer()->CheckKey("SLICE3DKEYS"), 1u);
    std::string out = Captured([&] {
        // Each of the three plotted axes needs a key; one key alone is refused with -1.
        EXPECT_EQ(m.SliceMat3D(&ecm, {0, 1}, {0, 1}, {-1, 1}, {-1, 1}, {"X", "Y", "T", "Z"}, {}, {"H"}), -1);
    });
    EXPECT_NE(out.find("Slice > key_axes is invalid."), std::string::npos);
}

TEST_F(D4SliceTest, PointAccess) {
    // The stored sums are normalised on the way out: 4 / 2 and sqrt(4) / 2.
    std::vector<Double> p = m.PickUpInten(0.25, 0, 0, 0);
    EXPECT_EQ(p, (Vec{2.0, 1.0}));
    EXPECT_EQ(m.PickUpInten(1.0, 1.0, 0.5, 0.5), (Vec{0.0, 0.0})) << "count 0";
    // A cell without counts and a point outside the grid give the same pair of zeros, so the
    // answer alone does not tell them apart. Without any allocation the vector is empty, and its
    // size has to be checked before an element is read.
    EXPECT_EQ(m.PickUpInten(9, 0, 0, 0), (Vec{0.0, 0.0})) << "outside";
    EXPECT_NE(Captured([&] { m.ReplaceInten(9, 0, 0, 0, 1, 1, 1); }).find("This argument is out of range "),
              std::string::npos);
    VelkarisD4Matrix none;
    Captured([&] { EXPECT_TRUE(none.PickUpInten(0, 0, 0, 0).empty()); });
}

TEST_F(D4SliceTest, DumpsToFilesAndVectors) {
    const Vec r{-5, 5};
    // The limits of -5 and 5 reach past the grid on each axis and are cut back to it, so the dump
    // takes in the whole matrix.
    Captured([&] { ASSERT_EQ(m.DumpD4MatToFile(r, r, r, r, {"X", "Y", "Z", "T"}, {}, Path("d.bin"), false, true), 0); });
    std::string bin = ReadFile(Path("d.bin"));
    // Each cell gives one record of six floats, empty ones included: 375 x 24 = 9000 bytes.
    ASSERT_EQ(bin.size(), 375u * 24);
    // Walk order: axis 3 slowest, axis 2 fastest; first record is cell (0,0,0,0).
    const float* f = reinterpret_cast<const float*>(bin.data());
    EXPECT_FLOAT_EQ(f[0], 0.0f);
    EXPECT_FLOAT_EQ(f[3], -1.0f);
    EXPECT_EQ(f[4], 1.0e30f) << "an empty cell dumps its stored intensity";
    Captured([&] { ASSERT_EQ(m.DumpD4MatToFile(r, r, r, r, {"X", "Y", "Z", "T"}, {}, Path("d.txt"), true, false), 0); });
    std::istringstream txt(ReadFile(Path("d.txt")));
    std::string line;
    for (const char* h : {"# XRANGE=", "# YRANGE=", "# ZRANGE=", "# TRANGE="}) {
        std::getline(txt, line);
        EXPECT_EQ(line.rfind(h, 0), 0u) << h;
    }
    // A dump to a file writes the stored sum 4 and sqrt(4) = 2, not divided by the count.
    // PickUpInten gives 2 and 1 for the same cell.
    EXPECT_NE(ReadFile(Path("d.txt")).find("0.250000, 0.000000, 0.000000, 0.000000, 4, 2\n"), std::string::npos);
    // The return value separates the causes: -3 when the file cannot be opened, -1 when the
    // arguments are wrong, here because no axis has the role Z.
    Captured([&] {
        EXPECT_EQ(m.DumpD4MatToFile(r, r, r, r, {"X", "Y", "Z", "T"}, {}, Path("no/such/d.txt"), true, false), -3);
        EXPECT_EQ(m.DumpD4MatToFile(r, r, r, r, {"X", "Y", "T", "T"}, {}, Path("e.txt"), true, false), -1);
    });

    Vec a1, a2, a3, hw, I, E;
    Captured([&] {
        // Axis 0 is asked for in bins of 0.5, twice the width of the matrix, so two cells fall
        // into one output bin. Unlike a slice, this call does not add them.
        ASSERT_EQ(m.DumpD4MatIntoVect({0, 1, 0.5}, r, r, r, {"X", "Y", "Z", "T"}, {}, true, &a1, &a2, &a3, &hw, &I, &E), 0);
    });
    EXPECT_EQ(a1, (Vec{0.0, 0.5, 1.0}));
    ASSERT_EQ(I.size(), 3u * 5 * 3 * 5);
    // Bin (x=1, y=0, z=0, t=2): the cell visited last (centre 0.5: 2 / 1) stays.
    const size_t at = 2 + 5 * (0 + 3 * (0 + 5 * 1));
    EXPECT_DOUBLE_EQ(I[at], 2.0);
    // Both cells normalise to 2, so the intensity cannot show which one stayed. The error can: it
    // would be 1 for the cell at 0.25 and is sqrt(5) for the one at 0.5. The float literal matches
    // the single precision of the stored value.
    EXPECT_DOUBLE_EQ(E[at], std::sqrt(5.0f));
}

TEST_F(D4SliceTest, TextTableOfThreeDimensionalCut) {
    const Vec r{-5, 5};
    // What an empty bin looks like in the text depends on the mask argument: an empty string
    // writes 0, "MASK" writes 1e+100 and a number is written as given. With ignore set the line is
    // left out altogether.
    struct Case {
        bool ignore;
        const char* mask;
        const char* emptyLine;
    } cases[] = {{false, "", "0.000000, 0.000000, -1.000000, 0, 0\n"},
                 {false, "MASK", "0.000000, 0.000000, -1.000000, 1e+100, 0\n"},
                 {false, "-1", "0.000000, 0.000000, -1.000000, -1, 0\n"},
                 {true, "", nullptr}};
    for (const Case& c : cases) {
        Captured([&] {
            ASSERT_EQ(m.OutputText3D(r, r, {0, 0.25}, r, {"X", "Y", "T", "Z"}, {}, Path("t.txt"), c.ignore, c.mask), 0);
        });
        const std::string t = ReadFile(Path("t.txt"));
        EXPECT_EQ(t.rfind("# XRANGE=0.000000, 1.000000, 0.250000, 5.000000\n", 0), 0u) << c.mask;
        // The table holds normalised values, 2 and 1 for the cell at 0.25, where the dump of the
        // same cell shows 4 and 2.
        EXPECT_NE(t.find("0.250000, 0.000000, 0.000000, 2, 1\n"), std::string::npos) << c.mask;
        // The two filled cells lie at 0 on axis 3, so a line at -1 can come only from an empty
        // bin. That makes its absence a test of the ignore flag.
        if (c.emptyLine) EXPECT_NE(t.find(c.emptyLine), std::string::npos) << c.mask;
        else EXPECT_EQ(t.find(", -1.000000, "), std::string::npos);
    }
    Captured([&] { EXPECT_EQ(m.OutputText3D(r, r, r, r, {"X", "Y", "T", "Z"}, {}, Path("no/t.txt")), -3); });
}

// ---- virtual matrix -----------------------------------------------------------------

namespace {

// Three pixels with polar and azimuthal angles in radians, plus a masked pixel and a masked array.
// The masked ones carry no angles and must not add to the counts expected below.
ElementContainerMatrix PixelSet() {
    ElementContainerMatrix ecm;
    ElementContainerArray a, masked;
    const Double ang[3][2] = {{0.5, 0.0}, {0.7, 1.0}, {1.0, -2.0}};
    for (auto& p : ang) {
        ElementContainer ec;
        ec.PutHeaderPointer()->Add("PolarAngle", p[0]);
        ec.PutHeaderPointer()->Add("AzimAngle", p[1]);
        a.Add(ec);
    }
    ElementContainer mp;
    mp.PutHeaderPointer()->Add("MASKED", static_cast<Int4>(1));
    a.Add(mp);
    masked.AddToHeader("MASKED", static_cast<Int4>(1));
    masked.Add(ElementContainer());
    ecm.Add(a);
    ecm.Add(masked);
    return ecm;
}

// A cubic cell of side 4, two orienting vectors and a 4 x 4 unit matrix in row order, so the view
// axes are the three crystal axes and the energy with no mixing. This lets PlanTruth work without
// a projection step.
const Vec kLattice{4, 4, 4, 90, 90, 90}, kU{0, 0, 1}, kV{1, 0, 0};
const Vec kAxes{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Ei 50, steps centred -20 .. 60 by 10: the steps 60 lie above Ei.
const Vec kHw{50, 10, -20, 60};

}  // namespace

TEST_F(D4MatTest, VirtualMatrixCountsEveryPointOfThePlan) {
    VelkarisD4Matrix m;
    ElementContainerMatrix ecm = PixelSet();
    // The angles have to be read from the containers before a range is estimated or a matrix
    // allocated, since both calls take the pixels from what this one stored.
    m._CalcVirtualAngleInfo(&ecm);
    const Vec phi{0, 15, 30};
    Vec ext;
    Captured([&] { ext = m.EstimateRangeOfVirtualMat(kLattice, kU, kV, {}, kAxes, kHw, phi); });
    ASSERT_EQ(ext.size(), 8u);
    EXPECT_NEAR(ext[6], -20.0, 1e-9);
    EXPECT_NEAR(ext[7], 50.0, 1e-9) << "the step above Ei has no wave number";
    Captured([&] {
        // A margin of 1 around the estimated extent keeps each point of the plan inside the grid,
        // so the total below can be exact. The energy limits -25 and 65 are edges of the bins
        // centred on -20 to 60.
        m.AllocateVirtualMat(kLattice, kU, kV, {}, kAxes, kHw, phi, {ext[0] - 1, ext[1] + 1, 0.5},
                             {ext[2] - 1, ext[3] + 1, 0.5}, {ext[4] - 1, ext[5] + 1, 0.5}, {-25, 65, 10},
                             {"a", "b", "c", "d"}, {"", "", "", ""});
    });
    ASSERT_TRUE(m.isStatusOK());
    ASSERT_TRUE(m.isVirtualMode());
    // Three pixels, eight steps up to Ei, three angles.
    Captured([&] { m.SliceVirtualMat({-100, 100}, {-100, 100}, {-100, 100}, {-100, 100}, {"X", "T", "T", "Y"}, {}); });
    ASSERT_TRUE(m.isStatusOK());
    double total = 0;
    size_t reached = 0;
    for (UInt4 x = 0; x < m.PutSliceResults(2, 0).size() - 1; ++x)
        for (Double v : m.PutSliceResults(1, x))
            if (v > 0) {
                // A bin hit n times has intensity n / n = 1 and error sqrt(n) / n, so 1 / E^2
                // gives n back: four hits give 0.5 and 1 / 0.25 = 4.
                total += 1.0 / (v * v);
                ++reached;
            }
    // 72 points: counting the step at 60 would give 81, and the masked pixel or array would raise
    // the number too.
    EXPECT_NEAR(total, 3 * 8 * 3, 1e-3);
    EXPECT_GT(reached, 0u);
    for (UInt4 x = 0; x < m.PutSliceResults(2, 0).size() - 1; ++x)
        for (Double v : m.PutSliceResults(0, x)) EXPECT_TRUE(v == 1.0 || v == VELKARISMASKVALUE64);
}

TEST_F(D4MatTest, VirtualMatrixEdgeCasesAndRefusals) {
    VelkarisD4Matrix m;
    Vec ext;
    // Without pixel angles no point is projected and the extents keep their starting values, with
    // each minimum above its maximum. A caller has to notice this before using them as ranges.
    Captured([&] { ext = m.EstimateRangeOfVirtualMat(kLattice, kU, kV, {}, kAxes, kHw, {0}); });
    EXPECT_EQ(ext, (Vec{1e32, -1e32, 1e32, -1e32, 1e32, -1e32, 1e32, -1e32}));
    ElementContainerMatrix ecm = PixelSet();
    m._CalcVirtualAngleInfo(&ecm);
    // No rotation angle means no point to count, but the grid itself is valid, so the matrix is
    // allocated and switched to virtual mode with nothing in it.
    Captured([&] {
        m.AllocateVirtualMat(kLattice, kU, kV, {}, kAxes, kHw, {}, {-5, 5, 1}, {-5, 5, 1}, {-5, 5, 1}, {-25, 65, 10},
                             {"a", "b", "c", "d"}, {"", "", "", ""});
    });
    EXPECT_TRUE(m.isStatusOK());
    EXPECT_TRUE(m.isVirtualMode());
    UInt8 idx = 0;
    EXPECT_EQ(m._CalcIndexVirtual(0, 0, 0, &idx), 0);
    // Limits of -5 and 5 with width 1 make 11 bins an axis, and 0 sits in bin 5: 5 x 121 + 5 x 11
    // + 5 = 665. A point outside the grid is answered with -1.
    EXPECT_EQ(idx, 5u * 11 * 11 + 5u * 11 + 5u);
    EXPECT_EQ(m._CalcIndexVirtual(0, 0, 99, &idx), -1);
    // A failed call drops the old counts and the virtual mode.
    std::string out = Captured([&] {
        // The energy list lacks its last value. The matrix was valid just before, which is what
        // makes the loss of status and virtual mode visible.
        m.AllocateVirtualMat(kLattice, kU, kV, {}, kAxes, {50, 10, -20}, {0}, {-5, 5, 1}, {-5, 5, 1}, {-5, 5, 1},
                             {-25, 65, 10}, {"a", "b", "c", "d"}, {"", "", "", ""});
    });
    EXPECT_FALSE(m.isStatusOK());
    EXPECT_FALSE(m.isVirtualMode());
    Captured([&] { m.SliceVirtualMat({-5, 5}, {-5, 5}, {-5, 5}, {-25, 65}, {"X", "Y", "T", "T"}, {}); });
    EXPECT_FALSE(m.isStatusOK());
    Captured([&] {
        m.AllocateVirtualMat(kLattice, kU, kV, {}, {1, 0, 0}, kHw, {0}, {-5, 5, 1}, {-5, 5, 1}, {-5, 5, 1}, {-25, 65, 10},
                             {"a", "b", "c", "d"}, {"", "", "", ""});
    });
    EXPECT_FALSE(m.isStatusOK()) << "no projection matrix";
}

TEST_F(D4MatTest, RangesOfWholeWidthsGiveThatManyBins) {
    // Axis 0 in bins of 0.1 centred on the tenths; one count at -1, 0, 1 and 3.
    VelkarisD4Matrix w;
    // Neither 0.1 nor limits such as 0.95 are exact in binary, so a quotient that should be whole
    // can land just beside the integer. This grid lets the cuts below show whether that adds or
    // loses a bin.
    Captured([&] {
        w.AllocateNewMat({-4, 4, 0.1}, {0, 1, 0.25}, {0, 0.5, 0.25}, {-1, 1, 0.5}, {"H", "K", "L", "E"},
                         {"rlu", "rlu", "rlu", "meV"}, dir, "tenths");
        for (Double x : {-1.0, 0.0, 1.0, 3.0}) w.ReplaceInten(x, 0, 0, 0, 5, 1, 1);
    });
    ASSERT_TRUE(w.isStatusOK());
    // In these cases bin centres fall on multiples of the width, and the cut takes the bins its
    // limits reach. From 0.12 to 0.38 in steps of 0.1 that is the centres 0.1 to 0.4, so the first
    // edge is 0.05. A limit lying on an edge does not open a further bin: -1.05 to -0.95 is the
    // one bin around -1.
    struct Case {
        Vec x;
        size_t bins;
        Double firstEdge;
        Double inFirst;  // intensity of the first bin
    } cases[] = {
        {{-1.05, -0.95, 0.1}, 1, -1.05, 5.0},
        {{0.95, 1.05, 0.1}, 1, 0.95, 5.0},
        {{2.95, 3.05, 0.1}, 1, 2.95, 5.0},
        {{-0.05, 0.05, 0.1}, 1, -0.05, 5.0},
        {{-0.25, 0.25, 0.1}, 5, -0.25, VELKARISMASKVALUE64},
        {{0.0, 0.3, 0.1}, 4, -0.05, 5.0},          // limits on centres: half a bin beyond each
        {{0.12, 0.38, 0.1}, 4, 0.05, VELKARISMASKVALUE64},
        {{0.7, 1.3, 0.2}, 3, 0.7, VELKARISMASKVALUE64},
        {{-1.3, -0.7, 0.2}, 3, -1.3, VELKARISMASKVALUE64},
    };
    for (const Case& c : cases) {
        std::ostringstream name;
        name << "[" << c.x[0] << ", " << c.x[1] << "] width " << c.x[2];
        // Only the first Y bin, centred on 0, is looked at below; the counts were written at 0 on
        // axis 1, so inFirst is 5 where the first X bin holds one of the four points.
        Captured([&] { w.SliceMat(c.x, {0, 0.25}, {-1, 1}, {-1, 1}, {"X", "Y", "T", "T"}, {}); });
        ASSERT_TRUE(w.isStatusOK()) << name.str();
        const Vec xb = w.PutSliceResults(2, 0);
        ASSERT_EQ(xb.size(), c.bins + 1) << name.str();
        EXPECT_NEAR(xb.front(), c.firstEdge, 1e-9) << name.str();
        // The far edge is checked along with the near one, so a width that was quietly adjusted to
        // fit the limits would be found.
        EXPECT_NEAR(xb.back(), c.firstEdge + c.bins * c.x[2], 1e-9) << name.str();
        const Vec I = w.PutSliceResults(0, 0);
        ASSERT_FALSE(I.empty()) << name.str();
        EXPECT_DOUBLE_EQ(I[0], c.inFirst) << name.str();
    }
}

namespace {

// Where one point of the plan lands, worked out here from the scattering
// geometry: for the cubic lattice of side 4 with U along the beam and V along
// x, the view coordinates are Q in units of 2 pi / 4, turned about y.
struct PlanTruth {
    // Chooses which side is fixed. In direct geometry the incident energy is kHw[0] and the final
    // one follows from the transfer; otherwise ef is the fixed final energy and baseY a rotation
    // in degrees that is added to each phi.
    bool direct;
    Double ef;
    Double baseY;
    Vec Project(Double theta, Double azim, Double hw, Double phiDeg) const {
        VelkarisUnitConverter uc;
        Double ki, kf;
        if (direct) {
            ki = std::sqrt(uc.EtoK2(kHw[0]));
            // For a transfer of 60 at 50 incident this is the root of a negative number, a NaN. In
            // the inverted case with ef 30 the incident energy runs from 10 to 90, so each step
            // has a wave number.
            kf = std::sqrt(uc.EtoK2(kHw[0] - hw));
        } else {
            ki = std::sqrt(uc.EtoK2(ef + hw));
            kf = std::sqrt(uc.EtoK2(ef));
        }
        // Momentum transfer is incident minus final wave vector. The beam lies along the third
        // component, so ki appears there alone.
        const Double q[3] = {-kf * std::sin(theta) * std::cos(azim), -kf * std::sin(theta) * std::sin(azim),
                             ki - kf * std::cos(theta)};
        // Energy moves through the matrix too, so a point without a wave number has no coordinate at all.
        if (std::isnan(q[0] + q[1] + q[2])) return Vec(4, std::nan(""));
        // Base rotation and phi turn about the same axis, so their angles simply add. The factor s
        // turns Q into lattice units: a Q of 2 pi / 4 becomes 1.
        const Double a = (baseY + phiDeg) * M_PI / 180.0, s = 4.0 / (2.0 * M_PI);
        return {s * (std::cos(a) * q[0] - std::sin(a) * q[2]), s * q[1], s * (std::sin(a) * q[0] + std::cos(a) * q[2]),
                hw};
    }
};

}  // namespace

// Counts per (axis, energy) cell of the virtual matrix against the points of
// the plan projected by hand, for both geometries, with and without a base
// rotation about y; the estimated extents are the extremes of those points.
TEST_F(D4MatTest, VirtualMatrixCellsMatchThePlanWorkedOutByHand) {
    // These angles repeat those in PixelSet and have to be changed together with them, or the plan
    // and the matrix describe different detectors.
    const Double pixels[3][2] = {{0.5, 0.0}, {0.7, 1.0}, {1.0, -2.0}};
    const Vec phi{0, 15, 30};
    struct Case {
        const char* name;
        Double ef;  // > 0: inverted geometry
        Vec rotate;
    } cases[] = {{"direct", 0.0, {}},
                 {"direct, base rotation 10", 0.0, {static_cast<Double>(VelkarisD4Matrix::ROTATE_AXIS_Y), 10}},
                 {"inverted", 30.0, {}},
                 {"inverted, base rotation -20", 30.0, {static_cast<Double>(VelkarisD4Matrix::ROTATE_AXIS_Y), -20}}};
    for (const Case& c : cases) {
        VelkarisD4Matrix m;
        if (c.ef > 0) {
            // Setting a final energy is what switches the matrix to inverted geometry, so it has
            // to happen before the range is estimated.
            ASSERT_TRUE(m.SetEf(c.ef));
        }
        ElementContainerMatrix ecm = PixelSet();
        m._CalcVirtualAngleInfo(&ecm);
        const PlanTruth truth{c.ef <= 0, c.ef, c.rotate.empty() ? 0.0 : c.rotate[1]};
        std::vector<Vec> points;
        // 3 angles x 3 pixels x 9 steps = 81 points. In direct geometry the nine at transfer 60
        // are NaN and are kept in the list, then skipped wherever it is used.
        for (Double p : phi)
            for (auto& px : pixels)
                for (Double hw = -20; hw <= 60; hw += 10) points.push_back(truth.Project(px[0], px[1], hw, p));
        Vec lo(4, 1e300), hi(4, -1e300);
        for (const Vec& v : points)
            for (int r = 0; r < 4; ++r)
                if (!std::isnan(v[r])) {
                    lo[r] = std::min(lo[r], v[r]);
                    hi[r] = std::max(hi[r], v[r]);
                }
        Vec ext;
        Captured([&] { ext = m.EstimateRangeOfVirtualMat(kLattice, kU, kV, c.rotate, kAxes, kHw, phi); });
        ASSERT_EQ(ext.size(), 8u) << c.name;
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(ext[2 * r], lo[r], 1e-9) << c.name << " axis " << r;
            EXPECT_NEAR(ext[2 * r + 1], hi[r], 1e-9) << c.name << " axis " << r;
        }
        // The margin of 0.3 is wider than one bin of 0.2, so the extreme points do not sit on the
        // border of the grid, where rounding could decide whether they count.
        const Vec ranges[4] = {{ext[0] - 0.3, ext[1] + 0.3, 0.2}, {ext[2] - 0.3, ext[3] + 0.3, 0.2},
                               {ext[4] - 0.3, ext[5] + 0.3, 0.2}, {-25, 65, 10}};
        Captured([&] {
            m.AllocateVirtualMat(kLattice, kU, kV, c.rotate, kAxes, kHw, phi, ranges[0], ranges[1], ranges[2],
                                 ranges[3], {"a", "b", "c", "d"}, {"", "", "", ""});
        });
        ASSERT_TRUE(m.isStatusOK()) << c.name;
        // The grid as the matrix reports it: first and last centre, width.
        Vec gridLo(4);
        std::vector<size_t> gridN(4);
        for (UInt4 r = 0; r < 4; ++r) {
            // The reported limits are centres: for energy -20, 60 and 10 the lower edge is -20 - 5
            // = -25 and the number of bins 80 / 10 + 1 = 9. lround takes up a quotient that falls
            // just short of the integer.
            const Vec g = m.PutAxRange(r);
            gridLo[r] = g[0] - g[2] / 2;
            gridN[r] = static_cast<size_t>(std::lround((g[1] - g[0]) / g[2])) + 1;
        }
        for (UInt4 a = 0; a < 3; ++a) {
            std::vector<std::vector<double> > want(gridN[a], std::vector<double>(gridN[3], 0.0));
            for (const Vec& v : points) {
                // A point must be inside on all four axes to be counted, even though the
                // comparison shows only axis a and energy: the matrix drops a point that misses
                // the grid on an axis that is later summed over.
                bool in = !std::isnan(v[0] + v[1] + v[2] + v[3]);
                size_t cell[4] = {0, 0, 0, 0};
                for (int r = 0; r < 4 && in; ++r) {
                    const Double q = (v[r] - gridLo[r]) / ranges[r][2];
                    in = q >= 0 && q < gridN[r];
                    if (in) cell[r] = static_cast<size_t>(q);
                }
                if (in) want[cell[a]][cell[3]] += 1;
            }
            Vec t[3] = {{-100, 100}, {-100, 100}, {-100, 100}};
            Names types{"T", "T", "T", "Y"};
            types[a] = "X";
            Vec axisRange = ranges[a];
            // The axis under test keeps its own range and width, so the bins of the cut coincide
            // with the cells of the grid and can be compared one to one. The other two get limits
            // wide enough to sum over their whole extent.
            Captured([&] { m.SliceVirtualMat(a == 0 ? axisRange : t[0], a == 1 ? axisRange : t[1],
                                             a == 2 ? axisRange : t[2], ranges[3], types, {}); });
            ASSERT_TRUE(m.isStatusOK()) << c.name;
            ASSERT_EQ(m.PutSliceResults(2, 0).size(), gridN[a] + 1) << c.name << " axis " << a;
            double total = 0;
            for (UInt4 x = 0; x < gridN[a]; ++x) {
                const Vec E = m.PutSliceResults(1, x);
                ASSERT_EQ(E.size(), gridN[3]) << c.name;
                for (UInt4 y = 0; y < gridN[3]; ++y) {
                    // Each cell adds its count as intensity, error and weight: E = 1/sqrt(count).
                    const double got = E[y] > 0 ? 1.0 / (E[y] * E[y]) : 0.0;
                    EXPECT_NEAR(got, want[x][y], 1e-3) << c.name << " axis " << a << " cell " << x << "," << y;
                    total += got;
                }
            }
            // Guards against a comparison of zeros with zeros, which would pass in each cell
            // without testing anything.
            EXPECT_GT(total, 20.0) << c.name;
        }
    }
}

// Both allocations check their grid alike and name themselves in the report.
TEST_F(D4MatTest, AllocationsRefuseTheSameGridFaults) {
    const Vec ok{-5, 5, 1};
    // In the report param counts from 0, so a fault in the second axis appears as param=1. The
    // first two cases spoil that axis, the other two the number of labels.
    struct Case {
        const char* name;
        Vec a2;
        Names titles, units;
        const char* report;
    } cases[] = {
        {"zero width", {0, 1, 0}, {"a", "b", "c", "d"}, {"", "", "", ""}, "Invalid range, param=1"},
        {"one value", {0}, {"a", "b", "c", "d"}, {"", "", "", ""}, "Invalid range, param=1"},
        {"three titles", ok, {"a", "b", "c"}, {"", "", "", ""}, "Invalid size of titles (must be 4)"},
        {"five units", ok, {"a", "b", "c", "d"}, {"", "", "", "", ""}, "Invalid size of units (must be 4)"},
    };
    for (const Case& c : cases) {
        VelkarisD4Matrix real, virt;
        ElementContainerMatrix ecm = PixelSet();
        // The virtual matrix gets its pixel angles first, which leaves the grid or the labels as
        // the reason for a refusal.
        virt._CalcVirtualAngleInfo(&ecm);
        const std::string outReal =
            Captured([&] { real.AllocateNewMat(ok, c.a2, ok, {-25, 65, 10}, c.titles, c.units, dir, "bad"); });
        const std::string outVirt = Captured([&] {
            virt.AllocateVirtualMat(kLattice, kU, kV, {}, kAxes, kHw, {0}, ok, c.a2, ok, {-25, 65, 10}, c.titles,
                                    c.units);
        });
        // The text after the method name is the same for both calls, and the prefix tells which
        // allocation refused. Both parts are compared, so neither call can borrow the name of the
        // other.
        EXPECT_NE(outReal.find(std::string("AllocateNewMat > ") + c.report), std::string::npos) << c.name;
        EXPECT_NE(outVirt.find(std::string("AllocateVirtualMat > ") + c.report), std::string::npos) << c.name;
        EXPECT_FALSE(real.isStatusOK()) << c.name;
        EXPECT_FALSE(virt.isStatusOK()) << c.name;
        EXPECT_FALSE(virt.isVirtualMode()) << c.name;
    }
}
