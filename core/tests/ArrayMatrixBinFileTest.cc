/*
 * Checks the round trip of spectrum data through a binary file that holds bare Double values and
 * no structure. Saving returns a size list, and reading needs that list to cut the value stream
 * into spectra; a matrix list also carries a spectrum count before each array's sizes. The tests
 * save containers built by the helpers, compare sizes and file length, then read the file into
 * other containers and compare the contents. Units, headers and key choices are expected to be
 * lost. Bad size lists and short files must leave the containers empty and give an exact report.
 */
#include "core/ElementContainerMatrix.hh"
#include "core/NeutronWriteBinaryData.hh"
#include "core/tests/TestSupport.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using kolta_test::Captured;
using UInts = std::vector<UInt4>;
using Vec = std::vector<Double>;

namespace {

class ArrayMatrixBinFile : public kolta_test::TempDirTest {
protected:
    // Gives -1 when stat fails, so an absent file differs from an empty one, whose size is 0.
    static long Size(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }
    void WriteValues(const std::string& path, const Vec& values) {
        NeutronWriteBinaryData<Double>().Write(values, path);
    }
};

// Spectrum with "Intensity" = values and a header, unit and key choice that
// the file does not carry.
ElementContainer Spectrum(const Vec& values) {
    ElementContainer ec;
    ec.Add("Intensity", values, "counts");
    ec.Add("Other", Vec{-1});
    ec.AddToHeader("DETID", 3);
    return ec;
}

ElementContainerArray ArrayOf(const std::vector<Vec>& spectra) {
    ElementContainerArray a;
    for (const Vec& v : spectra) a.Add(Spectrum(v));
    return a;
}

// The file holds values alone, so what a reader builds must have defaults for the rest: one key,
// unit and Y key "None", and an empty header.
void ExpectRebuilt(const ElementContainer& ec, const Vec& values, const std::string& where) {
    EXPECT_EQ(ec.Put("Intensity"), values) << where;
    EXPECT_EQ(ec.PutKeys(), (std::vector<std::string>{"Intensity"})) << where;
    EXPECT_EQ(ec.PutUnit("Intensity"), "None") << where;
    EXPECT_TRUE(ec.PutHeader().Empty()) << where;
    EXPECT_EQ(ec.PutYKey(), "None") << where;
}

}  // namespace

TEST_F(ArrayMatrixBinFile, ArrayRoundTrip) {
    const std::vector<Vec> data = {{1.5, 2.5}, {}, {3, 4, 5}};
    ElementContainerArray a = ArrayOf(data);
    a.AddToHeader("RUN", 1);
    const std::string f = Path("array.bin");
    // One size per spectrum, with a 0 for the empty one; dropping it would shift the later sizes
    // to the wrong spectra.
    EXPECT_EQ(a.SaveToBinFile("Intensity", f), (UInts{2, 0, 3}));
    // 2 + 0 + 3 values of 8 bytes each.
    EXPECT_EQ(Size(f), 40);

    ElementContainerArray back;
    back.Add(Spectrum({9}));  // reading appends
    EXPECT_EQ(Captured([&] { back.ReadBinFile(f, UInts{2, 0, 3}, "Intensity"); }), "");
    ASSERT_EQ(back.PutSize(), 4u);
    EXPECT_EQ(back(0)->Put("Intensity"), (Vec{9}));
    // Index i + 1, because the spectrum added before reading keeps place 0.
    for (UInt4 i = 0; i < 3; ++i) ExpectRebuilt(*back(i + 1), data[i], "spectrum " + std::to_string(i));
    EXPECT_TRUE(back.PutHeader().Empty());
    EXPECT_EQ(a.PutHeader().PutInt4("RUN"), 1);

    // Values beyond the sizes are ignored.
    ElementContainerArray first;
    // The sizes decide the cuts, not the spectra that were saved: 1.5 and 2.5 came from one
    // spectrum and now land in two.
    first.ReadBinFile(f, UInts{1, 1}, "Intensity");
    ASSERT_EQ(first.PutSize(), 2u);
    EXPECT_EQ(first(1)->Put("Intensity"), (Vec{2.5}));
}

