// Pixel angles of the virtual matrix from an instrument description, directly
// and through a run number.
#include "reduction/d4matrix/VelkarisD4Matrix.hh"
#include "reduction/frontend/tests/FrontEndTestSupport.hh"

#include <cmath>

using namespace velkaris_frontend_test;

namespace {

typedef std::vector<Double> Vec;

const Vec kLattice{4, 4, 4, 90, 90, 90}, kU{0, 0, 1}, kV{1, 0, 0};
const Vec kAxes{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Ei 20: steps centred -5, 0, 5, 10, 15.
const Vec kHw{20, 5, -5, 15};

// A Python list of floats, owned by the holder.
class PyList {
public:
    // PyList_SET_ITEM takes over the reference to each new float, so the list alone has to be
    // released in the destructor.
    explicit PyList(const Vec& v) : _o(PyList_New(static_cast<Py_ssize_t>(v.size()))) {
        for (size_t i = 0; i < v.size(); ++i) PyList_SET_ITEM(_o, i, PyFloat_FromDouble(v[i]));
    }
    ~PyList() { Py_XDECREF(_o); }
    // A copy would release the same list twice.
    PyList(const PyList&) = delete;
    PyList& operator=(const PyList&) = delete;
    PyObject* get() const { return _o; }

private:
    PyObject* _o;
};

// Captures cannot be nested in googletest, so code run through here must not capture output
// itself.
template <typename F>
std::string Quiet(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

// Sum of all counts of a virtual matrix, from a 1-D cut over everything.
double TotalCounts(VelkarisD4Matrix& m) {
    m.SliceVirtualMat({-1e3, 1e3}, {-1e3, 1e3}, {-1e3, 1e3}, {-1e3, 1e3}, {"X", "Y", "T", "T"}, {});
    EXPECT_TRUE(m.isStatusOK());
    double total = 0;
    // The first list holds the strip edges, one more than the strips. Testing x + 1 avoids the
    // wrap of size() - 1 on an empty result. An error of 1/sqrt(n) gives back n: for 4 counts 0.5,
    // and 1 / 0.25 = 4.
    for (UInt4 x = 0; x + 1 < m.PutSliceResults(2, 0).size(); ++x)
        for (Double e : m.PutSliceResults(1, x))
            if (e > 0) total += 1.0 / (e * e);
    return total;
}

void Allocate(VelkarisD4Matrix& m, const Vec& ext) {
    // The margin of 1 keeps points at the estimated extremes inside the grid. The last axis has
    // (17.5 + 7.5) / 5 = 5 bins, centred on the steps -5 to 15.
    m.AllocateVirtualMat(kLattice, kU, kV, {}, kAxes, kHw, {0, 20}, {ext[0] - 1, ext[1] + 1, 0.25},
                         {ext[2] - 1, ext[3] + 1, 0.25}, {ext[4] - 1, ext[5] + 1, 0.25}, {-7.5, 17.5, 5},
                         {"a", "b", "c", "d"}, {"", "", "", ""});
}

}  // namespace

TEST_F(FrontEndTest, VirtualMatrixFromDescriptionTexts) {
    VelkarisD4Matrix m;
    Vec ext;
    Quiet([&] {
        // The pixel angles must be there before the range can be estimated, and the allocation
        // needs that range.
        m._CalcVirtualAngleInfo(Wiring(), Detector());
        ext = m.EstimateRangeOfVirtualMat(kLattice, kU, kV, {}, kAxes, kHw, {0, 20});
    });
    ASSERT_EQ(ext.size(), 8u);
    EXPECT_LT(ext[0], ext[1]);
    // The list holds a minimum and a maximum per axis, so entries 6 and 7 belong to the fourth.
    EXPECT_NEAR(ext[6], -5.0, 1e-12);
    EXPECT_NEAR(ext[7], 15.0, 1e-12);
    Quiet([&] { Allocate(m, ext); });
    ASSERT_TRUE(m.isVirtualMode());
    // Twelve pixels, five steps, two rotation angles: every point counted once.
    double total = 0;
    Quiet([&] { total = TotalCounts(m); });
    EXPECT_NEAR(total, 12 * 5 * 2, 1e-3);
}

TEST_F(FrontEndTest, VirtualMatrixThroughARunNumber) {
    VelkarisD4Matrix m;
    PyList hw(Vec{20, 5, -5, 15});
    bool ok = false;
    Quiet([&] { ok = m.SetRunNoForVirtualMatrix(1234, hw.get()); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(m._hwInfoForVirtualMatrix, kHw);
    Vec ext;
    Quiet([&] {
        ext = m.EstimateRangeOfVirtualMat(kLattice, kU, kV, {}, kAxes, m._hwInfoForVirtualMatrix, {0, 20});
        Allocate(m, ext);
    });
    double total = 0;
    Quiet([&] { total = TotalCounts(m); });
    EXPECT_NEAR(total, 12 * 5 * 2, 1e-3);
    // Two numbers instead of four are refused with a message.
    PyList bad(Vec{20, 5});
    std::string out = Quiet([&] { EXPECT_FALSE(m.SetRunNoForVirtualMatrix(1234, bad.get())); });
    EXPECT_TRUE(Has(out, "SetRunNoForVirtualMatrix >> Invalid arguments for inelastic scattering "));
}
