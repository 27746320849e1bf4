/*
 * Pins the visible behaviour of TulvParamSet: what it stores, how it answers bad input, and the
 * exact text it prints. Values of different types live in separate tables, so the tests reuse one
 * key across types and check that lookups, replacements and erasure reach the right table. Thrown
 * messages pass through a helper that turns an exception into a string, while printed ones come
 * from gtest's stream capture. A capture has to be closed by its matching read before the same
 * stream is captured again, since gtest allows one capturer per stream.
 */
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Runs f and turns the outcome into text that EXPECT_EQ can compare: the message when an E or a
// type derived from it is thrown, a marker when nothing is. An exception of another type is not
// caught here and fails the test. The marker keeps a missing throw apart from a throw with an
// empty message, which one caller expects.
template <class E>
std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// Bool, Int4 and UInt4 values land in one integer table, so each can be read back as another.
// 4000000000 does not fit a signed 32-bit integer: read as Int4 it becomes 4000000000 - 4294967296
// = -294967296, and read as UInt4 it comes back unchanged.
TEST(TulvParamSet, IntegersShareOneMap) {
    TulvParamSet p;
    p.add("flag", true);
    p.add("big", static_cast<UInt4>(4000000000u));
    EXPECT_EQ(1, p.getInt4("flag"));
    EXPECT_EQ(-294967296, p.getInt4("big"));
    EXPECT_EQ(4000000000u, p.getUInt4("big"));
    EXPECT_TRUE(p.getBool("flag"));
    p.add("n", 1);
    // The bool goes to the table that already holds the Int4 under "n", so the key counts as taken
    // and the refusal carries the Int4 signature.
    EXPECT_EQ("TulvParamSet:add(std::string, Int4):value with the key already contains.:n",
              thrown<std::invalid_argument>([&] { p.add("n", false); }));
    // A refused add leaves the first value in place; false would have read as 0.
    EXPECT_EQ(1, p.getInt4("n"));
}

// A key is unique only within its table: "k" can hold an Int4 and a Double at once, and the key
// list then names it once per table.
TEST(TulvParamSet, KeysAcrossMaps) {
    TulvParamSet p;
    EXPECT_TRUE(p.empty());
    p.add("k", 1);
    p.add("k", 1.5);
    EXPECT_TRUE(p.contain("k"));
    // getKeyList writes debug lines to stdout, so the call sits between capture and read; the
    // newline count below fixes how many lines it prints.
    CaptureStdout();
    const std::vector<std::string> keys = p.getKeyList();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(std::vector<std::string>({"k", "k"}), keys);
    EXPECT_NE(std::string::npos, out.find("Debug TulvParamSet::getKeyLis() funcMatrixMap\n"));
    EXPECT_EQ(10, std::count(out.begin(), out.end(), '\n'));
    // One erase drops the key from both tables, which leaves the set empty. Erasing an unknown key
    // does nothing and must not throw.
    p.erase("k");
    p.erase("absent");
    EXPECT_FALSE(p.contain("k"));
    EXPECT_TRUE(p.empty());
}

TEST(TulvParamSet, EmptyValuesRefused) {
    TulvGaussian g;
    TulvParamSet p;
    std::vector<Double> none;
    const std::string zero = "the size of the value is zero";
    // The lambdas hold p by reference, so all cases act on the same set and the emptiness check
    // after the loop shows that no refused add stored anything.
    const struct {
        const char* name;
        std::function<void()> call;
        std::string reason;
    } cases[] = {
        {"vector", [&] { p.add("v", none); }, zero},
        {"matrix first row empty", [&] { p.add("m", std::vector<std::vector<Double> >{{}, {1.0}}); }, zero},
        {"matrix no row", [&] { p.add("m", std::vector<std::vector<Double> >()); }, zero},
        {"peaks", [&] { p.add("pk", TulvPeakData()); }, zero},
        {"functions", [&] { p.add("f", std::vector<TulvFuncBase*>()); }, zero},
        {"function matrix row", [&] { p.add("fm", std::vector<std::vector<TulvFuncBase*> >{{&g}, {}}); },
         "empty list found"},
    };
    for (const auto& c : cases) {
        const std::string what = thrown<std::invalid_argument>(c.call);
        // Looking for the reason between colons leaves out the signature and the key, so one check
        // serves all the overloads.
        EXPECT_NE(std::string::npos, what.find(":" + c.reason + ":")) << c.name << ": " << what;
    }
    EXPECT_TRUE(p.empty());
    // For a matrix of Double an empty later row is accepted: {{1.0}, {}} is stored with both rows.
    // The function matrix above differs, since {{&g}, {}} is refused.
    p.add("m", std::vector<std::vector<Double> >{{1.0}, {}});
    EXPECT_EQ(2u, p.getRowSize("m"));
}

