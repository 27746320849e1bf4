/*
 * Checks writing containers, arrays and matrices as text and reading them back. A container's
 * block starts with a # line, an array's with ## and a matrix's with ###, followed by header
 * lines, sizes or keys, and comma-separated rows. The tests save objects to a temporary file and
 * load them into new ones, or write text by hand to see how the reader takes incomplete or
 * malformed input. A load can return true and still deliver no vectors, so the contents are
 * checked besides the result.
 */
#include "reduction/steps/VelkarisContainerTextConverter.hh"

#include "reduction/steps/tests/StepsTestData.hh"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace steps_test;

namespace {

std::string TmpPath(const std::string& name) { return ::testing::TempDir() + "ctc_" + name; }

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path.c_str());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream closes when the function returns, so the text is on disk before the reader opens the
// path. An existing file is replaced.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path.c_str());
    out << text;
}

// Three edges against two y and two error values: the unequal lengths make the writer fill up the
// shorter columns.
ElementContainer Xye() {
    ElementContainer ec;
    ec.Add("X", Vec{0, 1, 2});
    ec.Add("Y", Vec{5, 6});
    ec.Add("E", Vec{1, 1});
    ec.SetKeys("X", "Y", "E");
    return ec;
}

}  // namespace

TEST(VelkarisContainerTextConverter, SpectrumLinesAndRoundTrip) {
    ElementContainer ec = Xye();
    // A is longer than x, so the table has four rows, and a column that has run out shows a dash.
    // Row 2 is 2,-,-,2e+06 and row 3 has just the value of A. The counts in the NUMS line tell the
    // reader how many values belong to each vector.
    ec.Add("A", Vec{1.23456789, 1e-5, 2e6, 3});
    ec.AddToHeader("Ei", 45.5);
    VelkarisContainerTextConverter conv(&ec);
    const std::string path = TmpPath("one_spectrum.txt");
    ASSERT_TRUE(conv.Save(path));
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("#\n#HEADERDUMP:"), std::string::npos);
    EXPECT_NE(text.find("\n#KEYS:X,Y,E,A\n#NUMS:3,2,2,4\n#SETKEYS:X,Y,E\n0,5,1,1.23457\n1,6,1,1e-05\n"
                        "2,-,-,2e+06\n-,-,-,3\n"),
              std::string::npos)
        << text;

    ElementContainer back;
    ASSERT_TRUE(conv.Load(path, &back));
    EXPECT_EQ(back.PutXYEKeys(), "X,Y,E");
    EXPECT_EQ(back.PutX(), Vec({0, 1, 2}));
    EXPECT_EQ(back.PutY(), Vec({5, 6}));
    // Values are written with six significant digits, so 1.23456789 comes back as 1.23457. A round
    // trip isn't exact for longer numbers.
    EXPECT_EQ(back.Put("A"), Vec({1.23457, 1e-5, 2e6, 3}));
    EXPECT_EQ(back.PutUnit("Y"), "None");
    EXPECT_DOUBLE_EQ(back.PutHeaderPointer()->PutDouble("Ei"), 45.5);
}

