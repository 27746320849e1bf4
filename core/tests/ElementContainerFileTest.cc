/*
 * Checks how ElementContainer writes and reads its text and binary files, by comparing whole files
 * and printed reports with literal expectations. Spectrum builds a container with its keys set, a
 * test saves it to a Scratch path, and Slurp reads the bytes back or a second container loads
 * them; Spit plants hand-made input instead. Captured collects what a call prints, so quiet cases
 * are checked for silence as strictly as failures for their wording. Python.h stands first because
 * it may set macros that affect the standard headers.
 */
#include <Python.h>

#include "core/ElementContainer.hh"
#include "core/tests/TestSupport.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;
using Strings = std::vector<std::string>;

namespace {

// A file name unique to the running test, removed when the object goes.
class Scratch {
public:
    // Needs a running test, since current_test_info() is null outside one. Two objects with the
    // same tag in one test share a path, so the first must be gone before the second is made.
    explicit Scratch(const std::string& tag) {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = ::testing::TempDir() + "kolta_" + t->test_suite_name() + "_" + t->name() + "_" + tag + "_" +
                std::to_string(getpid());
        std::remove(path_.c_str());
    }
    ~Scratch() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// must tell them apart asks Exists too. Binary mode keeps line ends as they are on disk.
std::string Slurp(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

void Spit(const std::string& path, const std::string& text) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

ElementContainer Spectrum(const Vec& x, const Vec& y, const Vec& e) {
    ElementContainer ec;
    ec.Add("TOF", x, "ms");
    ec.Add("Intensity", y, "counts");
    ec.Add("Error", e, "counts");
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. X must be as long
    // as Y for points or one longer for a histogram.
    EXPECT_TRUE(ec.SetKeys("TOF", "Intensity", "Error"));
    return ec;
}

}  // namespace

// The point form writes a histogram's bin centres, (0 + 1) / 2 = 0.5, while the histogram form
// writes left boundaries and puts the last one alone on a closing line. For point data both forms
// agree. Fields are right-aligned to 11 characters by default and to 4 at precision 3, which
// counts significant digits: 0.123456 becomes 0.123 and 2500 becomes 2.5e+03. A negative precision
// falls back to the default layout but keeps the separator.
TEST(ElementContainerFile, TextFileLayouts) {
    ElementContainer hist = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    ElementContainer points = Spectrum({0.5, 1.5}, {5, 6}, {1, 1});
    ElementContainer small = Spectrum({0, 1}, {0.123456, 2500}, {1, 0.5});
    struct Case {
        const char* what;
        std::function<void(const std::string&)> save;
        const char* text;
    } cases[] = {
        {"histogram, point form", [&](const std::string& f) { hist.SaveTextFile(f); },
         "        0.5,          5,          1\n"
         "        1.5,          6,          1\n"},
        {"histogram, histogram form", [&](const std::string& f) { hist.SaveHistTextFile(f); },
         "          0,          5,          1\n"
         "          1,          6,          1\n"
         "          2\n"},
        {"points, point form", [&](const std::string& f) { points.SaveTextFile(f); },
         "        0.5,          5,          1\n"
         "        1.5,          6,          1\n"},
        {"points, histogram form", [&](const std::string& f) { points.SaveHistTextFile(f); },
         "        0.5,          5,          1\n"
         "        1.5,          6,          1\n"},
        // Values wider than the field overflow it instead of being cut.
        {"precision 3", [&](const std::string& f) { small.SaveTextFile(f, 3); },
         "   0,0.123,   1\n"
         "   1,2.5e+03, 0.5\n"},
        {"precision 3, tab", [&](const std::string& f) { small.SaveHistTextFile(f, 3, '\t'); },
         "   0\t0.123\t   1\n"
         "   1\t2.5e+03\t 0.5\n"},
        {"separator only", [&](const std::string& f) { hist.SaveHistTextFile(f, ' '); },
         "          0           5           1\n"
         "          1           6           1\n"
         "          2\n"},
        {"negative precision", [&](const std::string& f) { points.SaveTextFile(f, -4, ';'); },
         "        0.5;          5;          1\n"
         "        1.5;          6;          1\n"},
    };
    for (const Case& c : cases) {
        // Made anew in each pass, so a save that writes nothing is compared as an empty string and
        // not as the text of the case before.
        Scratch f("txt");
        std::string out = Captured([&] { c.save(f.path()); });
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(Slurp(f.path()), c.text) << c.what;
    }
}

// Loading gives a histogram even for saved points. Inner boundaries are midpoints and the ends
// mirror the nearest one: points 1, 2, 4 give 1.5 and 3 inside, then 1 - 0.5 = 0.5 and 4 + 1 = 5.
TEST(ElementContainerFile, TextFileLoadsBackAsHistogram) {
    ElementContainer hist = Spectrum({0, 1, 2.5}, {5, 6}, {1, 0.25});
    ElementContainer points = Spectrum({1, 2, 4}, {5, 6, 7}, {1, 1, 2});
    struct Case {
        const char* what;
        std::function<void(const std::string&)> save;
        Vec x, y, e;
    } cases[] = {
        {"histogram form", [&](const std::string& f) { hist.SaveHistTextFile(f); }, {0, 1, 2.5}, {5, 6}, {1, 0.25}},
        // Bin centres 0.5 and 1.75 extend to the boundaries -0.125, 1.125, 2.375.
        {"point form of a histogram", [&](const std::string& f) { hist.SaveTextFile(f); },
         {-0.125, 1.125, 2.375}, {5, 6}, {1, 0.25}},
        {"point data", [&](const std::string& f) { points.SaveTextFile(f, 6, '\t'); },
         {0.5, 1.5, 3, 5}, {5, 6, 7}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        Scratch f("txt");
        c.save(f.path());
        ElementContainer back;
        std::string out = Captured([&] { back.LoadTextFile(f.path()); });
        EXPECT_EQ(out, "") << c.what;
        // The file carries no names or units, so TOF, Intensity and Error come back as x, y and e.
        EXPECT_EQ(back.PutXYEKeys(), "x,y,e") << c.what;
        EXPECT_TRUE(back.isHist()) << c.what;
        // Exact comparison works because these values are short binary fractions that survive both
        // the decimal text and the halving.
        EXPECT_EQ(back.PutX(), c.x) << c.what;
        EXPECT_EQ(back.PutY(), c.y) << c.what;
        EXPECT_EQ(back.PutE(), c.e) << c.what;
        EXPECT_EQ(back.PutUnit("x"), "None") << c.what;
    }

    // Comment lines are skipped; commas, blanks and tabs all separate.
    Scratch f("txt");
    // The comma and blank after 0 count as one separator, and the lone 2 closes the last bin.
    Spit(f.path(), "# written by hand\n0, 1 2\n1\t3,4\n2\n");
    ElementContainer byHand;
    byHand.LoadTextFile(f.path());
    EXPECT_EQ(byHand.PutX(), (Vec{0, 1, 2}));
    EXPECT_EQ(byHand.PutY(), (Vec{1, 3}));
    EXPECT_EQ(byHand.PutE(), (Vec{2, 4}));
}

TEST(ElementContainerFile, TextFileFailures) {
    Scratch f("txt");
    // Unassigned keys: three reports, then an empty file.
    ElementContainer fresh;
    Strings lines = Lines(Captured([&] { fresh.SaveTextFile(f.path()); }));
    EXPECT_EQ(lines, (Strings{"ElementContainer::PutX()", "The X-key is not assigned.", "Returns a blanc std::vector.",
                              "ElementContainer::PutY()", "The Y-key is not assigned.", "Returns a blanc std::vector.",
                              "ElementContainer::PutE()", "The E-key is not assigned.",
                              "Returns a blanc std::vector."}));
    EXPECT_TRUE(Exists(f.path()));
    EXPECT_EQ(Slurp(f.path()), "");
    // Without this the empty file just written would still be there for the EXPECT_FALSE below.
    std::remove(f.path().c_str());

    // Y and E of different lengths: no file.
    ElementContainer uneven = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    // Appending after SetKeys leaves the keys in place but makes E three long against two
    // intensities, which the writer has to notice itself.
    uneven.AppendValue("Error", 3.0);
    EXPECT_EQ(Lines(Captured([&] { uneven.SaveHistTextFile(f.path()); })),
              (Strings{"SimpleIOVectorToTextFile: Error, std::vector size is not much.",
                       "SimpleIOVectorToTextFile >> You need SetTarget at first."}));
    EXPECT_FALSE(Exists(f.path()));

    // A file that cannot be opened: three empty vectors and no keys.
    ElementContainer missing;
    std::string out = Captured([&] { missing.LoadTextFile(f.path() + "_none"); });
    lines = Lines(out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "SimpleIOVectorToTextFile >> Error, cannot open file." + f.path() + "_none");
    EXPECT_EQ(lines[1], "ElementContainer::SetKeys(std::string,std::string,std::string)");
    EXPECT_NE(lines[2].find("A histogram cannot be defined."), std::string::npos);
    EXPECT_EQ(missing.PutKeys(), (Strings{"e", "x", "y"}));
    EXPECT_EQ(missing.PutXYEKeys(), "None,None,None");

    // Keys already stored are refused; the old vectors then decide SetKeys.
    Spit(f.path(), "0,5,1\n1,6,1\n2\n");
    ElementContainer filled;
    // Four X values fit neither form for the two intensities in the file, which would need two or
    // three. So x keeps its old values, y is still stored, and SetKeys refuses.
    filled.Add("x", Vec{10, 20, 30, 40}, "ms");
    lines = Lines(Captured([&] { filled.LoadTextFile(f.path()); }));
    EXPECT_EQ(lines, (Strings{"\"x\" has been installed in this container.", "Please choose another Key.",
                              "ElementContainer::SetKeys(std::string,std::string,std::string)",
                              "The size of Y-vector is wrong."}));
    EXPECT_EQ(filled.Put("x"), (Vec{10, 20, 30, 40}));
    EXPECT_EQ(filled.PutUnit("x"), "ms");
    EXPECT_EQ(filled.Put("y"), (Vec{5, 6}));
    EXPECT_EQ(filled.PutXYEKeys(), "None,None,None");
}

TEST(ElementContainerFile, BinaryFileRoundTrip) {
    Scratch f("bin");
    // The second vector is shorter and goes to the same path, so a writer that did not truncate
    // would leave 32 bytes instead of 8.
    for (const Vec& v : {Vec{1.0, -2.5, 1e300, 3.25}, Vec{7.5}}) {
        ElementContainer ec;
        ec.Add("data", v, "counts");
        EXPECT_EQ(Captured([&] { ec.SaveToBinFile("data", f.path()); }), "");
        std::string bytes = Slurp(f.path());
        ASSERT_EQ(bytes.size(), 8 * v.size());
        EXPECT_EQ(std::memcmp(bytes.data(), v.data(), bytes.size()), 0) << "raw doubles in host order";

        EXPECT_EQ(Captured([&] { ec.ReadBinFile(f.path(), "back"); }), "");
        EXPECT_EQ(ec.Put("back"), v);
        EXPECT_EQ(ec.PutUnit("back"), "None");
    }
}

TEST(ElementContainerFile, BinaryFileFailures) {
    Scratch f("bin");
    ElementContainer ec;
    ec.Add("data", Vec{1, 2}, "counts");

    // A key that is not stored: the store's report and an empty file.
    EXPECT_EQ(Lines(Captured([&] { ec.SaveToBinFile("nothing", f.path()); })),
              Strings{"nothing is not registered in this map."});
    EXPECT_TRUE(Exists(f.path()));
    // This empty file is the input of the next check, so the order of the two matters.
    EXPECT_EQ(Slurp(f.path()), "");

    // An empty file still adds an empty vector, after the reader's report.
    EXPECT_EQ(Lines(Captured([&] { ec.ReadBinFile(f.path(), "zero"); })),
              (Strings{"NeutronReadBinaryData::ReadData( Char, T ** )", "The size of " + f.path() + " is zero."}));
    EXPECT_EQ(ec.CheckKey("zero"), 1u);
    EXPECT_TRUE(ec.Put("zero").empty());

    // A stored key is refused and keeps its values.
    ec.SaveToBinFile("data", f.path());
    EXPECT_EQ(Lines(Captured([&] { ec.ReadBinFile(f.path(), "data"); })),
              (Strings{"\"data\" has been installed in this container.", "Please choose another Key."}));
    EXPECT_EQ(ec.Put("data"), (Vec{1, 2}));

    // A file whose length is no whole number of doubles gives no values.
    Spit(f.path(), std::string(12, '\1'));
    // Twelve bytes are one and a half doubles.
    Strings lines = Lines(Captured([&] { ec.ReadBinFile(f.path(), "broken"); }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Your target file of " + f.path() + " may be broken. Check its data type and file size !");
    EXPECT_TRUE(ec.Put("broken").empty());

    // An output file that cannot be opened.
    EXPECT_EQ(Lines(Captured([&] { ec.SaveToBinFile("data", f.path() + "_dir/none/x.bin"); })),
              Strings{"Can not open the output-file."});
}