TEST(TulvParamSet, ReplaceWholeAndElements) {
    TulvParamSet p;
    p.add("k", 1.0);
    // The literal 3 picks the Int4 overload, which looks for an integer parameter only, so the
    // Double under "k" is not found and is not converted.
    EXPECT_EQ("TulvParamSet:replace(std::string&, Int4):Int4 type parameter with specified key not found:k",
              thrown<std::invalid_argument>([&] { p.replace("k", 3); }));
    std::vector<Double> v{1, 2, 3, 4, 5};
    p.add("v", v);
    // Five elements make 4 the last valid index; 5 throws std::out_of_range with an empty message.
    // The read after it shows that element 4 still holds 5.0.
    EXPECT_EQ("", thrown<std::out_of_range>([&] { p.replace("v", 5u, 9.0); }));
    EXPECT_EQ(5.0, p.getDouble("v", 4u));
    p.replace("v", 4u, 9.0);
    EXPECT_EQ(9.0, p.getDouble("v", 4u));
    // replace accepts an empty vector although add refuses one, so a stored vector can have size
    // 0.
    p.replace("v", std::vector<Double>());
    EXPECT_EQ(0u, p.getVectorSize("v"));

    p.add("m", std::vector<std::vector<Double> >{{1, 2, 3}, {4}});
    // The rows have lengths 3 and 1, so a column size of 3 is no bound for the second row.
    EXPECT_EQ(3u, p.getColumnSize("m"));
    // Row 1 holds one element, so column 2 is refused on that row's own length even though row 0
    // has such a column.
    EXPECT_EQ("TulvParamSet:replace(std::string&, UInt4, UInt4, Double):column is out of range:m",
              thrown<std::out_of_range>([&] { p.replace("m", 1u, 2u, 7.0); }));
    // Two rows make row 2 the first invalid one. This text has a space before "row" that the
    // column text lacks, and the comparison is exact.
    EXPECT_EQ("TulvParamSet:replace(std::string&, UInt4, UInt4, Double): row is out of range:m",
              thrown<std::out_of_range>([&] { p.replace("m", 2u, 0u, 7.0); }));
    p.replace("m", 0u, 2u, 7.0);
    EXPECT_EQ(7.0, p.getDouble("m", 0u, 2u));
    // Inside the first row's bounds but past the shorter second row.
    EXPECT_THROW(p.getDouble("m", 1u, 2u), std::out_of_range);
}

// The set stores the addresses of functions, not the functions: a copy holds the same pointers,
// and destroying a set must leave the functions alone, since here they are locals. Whoever fills a
// set keeps its functions alive for as long as they are used through it.
TEST(TulvParamSet, FunctionListsShareFunctions) {
    TulvGaussian g;
    TulvConstant c;
    // On the heap so that it can be destroyed before the copy is read, which shows that the copy
    // has a list of its own.
    TulvParamSet* p = new TulvParamSet();
    p->add("f", std::vector<TulvFuncBase*>{&g, &c});
    TulvParamSet copy(*p);
    delete p;
    EXPECT_EQ(&g, copy.getFuncList("f").at(0));
    copy.replace("f", 1u, &g);
    EXPECT_EQ(&g, copy.getFuncList("f").at(1));
    // Unlike element writes to a Double vector, a bad index or an unknown key for a function list
    // prints to stderr and returns. Index 2 is one past the two entries.
    CaptureStderr();
    copy.replace("f", 2u, &c);
    copy.replace("nof", 0u, &c);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ("Error: TulvParamSet::replace(const stirng&, UInt4, std::vector<TulvFuncBase*>) : index is out of "
              "range: 2, f\n"
              "Error: TulvParamSet::replace(const stirng&, std::vector<TulvFuncBase*>) : function list with "
              "specified key not found: nof\n",
              err);
    copy.add("fm", std::vector<std::vector<TulvFuncBase*> >{{&g, &c}, {&c}});
    // A function matrix does throw: row 1 holds only &c, so column 1 is already past its end.
    EXPECT_EQ("TulvParamSet:replace(std::string&, UInt4, UInt4, TulvFuncBase*): column is out of range:fm",
              thrown<std::out_of_range>([&] { copy.replace("fm", 1u, 1u, &g); }));
    // getFuncListP hands over a vector that the caller must free. The unique_ptr deletes the
    // vector but not the functions it points to.
    std::unique_ptr<std::vector<TulvFuncBase*> > lp(copy.getFuncListP("f"));
    EXPECT_EQ(2u, lp->size());
}

