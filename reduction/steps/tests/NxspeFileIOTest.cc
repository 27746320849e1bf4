/*
 * Checks that spectra saved by NxspeFileIO come back through a second object, and that unusable
 * input is refused with a message. SphereRun builds the matrices, and SetData must succeed on one
 * before Save will write it. Masked pixels are left out, so what comes back is a flat row of kept
 * pixels cut into new arrays. Expected places are therefore worked out from the kept order, not
 * from the original indices.
 */
#include "reduction/steps/NxspeFileIO.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace steps_test;

namespace {

std::string TmpPath(const std::string& name) { return ::testing::TempDir() + "nxspe_" + name; }

// Pixels on a sphere of 4 m; azimuths include negative ones.
ElementContainerMatrix SphereRun(UInt4 arrays, UInt4 pixels, UInt4 bins, const std::string& energyKey = "Ei") {
    ElementContainerMatrix m;
    m.AddToHeader("INSTRUMENT", std::string("XYZ"));
    m.AddToHeader(energyKey, 45.5);
    for (UInt4 a = 0; a < arrays; ++a) {
        ElementContainerArray eca;
        for (UInt4 p = 0; p < pixels; ++p) {
            Vec x(bins + 1), y(bins), e(bins);
            for (UInt4 i = 0; i <= bins; ++i) x[i] = -10.0 + i;
            for (UInt4 i = 0; i < bins; ++i) {
                // Each bin's value tells where it came from: array 1, pixel 3, bin 2 holds 103.2.
                // The values stay distinct up to 100 pixels an array and 10 bins, so a shifted or
                // swapped row shows.
                y[i] = 100.0 * a + p + 0.1 * i;
                e[i] = 0.5 + i;
            }
            // The trigonometry needs radians, while the angle headers below keep degrees. For
            // array 1, pixel 2 they are 17 and 0 degrees. The literal -40.0 makes the sum a
            // Double, so pixel 0 gets -40 rather than a wrapped unsigned number.
            const Double th = (10.0 + 5 * a + p) * M_PI / 180.0, ph = (-40.0 + 20 * p) * M_PI / 180.0;
            const Vec pos = {4000 * std::sin(th) * std::cos(ph), 4000 * std::sin(th) * std::sin(ph),
                             4000 * std::cos(th)};
            ElementContainer ec = PixelAt(x, y, e, static_cast<Int4>(p), pos, "Energy");
            ec.AddToHeader("PixelPolarAngle", Vec{(10.0 + 5 * a + p), 0.5});
            ec.AddToHeader("PixelAzimAngle", Vec{(-40.0 + 20 * p), 1.5});
            eca.Add(ec);
        }
        m.Add(eca);
    }
    return m;
}

}  // namespace