TEST_F(ArrayMatrixBinFile, MatrixRoundTrip) {
    ElementContainerMatrix m;
    m.Add(ArrayOf({{1, 2, 3, 4}, {5, 6, 7, 8}}));
    m.Add(ElementContainerArray());  // no spectra: the entry 0 alone
    m.Add(ArrayOf({{9, 10, 11, 12}}));
    // A header on the array level, which must be gone after reading just like those of the
    // spectra.
    m(0)->AddToHeader("PSD", 0);
    const std::string f = Path("matrix.bin");
    // Each array gives its spectrum count and then its sizes: 2,4,4 then 0 then 1,4. The counts
    // exist only in this list; the file has 12 values, hence 96 bytes.
    EXPECT_EQ(m.SaveToBinFile("Intensity", f), (UInts{2, 4, 4, 0, 1, 4}));
    EXPECT_EQ(Size(f), 96);

    ElementContainerMatrix back;
    EXPECT_EQ(Captured([&] { back.ReadBinFile(f, UInts{2, 4, 4, 0, 1, 4}, "Intensity"); }), "");
    ASSERT_EQ(back.PutSize(), 3u);
    EXPECT_EQ(back(0)->PutSize(), 2u);
    EXPECT_EQ(back(1)->PutSize(), 0u);
    EXPECT_EQ(back(2)->PutSize(), 1u);
    EXPECT_TRUE(back(0)->PutHeader().Empty());
    ExpectRebuilt(*back(0, 1), {5, 6, 7, 8}, "array 0 spectrum 1");
    ExpectRebuilt(*back(2, 0), {9, 10, 11, 12}, "array 2 spectrum 0");
}

TEST_F(ArrayMatrixBinFile, EmptyContainersAndMissingKeys) {
    const std::string f = Path("empty.bin");
    ElementContainerArray empty;
    EXPECT_TRUE(empty.SaveToBinFile("Intensity", f).empty());
    // Saving nothing still creates the file: the size is 0, not the -1 of an absent one.
    EXPECT_EQ(Size(f), 0);
    EXPECT_EQ(Captured([&] { empty.ReadBinFile(f, UInts{}, "Intensity"); }), "");
    EXPECT_EQ(empty.PutSize(), 0u);
    // Sizes of 0 need no values and so no file.
    empty.ReadBinFile(Path("absent.bin"), UInts{0, 0}, "Intensity");
    ASSERT_EQ(empty.PutSize(), 2u);
    EXPECT_EQ(empty(1)->PutSize("Intensity"), 0u);

    ElementContainerArray a = ArrayOf({{1, 2}});
    // A spectrum without the saved key, placed between two good ones to show that saving goes on
    // after it.
    ElementContainer bare;
    bare.Add("Other", Vec{7});
    a.Add(bare);
    a.Add(Spectrum({3}));
    const std::string g = Path("missing-key.bin");
    UInts sizes;
    EXPECT_EQ(Captured([&] { sizes = a.SaveToBinFile("Intensity", g); }),
              "Intensity is not registered in this map.\n");
    // The spectrum lacking the key counts as size 0 and adds no bytes, so the list stays aligned
    // with the array: 2 + 0 + 1 values make 24 bytes.
    EXPECT_EQ(sizes, (UInts{2, 0, 1}));
    EXPECT_EQ(Size(g), 24);
}

