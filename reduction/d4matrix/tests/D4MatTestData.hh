// Helpers of the four-dimensional matrix tests: records with known values,
// synthetic container matrices, file bytes and log capture.
#ifndef VELKARIS_D4MATRIX_TESTS_D4MATTESTDATA_HH
#define VELKARIS_D4MATRIX_TESTS_D4MATTESTDATA_HH

#include "reduction/d4matrix/D4MatOne.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include "core/ElementContainerMatrix.hh"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace d4mat_test {

using velkaris_test::AfterStamp;
using velkaris_test::Captured;
using velkaris_test::EnvGuard;
using velkaris_test::Lines;
using velkaris_test::TempDirTest;

// Vec matches the double columns of the element containers, FVec the float vectors of a record,
// which lets the tests compare whole vectors directly.
typedef std::vector<Double> Vec;
typedef std::vector<Float> FVec;

// Runs f and returns what it printed, split into lines with the stamp removed so that the text
// does not depend on the time. Callers capture the result of the tested call by reference, as in
// "ok = back.Load(path)", because the return value here is the log.
template <typename F>
std::vector<std::string> LogOf(F f) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

// Matches a part of a line, so a search for "Loading 1/10" succeeds whatever stands around it. An
// empty list gives false.
inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// A file that cannot be opened gives an empty string and no error, so a test that needs the file
// to exist must check that in another way.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the bytes can be read back at once. Older content is cut off,
// which matters where several cases reuse one path.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites sizeof(T) bytes in place and never grows the string, so at + sizeof(T) must lie
// within it. The bytes are copied in host order, which is little endian on a little-endian
// machine.
template <typename T>
void PutLE(std::string& s, size_t at, T v) {
    std::memcpy(&s[at], &v, sizeof(T));
}

// T cannot be deduced and must be named by the caller. Copying with memcpy allows odd offsets such
// as 19 or 43, where reading through a cast pointer could be misaligned.
template <typename T>
T GetLE(const std::string& s, size_t at) {
    T v;
    std::memcpy(&v, &s[at], sizeof(T));
    return v;
}

// A record of p pixels and b bins a pixel whose every value is distinct.
inline D4MatOne* MakeRecord(UInt4 p, UInt4 b, Float base = 0.0f, bool withEFs = false) {
    // The caller owns the record: tests hold it in a unique_ptr or push it into a group's data.
    D4MatOne* r = new D4MatOne();
    r->NumOfPixels = p;
    // The points of all pixels lie in one flat list of p * b values. MakeRecord(1, 2) gives
    // energies 0 and 0.5, intensities 100 and 101 and errors 0 and 0.25, the numbers expected in
    // the text dump.
    for (UInt4 i = 0; i < p * b; ++i) {
        r->Energy->push_back(base + 0.5f * i);
        r->Intensity->push_back(base + 100.0f + i);
        r->Error->push_back(base + 0.25f * i);
    }
    for (UInt4 i = 0; i < p; ++i) {
        r->PolarAngles->push_back(base + 0.1f * i);
        r->PolarAnglesW->push_back(base + 0.01f * i);
        r->AzimAngles->push_back(base - 0.1f * i);
        r->AzimAnglesW->push_back(base + 0.02f * i);
        r->L2->push_back(base + 2.5f + i);
        // Left empty by default so that the writers have to supply the p zeros themselves.
        if (withEFs) r->EFs->push_back(base + 3.0f + i);
    }
    r->_HH->Add("RUNNUMBER", std::string("123"));
    r->_HH->Add(D4MatOne::D4MAT2LABEL, std::string("lab"));
    return r;
}

// Floats are compared exactly, since storing and loading moves their bits without arithmetic.
// Header and view coordinates are not compared. If a was built without EFs, it must have been
// saved before this call, because saving is what fills them to match the loaded record.
inline void ExpectSameData(const D4MatOne& a, const D4MatOne& b, const std::string& what) {
    EXPECT_EQ(a.NumOfPixels, b.NumOfPixels) << what;
    EXPECT_EQ(*a.Energy, *b.Energy) << what;
    EXPECT_EQ(*a.Intensity, *b.Intensity) << what;
    EXPECT_EQ(*a.Error, *b.Error) << what;
    EXPECT_EQ(*a.PolarAngles, *b.PolarAngles) << what;
    EXPECT_EQ(*a.PolarAnglesW, *b.PolarAnglesW) << what;
    EXPECT_EQ(*a.AzimAngles, *b.AzimAngles) << what;
    EXPECT_EQ(*a.AzimAnglesW, *b.AzimAnglesW) << what;
    EXPECT_EQ(*a.L2, *b.L2) << what;
    EXPECT_EQ(*a.EFs, *b.EFs) << what;
}

// A direct-geometry pixel: bin edges, intensities value + k, errors 0.5 + k.
inline ElementContainer Pixel(const Vec& edges, Vec pos, Double polarDeg, Double azimDeg, Double value) {
    ElementContainer ec;
    // Edges outnumber bins by one, so edges must not be empty, or the subtraction wraps to a huge
    // count.
    const size_t n = edges.size() - 1;
    Vec y(n), e(n);
    for (size_t k = 0; k < n; ++k) {
        y[k] = value + k;
        e[k] = 0.5 + k;
    }
    ec.Add("Energy", edges, "meV");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", e, "counts");
    ec.SetKeys("Energy", "Intensity", "Error");
    ec.AddToHeader("PixelPosition", pos);
    ec.AddToHeader("PixelPolarAngle", Vec{polarDeg, 1.0});
    ec.AddToHeader("PixelAzimAngle", Vec{azimDeg, 2.0});
    return ec;
}

// Two arrays of two pixels each, run number as text as the converters write it.
inline ElementContainerMatrix* SmallMatrix(const std::string& run = "101", Double value = 10.0) {
    // The caller owns the matrix. With a and i from 0 to 1, the polar angles are 10, 20, 30 and 40
    // degrees and the first intensities value, value + 10, value + 20 and value + 30, so each
    // pixel can be recognised. The four edges give three bins of widths 1, 2 and 3, and the first
    // pixel at (3, 0, 4) lies exactly 5 from the origin.
    ElementContainerMatrix* m = new ElementContainerMatrix();
    for (int a = 0; a < 2; ++a) {
        ElementContainerArray eca;
        for (int i = 0; i < 2; ++i)
            eca.Add(Pixel(Vec{-1.0, 0.0, 2.0, 5.0}, Vec{3.0, 0.0, 4.0 + a + i}, 10.0 * (2 * a + i + 1), 5.0 * i,
                          value + 10 * (2 * a + i)));
        m->Add(eca);
    }
    m->PutHeaderPointer()->Add("RUNNUMBER", run);
    m->PutHeaderPointer()->Add("Ei", 45.0);
    return m;
}

}  // namespace d4mat_test

#endif