TEST(NxspeFileIO, SaveAndReadBack) {
    for (UInt4 comp = 0; comp < 2; ++comp) {
        ElementContainerMatrix m = SphereRun(3, 5, 4);
        // One masked pixel and one masked array remove 1 and 5 of the 15 pixels. The NaN with
        // error 0 set below sits in a kept pixel, to show that a bin without a usable value comes
        // back as a masked one.
        m(1, 2)->AddToHeader("MASKED", 1);
        m(2)->AddToHeader("MASKED", 1);
        (*m(0, 1)->PutP("Intensity"))[2] = std::numeric_limits<Double>::quiet_NaN();
        (*m(0, 1)->PutP("Error"))[2] = 0.0;
        NxspeFileIO io;
        ASSERT_TRUE(io.SetData(&m, 12.5, 10.0));
        const std::string path = TmpPath("rt" + std::to_string(comp) + ".nxspe");
        ASSERT_TRUE(io.Save(path, "tester", comp));

        ElementContainerMatrix back;
        // A leftover entry must be replaced by the list from the file, not extended.
        back.AddToHeader("DATAPROCESSED", std::vector<std::string>{"old"});
        NxspeFileIO in;
        ASSERT_TRUE(in.Read(&back, path, 4));
        // 9 kept pixels (array 2 masked, one pixel masked) in arrays of 4, 4, 1
        ASSERT_EQ(back.PutSize(), 3u) << comp;
        EXPECT_EQ(back(2)->PutSize(), 1u);
        HeaderBase* h = back.PutHeaderPointer();
        EXPECT_EQ(h->PutString("INSTRUMENT"), "XYZ");
        EXPECT_DOUBLE_EQ(h->PutDouble("Ei"), 45.5);
        EXPECT_EQ(h->PutStringVector("DATAPROCESSED"),
                  std::vector<std::string>({"E2H", "TOF TO ENERGY TRANSFER", "KiKfCorrection"}));
        // row 6 is pixel 2 of array 1... the masked pixel is skipped: pixels 0,1,3,4
        const std::pair<UInt4, UInt4> src[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 3}, {1, 4}};
        for (UInt4 k = 0; k < 9; ++k) {
            ElementContainer* o = m(src[k].first, src[k].second);
            // Kept pixel k lands in array k / 4 at k % 4: k = 8 is pixel 4 of array 1 and comes
            // back as the single pixel of array 2.
            ElementContainer* b = back(k / 4, k % 4);
            EXPECT_EQ(b->PutX(), o->PutX()) << k;
            EXPECT_EQ(b->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle"),
                      o->PutHeaderPointer()->PutDoubleVector("PixelPolarAngle"));
            const Vec p0 = o->PutHeaderPointer()->PutDoubleVector("PixelPosition");
            const Vec p1 = b->PutHeaderPointer()->PutDoubleVector("PixelPosition");
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p1[c], p0[c], 1e-9) << "pixel " << k << " axis " << c;
            // Spectrum 1 holds the NaN, which equals nothing, not even itself, so it cannot be
            // compared with the original. Its neighbour bin must be unchanged, as the mask covers
            // one bin.
            if (k == 1) {
                EXPECT_EQ(b->PutY()[2], VELKARISMASKVALUE64);
                EXPECT_EQ(b->PutE()[2], -1.0);
                EXPECT_EQ(b->PutY()[1], o->PutY()[1]);
            } else {
                EXPECT_EQ(b->PutY(), o->PutY()) << k;
                EXPECT_EQ(b->PutE(), o->PutE()) << k;
            }
            EXPECT_EQ(b->PutHeaderPointer()->PutInt4("MASKED"), 0);
        }
    }
}

TEST(NxspeFileIO, FixedEnergyGroupingAndPrecision) {
    ElementContainerMatrix m = SphereRun(1, 250, 3, "Ef");
    (*m(0, 0)->PutP("Intensity"))[0] = 1.0 / 3.0;
    NxspeFileIO io(true);
    ASSERT_TRUE(io.SetData(&m));
    const std::string path = TmpPath("ef.nxspe");
    ASSERT_TRUE(io.Save(path));
    ElementContainerMatrix back;
    NxspeFileIO in;
    ASSERT_TRUE(in.Read(&back, path));
    // Without a third argument, Read cuts the 250 pixels into arrays of 100, 100 and 50; with 200,
    // as below, into 200 and 50.
    ASSERT_EQ(back.PutSize(), 3u);
    EXPECT_EQ(back(2)->PutSize(), 50u);
    EXPECT_DOUBLE_EQ(back.PutHeaderPointer()->PutDouble("Ei"), 45.5) << "no key: added as Ei";
    // Here 1/3 comes back rounded to float, whereas the tests that save through a default-built
    // object expect their doubles unchanged.
    EXPECT_EQ(back(0, 0)->PutY()[0], static_cast<Double>(static_cast<float>(1.0 / 3.0)));

    ElementContainerMatrix withEf;
    withEf.AddToHeader("Ef", 1.0);
    ASSERT_TRUE(in.Read(&withEf, path, 200));
    EXPECT_EQ(withEf.PutSize(), 2u);
    // The energy key already in the target decides where the value goes: Ef is overwritten and no
    // Ei is added beside it, though the empty header above received Ei.
    EXPECT_DOUBLE_EQ(withEf.PutHeaderPointer()->PutDouble("Ef"), 45.5);
    EXPECT_EQ(withEf.PutHeaderPointer()->CheckKey("Ei"), 0);
}

