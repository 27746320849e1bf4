/*
 * Checks that numeric columns survive a trip through a text file and that the exact text written,
 * refusals and loose input behave as expected. The fixture gives each test its own temporary
 * directory with one file path, which SaveFile or Write fills and Contents or LoadFile reads back.
 * Saving needs an accepted SetTarget first, while loading fills the vectors returned by PutX, PutY
 * and PutE without setting a target.
 */
#include "core/SimpleIOVectorToTextFile.hh"
#include "core/tests/TestSupport.hh"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

typedef std::vector<Double> Doubles;
typedef std::vector<std::string> Strings;

class ColumnTextFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kolta-columns-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/f.txt";
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the file has to go first.
        std::remove(file.c_str());
        rmdir(dir.c_str());
    }
    // A file that cannot be opened also yields an empty string, so an empty result does not prove
    // that the file exists.
    std::string Contents() {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following LoadFile.
    void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    std::string dir, file;
};

}  // namespace

TEST_F(ColumnTextFile, PointAndHistogramRoundTrips) {
    struct Case {
        const char* name;
        Doubles x;
        bool isHist;
        // Each field is one character wider than the precision, here 4. With four edges and three
        // values, the histogram form ends in a row holding only the last edge, while the other
        // form writes midpoints such as (0 + 1) / 2 = 0.5.
        Strings rows;  // lines written with precision 3
        // Equal counts of x and y load as centres and become edges: 1, 2, 3 gives 0.5, 1.5, 2.5,
        // 3.5. An extra x without a y means the column already holds edges.
        Doubles loadedX;
    } cases[] = {
        {"points", {1, 2, 3}, false, {"   1,  10, 0.5", "   2,  20, 0.5", "   3,  30, 0.5"}, {0.5, 1.5, 2.5, 3.5}},
        {"histogram", {0, 1, 2, 3}, true, {"   0,  10, 0.5", "   1,  20, 0.5", "   2,  30, 0.5", "   3"},
         {0, 1, 2, 3}},
        {"centres", {0, 1, 2, 3}, false, {" 0.5,  10, 0.5", " 1.5,  20, 0.5", " 2.5,  30, 0.5"}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SimpleIOVectorToTextFile io;
        io.SetTarget(c.x, Doubles{10, 20, 30}, Doubles{0.5, 0.5, 0.5}, c.isHist);
        io.SaveFile(file, 3);
        EXPECT_EQ(Lines(Contents()), c.rows) << c.name;
        // A separate object ensures that the values come from the file and not from the saved
        // target.
        SimpleIOVectorToTextFile back;
        back.LoadFile(file);
        EXPECT_EQ(back.PutX(), c.loadedX) << c.name;
        EXPECT_EQ(back.PutY(), (Doubles{10, 20, 30})) << c.name;
        EXPECT_EQ(back.PutE(), (Doubles{0.5, 0.5, 0.5})) << c.name;
    }
}

TEST_F(ColumnTextFile, FieldWidthPrecisionAndDelimiter) {
    SimpleIOVectorToTextFile io;
    io.SetTarget(Doubles{1.5}, Doubles{M_PI}, Doubles{1e-20});
    io.SaveFile(file);
    EXPECT_EQ(Contents(), "        1.5,3.141592654,      1e-20\n");
    // A negative precision gives the same output as the default, ten significant digits in fields
    // of 11.
    io.SaveFile(file, -4);
    EXPECT_EQ(Contents(), "        1.5,3.141592654,      1e-20\n");
    io.SaveFile(file, 3, '\t');
    EXPECT_EQ(Contents(), " 1.5\t3.14\t1e-20\n");
    // The char argument must select the delimiter overload; taken as an int, the space would
    // become a precision of 32.
    io.SaveFile(file, ' ');
    EXPECT_EQ(Contents(), "        1.5 3.141592654       1e-20\n");
}

TEST_F(ColumnTextFile, HeaderAndLeadingColumn) {
    HeaderBase h;
    h.Add("RUNNUMBER", 1234);
    SimpleIOVectorToTextFile io;
    io.SetTarget(h, 5.0, Doubles{1, 2}, Doubles{3, 4}, Doubles{0, 0});
    io.SaveFile(file, 2);
    EXPECT_EQ(Lines(Contents()), (Strings{"## Header Information", "## RUNNUMBER1234", "  5,  1,  3,  0",
                                          "  5,  2,  4,  0"}));
    // Header lines are skipped on loading; the leading column comes back as X.
    SimpleIOVectorToTextFile back;
    back.LoadFile(file);
    // Two equal centres have no gap between them, so all three edges are 5. The fourth column of
    // the file is not loaded.
    EXPECT_EQ(back.PutX(), (Doubles{5, 5, 5}));
    EXPECT_EQ(back.PutY(), (Doubles{1, 2}));
    EXPECT_EQ(back.PutE(), (Doubles{3, 4}));

    SimpleIOVectorToTextFile plain;
    plain.SetTarget(HeaderBase(), Doubles{0, 1}, Doubles{7}, Doubles{1}, true);
    plain.SaveFile(file, 1);
    EXPECT_EQ(Lines(Contents()), (Strings{"## Header Information", "## RUNNUMBER", " 0, 7, 1", " 1"}));
}

TEST_F(ColumnTextFile, RefusalsAndReports) {
    SimpleIOVectorToTextFile io;
    EXPECT_EQ(Captured([&] { io.SaveFile(file); }), "SimpleIOVectorToTextFile >> You need SetTarget at first.\n");
    // A refused save must not even create the file.
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    const std::string sizes = "SimpleIOVectorToTextFile: Error, std::vector size is not much.\n";
    EXPECT_EQ(Captured([&] { io.SetTarget(Doubles{1, 2}, Doubles{1, 2}, Doubles{1}); }), sizes);
    EXPECT_EQ(Captured([&] { io.SaveFile(file); }), "SimpleIOVectorToTextFile >> You need SetTarget at first.\n");
    EXPECT_EQ(Captured([&] { io.SetTarget(Doubles{1}, Doubles{1, 2}, Doubles{1, 2}, Doubles{1, 2}); }), sizes);

    // Columns left at odd sizes by a refused SetTarget are not read past their end.
    io.SetTarget(Doubles{1, 2, 3}, Doubles{4, 5, 6}, Doubles{7, 8, 9});
    // The earlier accepted target still counts afterwards: the saves below do not report a missing
    // SetTarget, yet no rows come out.
    Captured([&] { io.SetTarget(Doubles{9}, Doubles{1}, Doubles{1, 2}); });
    io.SaveFile(file, 1);
    EXPECT_EQ(Contents(), "");

    std::string bad = dir + "/no/such/dir/f";
    EXPECT_EQ(Captured([&] { io.SaveFile(bad); }), "SimpleIOVectorToTextFile >> Error, cannot open file." + bad + "\n");
    SimpleIOVectorToTextFile loaded;
    loaded.SetTarget(Doubles{1}, Doubles{2}, Doubles{3});
    EXPECT_EQ(Captured([&] { loaded.LoadFile(bad); }), "SimpleIOVectorToTextFile >> Error, cannot open file." + bad + "\n");

    // Loading sets no target.
    Write("1 2 3\n2 3 4\n");
    SimpleIOVectorToTextFile fresh;
    fresh.LoadFile(file);
    EXPECT_EQ(Captured([&] { fresh.SaveFile(file); }), "SimpleIOVectorToTextFile >> You need SetTarget at first.\n");
}

TEST_F(ColumnTextFile, LoadingLooseText) {
    struct Case {
        const char* name;
        const char* text;
        // A lone x stays as it is, since there is no neighbour to derive a width from. A missing
        // third value loads as 0, and centres 0 and 1 give edges -0.5, 0.5, 1.5.
        Doubles x, y, e;
    } cases[] = {
        {"separators", "# comment\n\n1\t10 0.1\n2 , 20,0.2\n3,30,0.3\n", {0.5, 1.5, 2.5, 3.5}, {10, 20, 30},
         {0.1, 0.2, 0.3}},
        // A blank before "#" makes a data row: the '#' piece reads as 0.
        {"indented hash", " # 5 6\n1 1 1\n", {-0.5, 0.5, 1.5}, {5, 1}, {6, 1}},
        {"no rows", "# only\n", {}, {}, {}},
        {"one row", "2 3 4\n", {2}, {3}, {4}},
        {"missing error", "1 2\n2 3 4\n", {0.5, 1.5, 2.5}, {2, 3}, {0, 4}},
    };
    for (const Case& c : cases) {
        Write(c.text);
        SimpleIOVectorToTextFile io;
        io.LoadFile(file);
        EXPECT_EQ(io.PutX(), c.x) << c.name;
        EXPECT_EQ(io.PutY(), c.y) << c.name;
        EXPECT_EQ(io.PutE(), c.e) << c.name;
    }
}