TEST(VelkarisContainerTextConverter, ArrayAndMatrixRoundTrip) {
    ElementContainerMatrix m;
    m.AddToHeader("RUN", 7);
    ElementContainerArray a0, a1, empty;
    a0.AddToHeader("DETID", 0);
    a0.Add(Xye());
    ElementContainer noRows;  // a spectrum without rows must not swallow the next one
    noRows.Add("X", Vec{});
    noRows.Add("Y", Vec{});
    noRows.Add("E", Vec{});
    a0.Add(noRows);
    a0.Add(Xye());
    a1.AddToHeader("DETID", 1);
    a1.Add(Xye());
    m.Add(a0);
    m.Add(empty);
    m.Add(a1);
    VelkarisContainerTextConverter conv;
    const std::string path = TmpPath("matrix.txt");
    ASSERT_TRUE(conv.Save(path, &m));

    ElementContainerMatrix back;
    ASSERT_TRUE(conv.Load(path, &back));
    ASSERT_EQ(back.PutSize(), 3u);
    EXPECT_EQ(back.PutHeaderPointer()->PutInt4("RUN"), 7);
    ASSERT_EQ(back(0)->PutSize(), 3u);
    EXPECT_EQ(back(0)->PutHeaderPointer()->PutInt4("DETID"), 0);
    // The three names are kept with zero values each, and the spectrum after it still has its own
    // data, so a block without rows ends where the next block starts.
    EXPECT_EQ(back(0, 1)->PutSize(), 3u) << "empty vectors come back";
    EXPECT_EQ(back(0, 1)->Put("X"), Vec());
    EXPECT_EQ(back(0, 2)->PutY(), Vec({5, 6}));
    // The array without children keeps its place in the middle. If it were dropped, a1 would move
    // from index 2 to index 1.
    EXPECT_EQ(back(1)->PutSize(), 0u);
    ASSERT_EQ(back(2)->PutSize(), 1u);
    EXPECT_EQ(back(2)->PutHeaderPointer()->PutInt4("DETID"), 1);

    // the container reader takes the first spectrum of a matrix file
    ElementContainer first;
    ASSERT_TRUE(conv.Load(path, &first));
    EXPECT_EQ(first.PutY(), Vec({5, 6}));

    // the array reader: the last array's children, headers accumulated
    ElementContainerArray arr;
    LogOf([&] { ASSERT_TRUE(conv.Load(path, &arr)); });
    // The matrix file has arrays with 3, 0 and 1 spectra. Reading it into a single array leaves
    // the one spectrum of the last, but the header still has DETID 0 from the first, so children
    // and header come from different arrays.
    EXPECT_EQ(arr.PutSize(), 1u);
    EXPECT_EQ(arr.PutHeaderPointer()->PutInt4("DETID"), 0) << "later keys are refused";

    // an array file with SIZE:0 leaves the target's children
    ElementContainerArray two;
    two.Add(Xye());
    two.Add(Xye());
    const std::string p0 = TmpPath("empty.txt");
    ASSERT_TRUE(conv.Save(p0, &empty));
    EXPECT_NE(ReadAll(p0).find("##SIZE:0\n"), std::string::npos);
    ASSERT_TRUE(conv.Load(p0, &two));
    // Loading doesn't empty the target in this case. A caller who reuses an array can't take its
    // size as proof that the file had spectra.
    EXPECT_EQ(two.PutSize(), 2u);
}

TEST(VelkarisContainerTextConverter, HeadAtTheEndOfTheFileIsRead) {
    // An array without children and a matrix without arrays end the file in
    // their head: the header must come back all the same.
    VelkarisContainerTextConverter conv;
    ElementContainerArray lone;
    lone.AddToHeader("DETID", 4);
    lone.AddToHeader("Label", std::string("bank"));
    const std::string pa = TmpPath("lone_array.txt");
    ASSERT_TRUE(conv.Save(pa, &lone));
    ElementContainerArray backA;
    ASSERT_TRUE(conv.Load(pa, &backA));
    EXPECT_EQ(backA.PutHeaderPointer()->CheckKey("DETID"), 1);
    EXPECT_EQ(backA.PutHeaderPointer()->PutInt4("DETID"), 4);
    EXPECT_EQ(backA.PutHeaderPointer()->PutString("Label"), "bank");
    EXPECT_EQ(backA.PutSize(), 0u);

    ElementContainerMatrix bare;
    bare.AddToHeader("RUNNUMBER", 1234);
    const std::string pm = TmpPath("bare_matrix.txt");
    ASSERT_TRUE(conv.Save(pm, &bare));
    ElementContainerMatrix backM;
    ASSERT_TRUE(conv.Load(pm, &backM));
    EXPECT_EQ(backM.PutHeaderPointer()->PutInt4("RUNNUMBER"), 1234);
    EXPECT_EQ(backM.PutSize(), 0u);

    // Hand-made heads without a size line, read by each reader.
    WriteAll(pa, "##\n##HEADER:int4:DETID:9");
    ElementContainerArray handA;
    ASSERT_TRUE(conv.Load(pa, &handA));
    EXPECT_EQ(handA.PutHeaderPointer()->PutInt4("DETID"), 9);
    // This head ends with a newline and the array's head above without one, so both ways a file
    // can stop after a header line are covered.
    WriteAll(pm, "###\n###HEADER:int4:RUNNUMBER:5\n");
    ElementContainerMatrix handM;
    ASSERT_TRUE(conv.Load(pm, &handM));
    EXPECT_EQ(handM.PutHeaderPointer()->PutInt4("RUNNUMBER"), 5);
}