// On an empty set these readers return zero or an empty value instead of throwing, but print
// differently: getDouble writes two lines, getInt4 one and getVectorSize none. The texts are
// compared in full, spelling included.
TEST(TulvParamSet, ReaderErrorLines) {
    TulvParamSet p;
    const struct {
        const char* name;
        std::function<void()> call;
        std::string lines;
    } cases[] = {
        {"getDouble empty", [&] { EXPECT_EQ(0.0, p.getDouble("x")); },
         "Error: TulvParamSet::getDouble : no Double type paameter registed\n"
         "Error: TulvParamSet::getDouble : key for Int4type  parameter not found: x\n"},
        {"getVectorSize empty", [&] { EXPECT_EQ(0u, p.getVectorSize("x")); }, ""},
        {"getInt4 empty", [&] { EXPECT_EQ(0, p.getInt4("x")); },
         "Error: TulvParamSet::getInt4 : no Int4 type parameter registed\n"},
        {"getPeakData empty", [&] { EXPECT_EQ(0u, p.getPeakData("x").size()); },
         "Error: TulvParamSet::getPeakData(const std::string &): no PeakDara registed: x\n"},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        c.call();
        EXPECT_EQ(c.lines, GetCapturedStderr()) << c.name;
    }
    // With a peak list stored the table is no longer empty, so a wrong key now gets the wording
    // for a missing key.
    TulvPeakData d;
    d.add(PEAK, 1, 2, 3, 0, 4);
    p.add("peaks", d);
    CaptureStderr();
    EXPECT_EQ(0u, p.getPeakData("other").size());
    EXPECT_EQ("Error: TulvParamSet::getPeakData(const std::string &): the peak data with the specified key not found: "
              "other\n",
              GetCapturedStderr());
    EXPECT_EQ(1u, p.getPeakData("peaks").size());
}