TEST_F(ArrayMatrixBinFile, ShortFilesAndBrokenSizeListsReadNothing) {
    const std::string f = Path("three.bin");
    WriteValues(f, {1, 2, 3});
    const std::string arrayOp = "ElementContainerArray::ReadBinFile(std::string,std::vector<UInt4>,std::string)\n";
    const std::string matrixOp = "ElementContainerMatrix::ReadBinFile(std::string,std::vector<UInt4>,std::string)\n";
    const std::string missing = Path("missing.bin");
    struct Case {
        const char* name;
        Bool matrix;
        std::string file;
        UInts sizes;
        std::string report;
    };
    // The file has 3 values. The array list 2,2 asks for 4, and so does the matrix list 1,2,1,2,
    // whose first and third entries are counts. In 1,1,3,1 the second group announces 3 spectra
    // with one size left. The count 4294967295 is the largest UInt4, so adding a position to it in
    // 32 bits would wrap round and could slip past a bounds check.
    const std::vector<Case> cases = {
        {"array asks one more", false, f, {2, 2},
         arrayOp + "The file " + f + " gives 3 values, but the sizes ask for 4.\nNothing is read.\n"},
        {"matrix asks one more", true, f, {1, 2, 1, 2},
         matrixOp + "The file " + f + " gives 3 values, but the sizes ask for 4.\nNothing is read.\n"},
        {"matrix group cut short", true, f, {1, 1, 3, 1},
         matrixOp + "The sizes end inside the group of array 1: 3 spectra are announced, 1 sizes follow.\n"
                    "Nothing is read.\n"},
        {"huge count", true, f, {4294967295u},
         matrixOp + "The sizes end inside the group of array 0: 4294967295 spectra are announced, 0 sizes "
                    "follow.\nNothing is read.\n"},
        {"missing file", false, missing, {1},
         "NeutronReadBinaryData::ReadData( Char, T ** )\nThe size of the target file cannot be obtained.\n"
         "Please check the existence of the data file.\n" +
             arrayOp + "The file " + missing + " gives 0 values, but the sizes ask for 1.\nNothing is read.\n"},
    };
    for (const Case& c : cases) {
        ElementContainerArray a;
        ElementContainerMatrix m;
        const std::string out = Captured([&] {
            if (c.matrix)
                m.ReadBinFile(c.file, c.sizes, "Intensity");
            else
                a.ReadBinFile(c.file, c.sizes, "Intensity");
        });
        EXPECT_EQ(out, c.report) << c.name;
        // The container that the case does not use stays empty, so a sum of 0 shows that the other
        // one took nothing, not even the spectra whose values were present.
        EXPECT_EQ(a.PutSize() + m.PutSize(), 0u) << c.name;
    }
}

TEST_F(ArrayMatrixBinFile, ManySpectraOfMixedSizesRoundTrip) {
    // More spectra than one system call carries, sizes around the reader's
    // buffer, and values that say where they belong.
    ElementContainerMatrix m;
    UInts sizes;
    std::vector<Vec> all;
    for (UInt4 a = 0; a < 3; ++a) {
        ElementContainerArray eca;
        const UInt4 n = a == 1 ? 1500 : 2;
        sizes.push_back(n);
        for (UInt4 i = 0; i < n; ++i) {
            // The middle array cycles through the sizes 0 to 3, so empty spectra lie among the
            // filled ones; the outer arrays have 40000 and 40123 values.
            const UInt4 s = a == 1 ? i % 4 : 40000 + 123 * i;
            Vec v(s);
            // Element 2 of spectrum 7 in array 1 is 10007002. These are whole numbers that a
            // Double holds exactly, so the comparison below can be exact.
            for (UInt4 k = 0; k < s; ++k) v[k] = a * 1e7 + i * 1e3 + k;
            eca.Add(Spectrum(v));
            sizes.push_back(s);
            all.push_back(v);
        }
        m.Add(eca);
    }
    const std::string f = Path("many.bin");
    EXPECT_EQ(m.SaveToBinFile("Intensity", f), sizes);
    ElementContainerMatrix back;
    EXPECT_EQ(Captured([&] { back.ReadBinFile(f, sizes, "Intensity"); }), "");
    ASSERT_EQ(back.PutSize(), 3u);
    size_t k = 0;
    for (UInt4 a = 0; a < 3; ++a) {
        // k counts the spectra already passed and a the count entries before this one, so k + a is
        // the place of this array's count: for array 1 it is 2 + 1 = 3, where 1500 stands.
        ASSERT_EQ(back(a)->PutSize(), sizes[k + a]);
        for (UInt4 i = 0; i < back(a)->PutSize(); ++i, ++k)
            ASSERT_EQ(back(a, i)->Put("Intensity"), all[k]) << "array " << a << " spectrum " << i;
    }
    ElementContainerArray flat;
    // Skips the leading count and takes the two sizes of array 0. As counts are not in the file,
    // an array can read the start of a matrix file.
    UInts spectra(sizes.begin() + 1, sizes.begin() + 3);
    flat.ReadBinFile(f, spectra, "Intensity");
    ASSERT_EQ(flat.PutSize(), 2u);
    EXPECT_EQ(flat(1)->Put("Intensity"), all[1]);
}