TEST(VelkarisContainerTextConverter, HandMadeAndBrokenFiles) {
    VelkarisContainerTextConverter conv;
    const std::string path = TmpPath("hand.txt");
    // For each text, the number of vectors expected after loading and the x, y and error keys then
    // in force; None,None,None means that no keys were set.
    struct Case { std::string text; size_t vectors; std::string xyeKeys; };
    // A fault in the counts or rows loses all vectors, while a fault in the SETKEYS line keeps the
    // three vectors and leaves the keys unset. The first text is the sound one and also tries
    // header types: double, an int4 list and String are taken, FLOAT is skipped.
    const Case cases[] = {
        {"#\n#HEADER:double:Ei:45.5\n#HEADER:int4:Runs:1,2,3\n#HEADER:String:Sample:V\n#HEADER:FLOAT:f:1\n"
         "#KEYS:X,Y,E\n#NUMS:2,2,2\n#SETKEYS:X,Y,E\n1,2,3\n4,5,6\n",
         3, "X,Y,E"},
        {"#\n#KEYS:X,Y,E\n#NUMS:2,2,2\n#SETKEYS:X,Y,E\n1,2,3\n\n4,5,6\n", 0, "None,None,None"},  // blank row
        {"#\n#KEYS:X,Y,E\n#NUMS:2,2\n#SETKEYS:X,Y,E\n1,2,3\n", 0, "None,None,None"},  // too few counts
        {"#\n#KEYS:X,Y,E\n#NUMS:1,1,1\n#SETKEYS:X,Y\n1,2,3\n", 3, "None,None,None"},  // too few keys
        {"#\n#KEYS:X,Y,E\n#NUMS:1,1,1\n#SETKEYS:X,Y,E\n1,2\n", 0, "None,None,None"},  // short row
        {"#\n#KEYS:my X,Y,E\n#NUMS:1,1,1\n#SETKEYS:myX,Y,E\n1,2,3\n", 3, "None,None,None"},  // X needs 2
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        WriteAll(path, cases[i].text);
        ElementContainer ec;
        LogOf([&] { ASSERT_TRUE(conv.Load(path, &ec)) << i; });
        EXPECT_EQ(ec.PutSize(), cases[i].vectors) << "case " << i;
        EXPECT_EQ(ec.PutXYEKeys(), cases[i].xyeKeys) << "case " << i;
        if (i == 0) {
            HeaderBase* h = ec.PutHeaderPointer();
            EXPECT_DOUBLE_EQ(h->PutDouble("Ei"), 45.5);
            EXPECT_EQ(h->PutInt4Vector("Runs"), std::vector<Int4>({1, 2, 3}));
            EXPECT_EQ(h->PutString("Sample"), "V");
            EXPECT_EQ(h->CheckKey("f"), 0);
        }
        if (i == 5) { EXPECT_EQ(ec.CheckKey("myX"), 1u) << "blanks leave names"; }
    }

    // a huge size line allocates nothing, and unfilled slots do not stay
    WriteAll(path, "##\n##SIZE:4000000000\n#\n#KEYS:X,Y,E\n#NUMS:2,1,1\n#SETKEYS:X,Y,E\n0,1,1\n1,-,-\n");
    // The announced 4000000000 is beyond a signed 32-bit integer. The size line isn't believed:
    // one spectrum follows, so the array ends up with one child.
    ElementContainerArray eca;
    ASSERT_TRUE(conv.Load(path, &eca));
    ASSERT_EQ(eca.PutSize(), 1u);
    EXPECT_EQ(eca(0)->PutY(), Vec({1}));
    WriteAll(path, "###\n###SIZE:3000000000\n##\n##SIZE:5\n");
    ElementContainerMatrix ecm;
    ASSERT_TRUE(conv.Load(path, &ecm));
    // One array head follows the matrix head, so one array remains, and the five spectra it
    // announces don't exist and leave no empty children.
    ASSERT_EQ(ecm.PutSize(), 1u);
    EXPECT_EQ(ecm(0)->PutSize(), 0u);

    // a very long line is read whole
    std::string longName(30000, 'n');
    WriteAll(path, "#\n#KEYS:X,Y,E," + longName + "\n#NUMS:2,1,1,1\n#SETKEYS:X,Y,E\n0,1,1,9\n1,-,-,-\n");
    ElementContainer big;
    ASSERT_TRUE(conv.Load(path, &big));
    EXPECT_EQ(big.Put(longName), Vec({9}));
}

TEST(VelkarisContainerTextConverter, SaveWithoutTargetAndBadPaths) {
    VelkarisContainerTextConverter conv;
    const std::string path = TmpPath("none.txt");
    // The converter was made without an object and none is passed, so there is nothing to write.
    // The empty text read back would also result from a file that was never created.
    EXPECT_FALSE(conv.Save(path));
    EXPECT_EQ(ReadAll(path), "");
    ElementContainer ec = Xye();
    EXPECT_FALSE(conv.Save("/nonexistent-dir/x.txt", &ec));
    EXPECT_FALSE(conv.Load("/nonexistent-dir/x.txt", &ec));
    // A path that can't be opened is noticed before the target is changed: X, Y and E are still
    // there.
    EXPECT_EQ(ec.PutSize(), 3u);
}