// Each reader of a table reports an empty table and a missing key with its
// own line and gives its neutral value; on a present key it gives the entry.
TEST(TulvParamSet, TableReadersReportEmptyTablesAndMissingKeys) {
    TulvGaussian g;
    // full holds four values of different types under the one key "k", so each reader has to pick
    // its table by type alone.
    TulvParamSet empty, full;
    std::vector<Double> v{1, 2};
    full.add("k", v);
    full.add("k", std::vector<std::vector<Double> >{{1, 2, 3}, {4, 5, 6}});
    full.add("k", std::vector<TulvFuncBase*>{&g});
    full.add("k", std::vector<std::vector<TulvFuncBase*> >{{&g}});
    const std::string V = "Error: TulvParamSet::getVector(const std::string&): ";
    const std::string D1 = "Error: TulvParamSet::getDouble(const std::string&, const UInt4): ";
    const std::string M = "Error: TulvParamSet::getMatrix(const std::string&): ";
    const std::string D2 = "Error: TulvParamSet::getDouble(const std::string&, const UInt4, const UInt4): ";
    const std::string R = "Error: TulvParamSet::getRowSize(const std::string&): ";
    const std::string C = "Error: TulvParamSet::getColumnSize(const std::string&): ";
    const std::string F = "Error: TulvParamSet::getFuncList(const std::string&): ";
    const std::string FM = "Error: TulvParamSet::getFuncMatrix(const std::string&): ";
    struct Case {
        const char* name;
        std::function<std::string(const TulvParamSet&, const std::string&)> read;  // what was read, as text
        std::string none, missing, present;  // lines on an empty table and a missing key; value of "k"
    };
    // Turns counts and elements alike into the text of a double, so one Case type fits readers
    // with different return types: a size of 2 becomes "2.000000".
    auto n = [](double x) { return std::to_string(x); };
    // The element readers use fixed indexes: index 1 of {1, 2} gives 2, and row 1, column 2 of the
    // 2*3 matrix gives 6.
    const Case cases[] = {
        {"getVector", [&](const TulvParamSet& p, const std::string& k) { return n(p.getVector(k).size()); },
         V + "no std::vector registed: x\n", V + "the vector with specified key not found: x\n", n(2)},
        {"getDouble(i)", [&](const TulvParamSet& p, const std::string& k) { return n(p.getDouble(k, 1u)); },
         D1 + "no std::vector registed: x\n", D1 + "the vector with specified key not found: x\n", n(2)},
        {"getMatrix", [&](const TulvParamSet& p, const std::string& k) { return n(p.getMatrix(k).size()); },
         M + "no matrix registed: x\n", M + "the matrix with the specified key not found: x\n", n(2)},
        {"getDouble(r, c)", [&](const TulvParamSet& p, const std::string& k) { return n(p.getDouble(k, 1u, 2u)); },
         D2 + "no matrix registed: x\n", D2 + "the matrix with the specified key not found: x\n", n(6)},
        {"getRowSize", [&](const TulvParamSet& p, const std::string& k) { return n(p.getRowSize(k)); },
         R + "no matrix registed: x\n", R + "the matrix with the specified key not found: x\n", n(2)},
        {"getColumnSize", [&](const TulvParamSet& p, const std::string& k) { return n(p.getColumnSize(k)); },
         C + "no matrix registed: x\n", C + "the matrix with the specified key not found: x\n", n(3)},
        {"getFuncList", [&](const TulvParamSet& p, const std::string& k) { return n(p.getFuncList(k).size()); },
         F + "no list of functions registed: x\n", F + "not foune the value with the given key: x\n", n(1)},
        {"getFuncListP",
         [&](const TulvParamSet& p, const std::string& k) {
             // Dereferencing l without a test relies on getFuncListP returning a vector, not null,
             // for an empty table and a missing key too.
             std::unique_ptr<std::vector<TulvFuncBase*> > l(p.getFuncListP(k));
             return n(l->size());
         },
         F + "no list of functions registed: x\n", F + "not found the value with the given key: x\n", n(1)},
        {"getFuncMatrix", [&](const TulvParamSet& p, const std::string& k) { return n(p.getFuncMatrix(k).size()); },
         FM + "no matrix of functions registed: x\n", FM + "not found the value with the given key: x\n", n(1)},
    };
    // Three runs per reader: empty table, missing key, present key. The first two must give 0 and
    // one line each, the last its value and no output.
    for (const Case& c : cases) {
        CaptureStderr();
        EXPECT_EQ(n(0), c.read(empty, "x")) << c.name;
        EXPECT_EQ(c.none, GetCapturedStderr()) << c.name;
        CaptureStderr();
        EXPECT_EQ(n(0), c.read(full, "x")) << c.name;
        EXPECT_EQ(c.missing, GetCapturedStderr()) << c.name;
        CaptureStderr();
        EXPECT_EQ(c.present, c.read(full, "k")) << c.name;
        EXPECT_EQ("", GetCapturedStderr()) << c.name;
    }
    // Each index is the first invalid one: 2 in a vector of two, row 2 of two, column 3 of three.
    // These reads print and return 0.0, where replace throws. The lines are expected in call
    // order.
    CaptureStderr();
    EXPECT_EQ(0.0, full.getDouble("k", 2u));
    EXPECT_EQ(0.0, full.getDouble("k", 2u, 0u));
    EXPECT_EQ(0.0, full.getDouble("k", 0u, 3u));
    EXPECT_EQ(D1 + "out of range : 2, k\n" + D2 + "row index id out of range: 2, k\n" + D2 +
                  "column index id out of range: 3, k\n",
              GetCapturedStderr());
}