TEST(NxspeFileIO, Refusals) {
    // One object serves all cases, so anything a failed SetData left behind would show in the next
    // case, or in the Save that must be refused after each failure.
    NxspeFileIO io;
    struct Case { std::string what; std::function<void(ElementContainerMatrix&)> spoil; std::string message; };
    // Each entry spoils one thing in a good matrix of one array with three pixels. The ragged one
    // has 3 intensities against 2 errors, and masking the only array leaves nothing to save.
    const Case cases[] = {
        {"no instrument", [](ElementContainerMatrix& m) { m.PutHeaderPointer()->Erase("INSTRUMENT"); },
         "NxspeFileIO::SetData >> Inst code is not found."},
        {"no energy", [](ElementContainerMatrix& m) { m.PutHeaderPointer()->Erase("Ei"); },
         "NxspeFileIO::SetData >> fixed energy is not found."},
        {"no azimuth", [](ElementContainerMatrix& m) { m(0, 1)->PutHeaderPointer()->Erase("PixelAzimAngle"); },
         "NxspeFileIO::SetData >> Pixel Angle Info is not found."},
        {"no position", [](ElementContainerMatrix& m) { m(0, 1)->PutHeaderPointer()->Erase("PixelPosition"); },
         "NxspeFileIO::SetData >> Pixel position Info is not found."},
        {"ragged", [](ElementContainerMatrix& m) { m(0, 1)->PutP("Intensity")->push_back(1); }, "lengths"},
        {"all masked", [](ElementContainerMatrix& m) { m(0)->AddToHeader("MASKED", 1); }, "no unmasked pixel"},
        {"no arrays", [](ElementContainerMatrix& m) { m.erase(); }, "no spectrum"},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix m = SphereRun(1, 3, 2);
        c.spoil(m);
        std::vector<std::string> log;
        log = LogOf([&] { EXPECT_FALSE(io.SetData(&m)) << c.what; });
        EXPECT_TRUE(Contains(log, c.message)) << c.what;
        EXPECT_TRUE(io._Stetus) << "reset after a failure";
        log = LogOf([&] { EXPECT_FALSE(io.Save(TmpPath("never.nxspe"))) << c.what; });
        EXPECT_TRUE(Contains(log, "NxspeFileIO::Save >> Data is not set.")) << c.what;
    }
    ElementContainerMatrix m = SphereRun(1, 3, 2);
    ASSERT_TRUE(io.SetData(&m));
    auto log = LogOf([&] { EXPECT_FALSE(io.Save(TmpPath("c.nxspe"), "u", 2)); });
    EXPECT_TRUE(Contains(log, "compMode argument is wrong (0 or 1)"));
    log = LogOf([&] { EXPECT_FALSE(io.Save("/nonexistent-dir/x.nxspe")); });
    EXPECT_FALSE(log.empty());

    // a second SetData replaces the lists
    ElementContainerMatrix two = SphereRun(1, 2, 2);
    ASSERT_TRUE(io.SetData(&two));
    const std::string path = TmpPath("second.nxspe");
    ASSERT_TRUE(io.Save(path, "u", 0));
    ElementContainerMatrix back;
    NxspeFileIO in;
    ASSERT_TRUE(in.Read(&back, path));
    EXPECT_EQ(back(0)->PutSize(), 2u);
    EXPECT_FALSE(in.Save(TmpPath("after-read.nxspe"))) << "Read sets no target";

    ElementContainerMatrix keep = SphereRun(1, 1, 2);
    log = LogOf([&] { EXPECT_FALSE(in.Read(&keep, "/nonexistent-dir/x.nxspe")); });
    EXPECT_EQ(keep.PutSize(), 1u);
    const std::string notHdf = TmpPath("plain.txt");
    FILE* f = std::fopen(notHdf.c_str(), "w");
    std::fputs("not hdf5\n", f);
    std::fclose(f);
    log = LogOf([&] { EXPECT_FALSE(in.Read(&keep, notHdf)); });
    EXPECT_EQ(keep.PutSize(), 1u);
}