TEST(TulvParamSet, Dump) {
    TulvParamSet p;
    CaptureStdout();
    p.dump();
    // Sections without entries are left out, so an empty set prints just the title.
    EXPECT_EQ("Parameter Set\n", GetCapturedStdout());
    p.add("a", 5);
    CaptureStdout();
    p.dump();
    EXPECT_EQ("Parameter Set\n"
              "    Int4 type parameter(s)\n"
              "        key      value\n"
              "        a            5\n"
              "\n",
              GetCapturedStdout());
    TulvGaussian g;
    std::vector<Double> vec{1.5, 2};
    p.add("vec", vec);
    p.add("mat", std::vector<std::vector<Double> >{{1, 2}, {3, 4}});
    p.add("fm", std::vector<std::vector<TulvFuncBase*> >{{&g}});
    CaptureStdout();
    p.dump();
    const std::string out = GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("        vec    2 ( 1.5 2)\n")) << out;
    EXPECT_NE(std::string::npos, out.find("        mat 2*2 ( ( 1 2) ( 3 4))\n")) << out;
    EXPECT_NE(std::string::npos, out.find("        key size set(s) of lists\n")) << out;
    // Ties the function matrix line to the end of the output: only its newline may follow, so this
    // section comes last and has no blank line after it.
    EXPECT_EQ(out.size() - 1, out.find("        fm  1*1 ( ( g))\n") + std::string("        fm  1*1 ( ( g))").size())
        << out;
}

TEST(TulvParamSet, DumpOfEverySectionInFull) {
    TulvParamSet p;
    TulvGaussian g;
    TulvLorentzian l;
    p.add("a", 5);
    // This key widens the key column to 10 characters, so the Int4 lines span 21. With only "a"
    // stored the heading "key" sets a width of 3 and the line spans 14.
    p.add("iterations", -12);
    p.add("rate", 0.25);
    // v is added before twelve but printed after it: entries come out in key order, not in order
    // of insertion.
    std::vector<Double> v{1.5, 2}, w{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    p.add("v", v);
    p.add("twelve", w);
    p.add("m", std::vector<std::vector<Double> >{{1, 2, 3}, {4, 5, 6}});
    TulvPeakData peaks;
    // The peak goes in as position, height, width and bounds but prints with the height first and
    // a number for the type last: ( 2 1.5 0.5 1 2 1).
    peaks.add(PEAK, 1.5, 2.0, 0.5, 1.0, 2.0);
    p.add("pk", peaks);
    p.add("fl", std::vector<TulvFuncBase*>{&g, &l});
    p.add("fm", std::vector<std::vector<TulvFuncBase*> >{{&g}, {&l}});
    CaptureStdout();
    p.dump();
    EXPECT_EQ("Parameter Set\n"
              "    Int4 type parameter(s)\n"
              "        key             value\n"
              "        a                   5\n"
              "        iterations        -12\n"
              "\n"
              "    Double type parameter(s)\n"
              "        key                    value\n"
              "        rate   2.500000000000000e-01\n"
              "\n"
              "    Double type std::vector(s)\n"
              "        key    size value\n"
              "        twelve   12 ( 1 2 3 4 5 6 7 8 9 10 11 12)\n"
              "        v         2 ( 1.5 2)\n"
              "\n"
              "    Double type matrix(s)\n"
              "        key size matrix\n"
              "        m   2*3 ( ( 1 2 3) ( 4 5 6))\n"
              "\n"
              "    Peak Data\n"
              "        key size Peaks\n"
              "        pk     1 ( ( 2 1.5 0.5 1 2 1))\n"
              "\n"
              "    List of Functions\n"
              "        key size functions\n"
              "        fl     2 ( g l)\n"
              "\n"
              "    Set of Functions List\n"
              "        key size set(s) of lists\n"
              "        fm  2*1 ( ( g) ( l))\n",
              GetCapturedStdout());
}

}  // namespace