// Tables larger than the reader's staging block (rows of 8 kB, blocks of 1 MiB
// hold 131) come back value for value, plain and compressed.
TEST(NxspeFileIO, LargeTablesRoundTrip) {
    // 1000 bins of 8 bytes make rows of 8000 bytes, and 600 rows need four blocks of 131 and a
    // last one of 76.
    ElementContainerMatrix m = SphereRun(3, 200, 1000);
    for (UInt4 comp = 0; comp < 2; ++comp) {
        NxspeFileIO io;
        ASSERT_TRUE(io.SetData(&m));
        const std::string path = TmpPath("large" + std::to_string(comp) + ".nxspe");
        ASSERT_TRUE(io.Save(path, "u", comp));
        ElementContainerMatrix back;
        NxspeFileIO in;
        ASSERT_TRUE(in.Read(&back, path, 200));
        ASSERT_EQ(back.PutSize(), 3u);
        // The step of 37 takes rows from each of the five blocks; it ends at pixel 185, so the
        // final row is checked on its own below. Read with 200 per array, the indices match the
        // source.
        for (UInt4 a = 0; a < 3; ++a)
            for (UInt4 p = 0; p < 200; p += 37) {
                EXPECT_EQ(back(a, p)->PutY(), m(a, p)->PutY()) << comp << " " << a << " " << p;
                EXPECT_EQ(back(a, p)->PutE(), m(a, p)->PutE()) << comp << " " << a << " " << p;
            }
        EXPECT_EQ(back(2, 199)->PutY(), m(2, 199)->PutY()) << "last row of the last block";
    }
}

// Save writes the rows from the matrix given to SetData: a matrix whose kept
// spectra changed shape or went away since is refused, and no file is made.
TEST(NxspeFileIO, SaveRefusesAMatrixChangedSinceSetData) {
    struct Case {
        std::string what;
        std::function<void(ElementContainerMatrix&)> change;
    };
    const Case cases[] = {
        {"shorter intensity", [](ElementContainerMatrix& m) { m(1, 2)->Replace("Intensity", Vec{1.0}); }},
        {"error removed", [](ElementContainerMatrix& m) { m(0, 0)->Remove("Error"); }},
        {"array removed", [](ElementContainerMatrix& m) { m.EraseElement(1); }},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix m = SphereRun(2, 3, 4);
        NxspeFileIO io;
        ASSERT_TRUE(io.SetData(&m)) << c.what;
        c.change(m);
        const std::string path = TmpPath("changed.nxspe");
        // The cases share one path; removing a leftover first makes the missing file below prove
        // that this Save created none.
        std::remove(path.c_str());
        auto log = LogOf([&] { EXPECT_FALSE(io.Save(path, "u", 0)) << c.what; });
        EXPECT_TRUE(Contains(log, "NxspeFileIO::Save >> the spectra changed since SetData.")) << c.what;
        EXPECT_EQ(std::fopen(path.c_str(), "r"), nullptr) << c.what;
    }
}

// The flat form rebuilt into a matrix without a file, also into the very
// matrix it was taken from.
TEST(NxspeFileIO, ExportAfterSetDataRebuildsTheKeptPixels) {
    ElementContainerMatrix m = SphereRun(2, 3, 4);
    m(0, 1)->AddToHeader("MASKED", 1);
    // The copy is needed because the second export overwrites m, which would leave nothing to
    // compare with.
    const ElementContainerMatrix original = m;
    NxspeFileIO io;
    ASSERT_TRUE(io.SetData(&m));
    ElementContainerMatrix other;
    ASSERT_TRUE(io._ExportData(&other));
    ASSERT_TRUE(io._ExportData(&m));
    const std::pair<UInt4, UInt4> src[] = {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    for (ElementContainerMatrix* out : {&other, &m}) {
        // Five kept pixels fit one array. For m this also shows that its two old arrays were
        // replaced, not added to.
        ASSERT_EQ(out->PutSize(), 1u);
        ASSERT_EQ((*out)(0)->PutSize(), 5u);
        for (UInt4 k = 0; k < 5; ++k) {
            const ElementContainer& o = original.ref(src[k].first).ref(src[k].second);
            EXPECT_EQ((*out)(0, k)->PutY(), o.PutY()) << k;
            EXPECT_EQ((*out)(0, k)->PutE(), o.PutE()) << k;
            EXPECT_EQ((*out)(0, k)->PutX(), o.PutX()) << k;
        }
    }
}
