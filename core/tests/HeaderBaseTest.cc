/*
 * The tests pin down a header that files each key under one of six kinds of value: Int4, Double,
 * String and a vector of each. They add, overwrite, erase, copy and convert values, then read them
 * back by key or by position. Refusals are printed rather than thrown, so Captured collects the
 * output and its exact wording is compared. SixKinds gives the shared sample and kSixKindsLine its
 * one-line text form, which the dump tests write and the InputString and InputFile tests read.
 * Python.h stands first because it may set macros that the standard headers look at.
 */
#include <Python.h>

#include "core/HeaderBase.hh"
#include "core/tests/PyTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

using kolta_test::Captured;
using kolta_test::Lines;
using Strings = std::vector<std::string>;

using kolta_test::PyRef;
using kolta_test::Eval;

namespace {

// PyList_GetItem returns a borrowed reference, so nothing is released here. The UTF-8 buffer
// belongs to the str object, and push_back copies it into a std::string that outlives the list.
// The list may hold only str objects, since PyUnicode_AsUTF8 returns null for anything else.
Strings PyStrings(PyObject* list) {
    Strings out;
    for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) out.push_back(PyUnicode_AsUTF8(PyList_GetItem(list, i)));
    return out;
}

// A header with one key of every kind, the example of the text-line format.
HeaderBase SixKinds() {
    // The C++ type of each argument picks the kind: 3 becomes an Int4 with code 1, 45.5 a Double
    // with code 2, and so on up to code 6 for the list of file names.
    HeaderBase h;
    h.Add("Index", 3);
    h.Add("Ei", 45.5);
    h.Add("Unit", std::string("meV"));
    h.Add("Pixels", std::vector<Int4>{1, 2});
    h.Add("Angles", std::vector<Double>{0.5});
    h.Add("Files", Strings{"a.dat", "b.dat"});
    return h;
}

// Fields are parted by "#,#". The three scalar sections come first, each as count, keys, values;
// the three vector sections follow, each as count and then key, size and elements per vector.
// Strings within a field are joined by a backslash and a comma, numbers by a plain comma, and
// Doubles carry nine decimals.
const char* kSixKindsLine =
    "1#,#Index#,#3#,#1#,#Ei#,#45.500000000#,#1#,#Unit#,#meV#,#1#,#Pixels#,#2#,#1,2#,#1#,#Angles#,#1#,#"
    "0.500000000#,#1#,#Files#,#2#,#a.dat\\,b.dat#,#";
// An empty scalar section still writes three fields, 0 and two "None", while an empty vector
// section writes only its 0. That makes 3 * 3 + 3 = 12 fields.
const char* kEmptyLine = "0#,#None#,#None#,#0#,#None#,#None#,#0#,#None#,#None#,#0#,#0#,#0#,#";

// Every key with its code and value as the getters see them.
void ExpectSameContent(HeaderBase& a, HeaderBase& b) {
    // The text line covers the values and the order of keys within each kind, both of which a copy
    // has to keep.
    EXPECT_EQ(a.DumpToString(), b.DumpToString());
    for (const char* k : {"Index", "Ei", "Unit", "Pixels", "Angles", "Files"}) {
        EXPECT_EQ(a.PutKeyLocation(k), b.PutKeyLocation(k)) << k;
    }
}

}  // namespace

TEST(HeaderBase, KindIsFixedByTheFirstAdd) {
    HeaderBase h;
    h.Add("Ei", 2.5);
    // The 7 is an Int4, and it is not widened to fit the Double already held under "Ei". The
    // refusal only prints, so the value and the code are read back afterwards to show that neither
    // changed.
    std::string out = Captured([&] { h.Add("Ei", 7); });
    EXPECT_EQ(Lines(out), (Strings{"\"Ei\" has been registered for Double in this HeaderBase,",
                                   "you should choose another key."}));
    EXPECT_EQ(h.PutDouble("Ei"), 2.5);
    EXPECT_EQ(h.PutKeyLocation("Ei"), 2u);
    // The aliases refuse with the same words.
    EXPECT_EQ(Captured([&] { h.AddHeader("Ei", std::string("x")); }), out);
    // The message names the kind that is held, not the one offered, so a String and an Int4 vector
    // both give the text that the Int4 gave.
    EXPECT_EQ(Captured([&] { h.add("Ei", std::vector<Int4>{1}); }), out);
}

TEST(HeaderBase, TypeCodesOfEveryKind) {
    HeaderBase h = SixKinds();
    struct Case {
        const char* key;
        UInt4 code;
        const char* search;
    } cases[] = {
        {"Index", 1, "Index is Int4."},           {"Ei", 2, "Ei is Double."},
        {"Unit", 3, "Unit is String."},           {"Pixels", 4, "Pixels is Int4Vector."},
        {"Angles", 5, "Angles is DoubleVector."}, {"Files", 6, "Files is StringVector."},
        {"never", 0, "never is not found in this storage."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.PutKeyLocation(c.key), c.code) << c.key;
        // CheckKey answers 1 for a held key whatever its code is: "Files" has code 6 and still
        // gives 1.
        EXPECT_EQ(h.CheckKey(c.key), c.code > 0 ? 1u : 0u) << c.key;
        EXPECT_EQ(Captured([&] { h.Search(c.key); }), std::string(c.search) + "\n");
    }
}

TEST(HeaderBase, EraseThenAddAnotherKind) {
    HeaderBase h;
    h.Add("k", 1);
    // Erasing a key also frees its kind, so "k" may come back as a StringVector and its code goes
    // from 1 to 6.
    h.Erase("k");
    EXPECT_EQ(h.CheckKey("k"), 0u);
    h.Add("k", Strings{"a"});
    EXPECT_EQ(h.PutKeyLocation("k"), 6u);
    EXPECT_EQ(h.PutStringVector("k"), Strings{"a"});
    h.erase("k");
    EXPECT_TRUE(h.Empty());
}

TEST(HeaderBase, EraseOfAKeyNotHeldReportsAndLeavesKeymap) {
    HeaderBase h;
    h.Add("held", 1);
    // Erase looks the key up before removing it. If that lookup inserted the absent key, Empty
    // would stay false after "held" is gone.
    std::string out = Captured([&] { h.Erase("ghost"); });
    EXPECT_EQ(Lines(out), (Strings{"\"ghost\" cannot be found in the Maps,", "you should choose correct keys."}));
    EXPECT_EQ(h.PutKeyLocation("held"), 1u);
    h.Erase("held");
    EXPECT_TRUE(h.Empty());  // no code-0 entry of "ghost" was left behind
}

TEST(HeaderBase, OverWriteMovesTheKeyToTheEndOfItsNewStore) {
    HeaderBase h;
    h.AddHeader("A", 1);
    h.AddHeader("B", 2);
    h.AddHeader("C", 3);
    // The old entry is taken out and the new value appended, so the later keys move down one
    // place: A=1, B=2, C=3 becomes B=2, C=3, A=5. A position kept from before an OverWrite may
    // then point to another key.
    h.OverWrite("A", 5);
    // The literal 0u is also a null pointer constant and could turn into a std::string key. The
    // const reference leaves only const getters to choose from.
    const HeaderBase& byIndex = h;
    EXPECT_EQ(byIndex.PutInt4(0u), 2);
    EXPECT_EQ(byIndex.PutInt4(1u), 3);
    EXPECT_EQ(byIndex.PutInt4(2u), 5);

    // A change of kind takes B out of the Int4 store, which leaves C=3 at position 0 and A=5 at
    // position 1.
    h.OverWrite("B", 2.5);
    EXPECT_EQ(h.PutKeyLocation("B"), 2u);
    EXPECT_EQ(h.d("B"), 2.5);
    EXPECT_EQ(byIndex.PutInt4(0u), 3);
    EXPECT_EQ(byIndex.PutInt4(1u), 5);

    // An unknown key is reported and stored all the same, so the message does not mean that the
    // value was dropped.
    std::string out = Captured([&] { h.OverWrite("new", 3); });
    EXPECT_EQ(Lines(out), (Strings{"\"new\" cannot be found in the Maps,", "you should choose correct keys."}));
    EXPECT_EQ(h.PutKeyLocation("new"), 1u);
    EXPECT_EQ(h.i("new"), 3);

    // C goes from Int4 through the three vector kinds to String with no Erase in between; unlike
    // Add, OverWrite is not bound by the kind already held.
    h.OverWrite("C", std::vector<Double>{1.0, 2.0});
    EXPECT_EQ(h.dv("C"), (std::vector<Double>{1.0, 2.0}));
    h.OverWrite("C", Strings{"x"});
    EXPECT_EQ(h.sv("C"), Strings{"x"});
    h.OverWrite("C", std::vector<Int4>{4});
    EXPECT_EQ(h.iv("C"), std::vector<Int4>{4});
    h.OverWrite("C", std::string("text"));
    EXPECT_EQ(h.s("C"), "text");
}

TEST(HeaderBase, ScalarGettersConvertBetweenKinds) {
    HeaderBase h;
    h.Add("i", -5);
    h.Add("three", 3);
    h.Add("half", 0.5);
    h.Add("neg", -2.7);
    h.Add("huge", 1e300);
    h.Add("nan", std::nan(""));
    h.Add("txt", std::string("12abc"));
    h.Add("ftxt", std::string("  2.5e1xyz"));
    // Double to Int4 cuts toward zero, so -2.7 gives -2, and 1e300 stops at the largest Int4. Text
    // is read as far as it forms a number of the wanted kind: "  2.5e1xyz" gives 25.0 as a Double,
    // but 2 as an Int4 because the integer ends at the point.
    struct Case {
        const char* key;
        Int4 i;
        Double d;
        const char* s;
    } cases[] = {
        {"i", -5, -5.0, "-5"},
        {"three", 3, 3.0, "3"},
        {"half", 0, 0.5, "0.500000000"},
        {"neg", -2, -2.7, "-2.700000000"},
        {"huge", 2147483647, 1e300, nullptr},
        {"txt", 12, 12.0, "12abc"},
        {"ftxt", 2, 25.0, "  2.5e1xyz"},
    };
    for (const Case& c : cases) {
        std::string out = Captured([&] {
            EXPECT_EQ(h.PutInt4(c.key), c.i) << c.key;
            EXPECT_EQ(h.PutDouble(c.key), c.d) << c.key;
            // The null entry skips the text of 1e300, which is checked by its length and first
            // digits further down.
            if (c.s) {
                EXPECT_EQ(h.PutString(c.key), c.s) << c.key;
            }
        });
        // A conversion that loses digits or ignores trailing text prints nothing; the value alone
        // shows it.
        EXPECT_EQ(out, "") << c.key;
    }
    // NaN has no integer value and is mapped to 0 instead of being cast, which C++ leaves
    // undefined.
    EXPECT_EQ(h.PutInt4("nan"), 0);
    // A Double far beyond 255 characters in fixed notation is cut there.
    EXPECT_EQ(h.PutString("huge").size(), 255u);
    // 1e300 has 301 digits before the point, so a cut at 255 characters drops the last 46 of them
    // along with the decimals. The text is then no longer a number of the same size.
    EXPECT_EQ(h.PutString("huge").substr(0, 4), "1000");
    EXPECT_EQ(h.f("half"), 0.5f);
    // 0.1 has no exact binary form, unlike 0.5, so this shows that the Double is rounded to the
    // same float as the literal 0.1f.
    h.Add("tenth", 0.1);
    EXPECT_EQ(h.f("tenth"), 0.1f);
}

TEST(HeaderBase, TextThatReadsAsZeroIsReportedUnlessItStartsWithZero) {
    // The first character decides whether a zero counts as real. "0abc" passes quietly, while " 0"
    // and "-0" are reported because they begin with a space and a sign.
    struct Case {
        const char* text;
        bool reported;
    } cases[] = {
        {"0", false}, {"000", false}, {"0abc", false}, {"", true}, {"abc", true}, {" 0", true}, {"-0", true},
    };
    for (const Case& c : cases) {
        // Each text needs a new header, since a second Add under "t" would be refused and leave
        // the first text in place.
        HeaderBase h;
        h.Add("t", std::string(c.text));
        std::string outI = Captured([&] { EXPECT_EQ(h.PutInt4("t"), 0) << c.text; });
        // For "-0" the result may be negative zero, which compares equal to 0.0.
        std::string outD = Captured([&] { EXPECT_EQ(h.PutDouble("t"), 0.0) << c.text; });
        if (c.reported) {
            EXPECT_EQ(Lines(outI), (Strings{"HeaderBase::PutInt4(std::string)",
                                            "Failed in converting the variable from std::string to Int4.",
                                            "Anyway, returns zero."}))
                << c.text;
            EXPECT_EQ(Lines(outD), (Strings{"HeaderBase::PutDouble(std::string)",
                                            "Failed in converting the variable from std::string to double.",
                                            "Anyway, returns zero."}))
                << c.text;
        } else {
            EXPECT_EQ(outI + outD, "") << c.text;
        }
    }
}

TEST(HeaderBase, MissingAndVectorKeysInScalarGetters) {
    HeaderBase h;
    h.Add("vec", std::vector<Double>{1.0});
    // A key held as a vector gets the same answer from the numeric getters as a key that is not
    // held at all.
    for (const char* key : {"missing", "vec"}) {
        std::string q = std::string("\"") + key + "\" is not contained in this storage. Returns zero.";
        EXPECT_EQ(Lines(Captured([&] { EXPECT_EQ(h.i(key), 0); })),
                  (Strings{"HeaderBase::PutInt4(std::string)", q}));
        EXPECT_EQ(Lines(Captured([&] { EXPECT_EQ(h.d(key), 0.0); })),
                  (Strings{"HeaderBase::PutDouble(std::string)", q}));
        // The float getter goes through the Double one, so its report carries the name PutDouble.
        EXPECT_EQ(Lines(Captured([&] { EXPECT_EQ(h.f(key), 0.0f); })),
                  (Strings{"HeaderBase::PutDouble(std::string)", q}));
    }
    // The String getter tells the two cases apart: an absent key gives an empty string without a
    // word, while a vector key gives one together with a report from Map::Find.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(h.s("missing"), ""); }), "");
    EXPECT_EQ(Lines(Captured([&] { EXPECT_EQ(h.s("vec"), ""); })),
              (Strings{"Map::Find(std::string)", "Because the key of vec cannot be found in this storage,",
                       "a value of zero is returned."}));
}

TEST(HeaderBase, VectorGettersSearchOnlyTheirOwnStore) {
    HeaderBase h = SixKinds();
    EXPECT_EQ(h.PutInt4Vector("Pixels"), (std::vector<Int4>{1, 2}));
    EXPECT_EQ(h.PutDoubleVector("Angles"), (std::vector<Double>{0.5}));
    EXPECT_EQ(h.PutStringVector("Files"), (Strings{"a.dat", "b.dat"}));
    struct Case {
        const char* name;
        // The three getters return different vector types, so each is wrapped to answer only
        // whether its result was empty, which lets them share one table.
        std::function<bool()> emptyResult;
    } cases[] = {
        {"HeaderBase::PutInt4Vector(std::string)", [&] { return h.iv("Index").empty(); }},
        {"HeaderBase::PutDoubleVector(std::string)", [&] { return h.dv("Index").empty(); }},
        {"HeaderBase::PutStringVector(std::string)", [&] { return h.sv("Index").empty(); }},
    };
    // "Index" is held as an Int4, and no vector getter turns it into a vector of one element.
    for (const Case& c : cases) {
        bool empty = false;
        std::string out = Captured([&] { empty = c.emptyResult(); });
        EXPECT_TRUE(empty) << c.name;
        EXPECT_EQ(Lines(out), (Strings{c.name, "Cannot find your key ! [Index]", "Returns an empty std::vector."}));
    }
    HeaderBase fresh;
    Captured([&] { fresh.PutDoubleVector("x"); });
    EXPECT_TRUE(fresh.Empty());  // the vector getters never touch Keymap
}

TEST(HeaderBase, ScalarLookupsEnterCodeZeroButPureLookupsDoNot) {
    HeaderBase h;
    EXPECT_EQ(h.CheckKey("a"), 0u);
    EXPECT_EQ(h.PutKeyLocation("a"), 0u);
    EXPECT_TRUE(h.Empty());

    // PutString leaves an entry with code 0 for a key it did not find. Empty counts that entry,
    // while CheckKey and PutKeyLocation still answer 0, so Empty being false does not prove that
    // the header holds a value.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(h.PutString("a"), ""); }), "");
    EXPECT_FALSE(h.Empty());
    EXPECT_EQ(h.CheckKey("a"), 0u);
    EXPECT_EQ(h.PutKeyLocation("a"), 0u);

    HeaderBase copy(h);  // code-0 entries travel with copies
    EXPECT_FALSE(copy.Empty());
    // Assignment is tried apart from the copy constructor, as the two are separate operations that
    // must agree on these entries.
    HeaderBase assigned;
    assigned = h;
    EXPECT_FALSE(assigned.Empty());

    // The entry leaves with the key and never reaches the dumps.
    h.Add("a", 1);
    // Add accepted the key although an entry existed, so code 0 does not count as a registered
    // kind.
    EXPECT_EQ(h.i("a"), 1);
    copy.Erase("a");
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(assigned.DumpToString(), kEmptyLine);
}

TEST(HeaderBase, PureLookupsFromSeveralThreads) {
    HeaderBase h = SixKinds();
    std::vector<std::thread> threads;
    std::vector<UInt4> found(4, 0);
    for (size_t t = 0; t < found.size(); ++t) {
        // Each thread adds to its own element of found, and t is captured by value because the
        // loop goes on changing it. All threads share h without a lock, which holds only while
        // CheckKey and PutKeyLocation write nothing: concurrent reads of a std::map are allowed,
        // an insertion beside them is a data race.
        threads.emplace_back([&, t] {
            for (int n = 0; n < 2000; ++n) {
                found[t] += h.CheckKey("Ei") + h.CheckKey("k" + std::to_string(n)) + h.PutKeyLocation("absent");
            }
        });
    }
    // The counts may be read only after the joins, which order the threads' writes before the
    // reads below.
    for (std::thread& th : threads) th.join();
    // Each round adds 1 for "Ei" and 0 for the two absent keys, so 2000 rounds give 2000.
    for (UInt4 f : found) EXPECT_EQ(f, 2000u);
    EXPECT_EQ(h.CheckKey("k7"), 0u);
    HeaderBase copy = SixKinds();
    EXPECT_EQ(h.DumpToString(), copy.DumpToString());
}

TEST(HeaderBase, ClearEmptiesStoresAndKeymap) {
    HeaderBase h = SixKinds();
    // This leaves a code-0 entry, so clear has to drop such entries as well as the real keys for
    // Empty to become true.
    h.PutString("ghost");
    h.clear();
    EXPECT_TRUE(h.Empty());
    EXPECT_EQ(h.DumpToString(), kEmptyLine);
    // No output means that the earlier registration of "Index" went away with its value.
    EXPECT_EQ(Captured([&] { h.Add("Index", 9); }), "");
    EXPECT_EQ(h.i("Index"), 9);
    h.Clear();
    EXPECT_TRUE(h.Empty());
}

TEST(HeaderBase, CopiesAreIndependent) {
    HeaderBase src = SixKinds();
    HeaderBase copy(src);
    // Both a changed and an added key are tried, so a store or key map shared between the two
    // headers would show in src.
    copy.OverWrite("Index", 4);
    copy.Add("extra", 1);
    EXPECT_EQ(src.i("Index"), 3);
    EXPECT_EQ(src.CheckKey("extra"), 0u);

    HeaderBase target;
    target.Add("old", 1);
    // The result of the assignment is copied into a third header, so a later change to result must
    // not reach target.
    HeaderBase result = (target = src);
    result.Add("onlyInResult", 1);
    // Assignment replaces the content and does not merge: "old" is gone, although src holds no
    // such key.
    EXPECT_EQ(target.CheckKey("old"), 0u);
    EXPECT_EQ(target.CheckKey("onlyInResult"), 0u);
    ExpectSameContent(target, src);
    const HeaderBase& self = target;
    // An assignment that cleared its target before copying would empty its own source here.
    target = self;
    ExpectSameContent(target, src);
}

TEST(HeaderBase, ListFormsConvertOrRefuse) {
    HeaderBase h;
    PyRef ints = Eval("[1, -2]");
    PyRef doubles = Eval("[1, 2.5]");
    PyRef strs = Eval("['a', 'b']");
    // The header gets the raw pointer while the PyRef keeps the list. The integer 1 in the second
    // list is accepted as the Double 1.0.
    h.AddInt4List("i", ints.p);
    h.AddDoubleList("d", doubles.p);
    h.AddStringList("s", strs.p);
    EXPECT_EQ(h.iv("i"), (std::vector<Int4>{1, -2}));
    EXPECT_EQ(h.dv("d"), (std::vector<Double>{1.0, 2.5}));
    EXPECT_EQ(h.sv("s"), (Strings{"a", "b"}));

    PyRef empty = Eval("[]");
    PyRef mixed = Eval("[1, 'x']");
    struct Case {
        const char* name;
        const char* type;
        std::function<void(PyObject*)> add;
    } cases[] = {
        {"HeaderBase::AddInt4List( std::string Key, PyObject *List )", "std::vector<Int4>",
         [&](PyObject* l) { h.AddInt4List("new", l); }},
        {"HeaderBase::AddDoubleList( std::string Key, PyObject *List )", "std::vector<Double>",
         [&](PyObject* l) { h.AddDoubleList("new", l); }},
        {"HeaderBase::AddStringList( std::string Key, PyObject *List )", "std::vector<std::string>",
         [&](PyObject* l) { h.AddStringList("new", l); }},
    };
    for (const Case& c : cases) {
        // An empty list is refused as well as a mixed one. In [1, 'x'] the text stops the two
        // number forms and the 1 stops the string form, so one list serves all three.
        for (PyObject* l : {empty.p, mixed.p}) {
            Strings lines = Lines(Captured([&] { c.add(l); }));
            // The index lines.size() - 2 would wrap around with fewer than two lines. The lines
            // are taken from the end because a converter may print its own report before the
            // header's two.
            ASSERT_GE(lines.size(), 2u) << c.name;
            EXPECT_EQ(lines[lines.size() - 2], c.name);
            EXPECT_EQ(lines.back(), std::string("The Python List cannot be converted from Python-List to ") + c.type +
                                        ".Please check each content of the List-object.");
            // A refused list leaves no entry behind, which is also why "new" can be used again in
            // each round.
            EXPECT_EQ(h.CheckKey("new"), 0u) << c.name;
        }
    }
    // The Double converter reports an element it refuses before the header does.
    Strings lines = Lines(Captured([&] { h.AddDoubleList("new", mixed.p); }));
    // Three lines from the converter come before the two from the header.
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "CppToPython::ListToDoubleVector(PyObject*)");

    h.Add("emptyVector", std::vector<Double>());  // an empty vector is a value
    EXPECT_EQ(h.PutKeyLocation("emptyVector"), 5u);
}

TEST(HeaderBase, DumpPrintsSixTables) {
    HeaderBase h;
    // These lengths lie on both sides of the print limit: 22 elements are shown whole, while 23
    // are cut to the first 21 and followed by dots. The shortened form also drops the blanks
    // inside the brackets.
    std::vector<Int4> v22(22), v23(23);
    for (size_t i = 0; i < v23.size(); ++i) v23[i] = static_cast<Int4>(i);
    for (size_t i = 0; i < v22.size(); ++i) v22[i] = static_cast<Int4>(i);
    h.Add("n", -1);
    // One third reads 0.333333 in both dump forms, whereas 1e6 is 1e+06 in the printed one and
    // 1000000.000000 in the list.
    h.Add("third", 1.0 / 3.0);
    h.Add("million", 1e6);
    h.Add("s", std::string("text"));
    h.Add("v22", v22);
    h.Add("v23", v23);
    h.Add("neg", std::vector<Int4>{-1});
    h.Add("none", std::vector<Double>());
    h.Add("dv", std::vector<Double>{0.25, 1e6});
    h.Add("sv", Strings{"x", "y"});
    std::string all22 = "[ 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21 ]";
    std::string first21 = "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20 ......]";
    // Rows keep the order of the Add calls, not that of the alphabet: "third" stands before
    // "million". Each table ends with an empty line, the last one included.
    Strings expected = {"***Int4Map***",
                        "Index\tKey\tValue",
                        "0\tn\t-1",
                        "",
                        "***DoubleMap***",
                        "Index\tKey\tValue",
                        "0\tthird\t0.333333",
                        "1\tmillion\t1e+06",
                        "",
                        "***StringMap***",
                        "Index\tKey\tValue",
                        "0\ts\ttext",
                        "",
                        "***Int4VectorMap***",
                        "Index\tKey\tSize\tValue",
                        "0\tv22\t22\t" + all22,
                        "1\tv23\t23\t" + first21,
                        "2\tneg\t1\t[ -1 ]",
                        "",
                        "***DoubleVectorMap***",
                        "Index\tKey\tSize\tValue",
                        "0\tnone\t0\t[ None ]",
                        "1\tdv\t2\t[ 0.25,1e+06 ]",
                        "",
                        "***StringVectorMap***",
                        "Index\tKey\tSize\tValue",
                        "0\tsv\t2\t[ 'x','y' ]",
                        ""};
    std::string out = Captured([&] { h.Dump(); });
    EXPECT_EQ(Lines(out), expected);
    EXPECT_EQ(Captured([&] { h.dump(); }), out);
    EXPECT_EQ(Captured([&] { h.DumpHeader(); }), out);

    // The list form: printf formats and no empty lines.
    Strings listForm;
    for (const std::string& l : expected) {
        if (!l.empty()) listForm.push_back(l);
    }
    // Only the two rows holding 1e6 differ between the forms; the 0.25 beside it becomes 0.250000.
    for (std::string& l : listForm) {
        if (l == "1\tmillion\t1e+06") l = "1\tmillion\t1000000.000000";
        if (l == "1\tdv\t2\t[ 0.25,1e+06 ]") l = "1\tdv\t2\t[ 0.250000,1000000.000000 ]";
    }
    PyObject* list = h.PyDump();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(PyStrings(list), listForm);
    // PyDump hands its caller a reference to the list, which is given back once the strings have
    // been copied out.
    Py_DECREF(list);
}

TEST(HeaderBase, EmptyHeaderDumps) {
    HeaderBase h;
    h.PutInt4Vector("x");  // no code-0 entry, and none would show anyway
    Captured([&] { h.PutString("ghost"); });
    Strings lines = Lines(Captured([&] { h.Dump(); }));
    // Six tables of three lines each, title, column names and an empty line, make 18, so the sixth
    // title is at index 5 * 3 = 15.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "***Int4Map***");
    EXPECT_EQ(lines[15], "***StringVectorMap***");
    EXPECT_EQ(lines[17], "");
    PyObject* list = h.PyDump();
    // Without the empty lines two rows per table remain, 6 * 2 = 12.
    EXPECT_EQ(PyList_Size(list), 12);
    Py_DECREF(list);
}

TEST(HeaderBase, TextLineOfTheWorkedExample) {
    HeaderBase h = SixKinds();
    EXPECT_EQ(h.DumpToString(), kSixKindsLine);
    h.Add("Count", 7);
    // A second Int4 key joins the existing section instead of opening a new one: the count becomes
    // 2, and the keys and the values each stay in one field.
    EXPECT_EQ(h.DumpToString().substr(0, 25), "2#,#Index\\,Count#,#3,7#,#");

    HeaderBase e;
    EXPECT_EQ(e.DumpToString(), kEmptyLine);
    HeaderBase withEmptyVector;
    // A held but empty vector writes count 1, its key, size 0 and "None", so it stays distinct
    // from a section without keys, which is a lone 0.
    withEmptyVector.Add("Pixels", std::vector<Int4>());
    EXPECT_EQ(withEmptyVector.DumpToString(),
              "0#,#None#,#None#,#0#,#None#,#None#,#0#,#None#,#None#,#1#,#Pixels#,#0#,#None#,#0#,#0#,#");
}

TEST(HeaderBase, TextLineRoundTrip) {
    HeaderBase h = SixKinds();
    h.Add("Count", 7);
    h.Add("tiny", 1e-12);
    h.Add("neg", -0.125);
    h.Add("Note", std::string("two words"));
    h.Add("Empty", std::vector<Double>());
    h.Add("Names", Strings{"only"});
    HeaderBase back;
    EXPECT_EQ(Captured([&] { back.InputString(h.DumpToString()); }), "");
    // The two lines agree even though 1e-12 was lost, because it is written as 0.000000000 both
    // times. Hence the separate look at the value below.
    EXPECT_EQ(back.DumpToString(), h.DumpToString());
    EXPECT_EQ(back.PutDouble(1u), 0.0);  // 1e-12 keeps nine decimals only
    EXPECT_EQ(back.d("neg"), -0.125);
    EXPECT_EQ(back.PutKeyLocation("Empty"), 5u);
    EXPECT_TRUE(back.dv("Empty").empty());
    // Positions count within one kind: "Unit" is String 0 and "Note" is String 1.
    EXPECT_EQ(back.PutString(1u), "two words");

    HeaderBase fromEmpty;
    // With a count of 0 the "None" fields only fill their places and do not become keys.
    fromEmpty.InputString(kEmptyLine);
    EXPECT_TRUE(fromEmpty.Empty());
}

TEST(HeaderBase, TextLineWithCommaJoinedKeys) {
    HeaderBase h;
    // Strings joined by a plain comma are split just like those joined by a backslash and a comma,
    // so "a,b" with "1,2" gives a=1 and b=2.
    h.InputString(
        "2#,#a,b#,#1,2#,#0#,#None#,#None#,#2#,#s1,s2#,#x,y#,#0#,#0#,#1#,#list#,#2#,#p,q#,#");
    EXPECT_EQ(h.i("a"), 1);
    EXPECT_EQ(h.i("b"), 2);
    EXPECT_EQ(h.s("s1"), "x");
    EXPECT_EQ(h.s("s2"), "y");
    EXPECT_EQ(h.sv("list"), (Strings{"p", "q"}));
}

TEST(HeaderBase, TextLineKeepsKeysAlreadyHeld) {
    HeaderBase h;
    h.Add("Index", 99);
    // InputString adds to what the header holds and neither clears nor overwrites it. Only the
    // clashing key is refused, even though its kind is the same, and reading goes on with the
    // sections after it.
    std::string out = Captured([&] { h.InputString(kSixKindsLine); });
    EXPECT_EQ(Lines(out), (Strings{"\"Index\" has been registered for Int4 in this HeaderBase,",
                                   "you should choose another key."}));
    EXPECT_EQ(h.i("Index"), 99);
    EXPECT_EQ(h.d("Ei"), 45.5);
    EXPECT_EQ(h.sv("Files"), (Strings{"a.dat", "b.dat"}));
}

TEST(HeaderBase, ShortOrBrokenTextLines) {
    // The three unreported lines have fewer than the 12 fields that even an empty header writes;
    // the third has 11. The others are long enough but contradict themselves, such as a count of 2
    // beside one key, a count of -1, or a vector of size 2 with no elements after it.
    struct Case {
        const char* line;
        bool reported;
        const char* firstKey;  // the key read before the broken section, if any
    } cases[] = {
        {"", false, nullptr},
        {"1#,#a#,#2#,#", false, nullptr},
        {"0#,#None#,#None#,#0#,#None#,#None#,#0#,#None#,#None#,#0#,#0#,#", false, nullptr},
        {"2#,#onlyone#,#1#,#0#,#None#,#None#,#0#,#None#,#None#,#0#,#0#,#0#,#", true, nullptr},
        {"-1#,#a#,#1#,#0#,#None#,#None#,#0#,#None#,#None#,#0#,#0#,#0#,#", true, nullptr},
        {"1#,#a#,#5#,#1#,#b#,#x#,#0#,#None#,#None#,#3#,#k#,#0#,#", true, "a"},
        {"1#,#a#,#5#,#0#,#None#,#None#,#0#,#None#,#None#,#1#,#v#,#2#,#", true, "a"},
    };
    for (const Case& c : cases) {
        HeaderBase h;
        std::string out = Captured([&] { h.InputString(c.line); });
        if (c.reported) {
            ASSERT_EQ(Lines(out).size(), 2u) << c.line;
            EXPECT_EQ(Lines(out)[0], "HeaderBase::InputString(std::string)");
        } else {
            EXPECT_EQ(out, "") << c.line;
        }
        if (c.firstKey) {
            // Sections read before the broken one stay in the header, so a report does not mean
            // that the header is unchanged.
            EXPECT_EQ(h.CheckKey(c.firstKey), 1u) << c.line;
        } else {
            EXPECT_TRUE(h.Empty()) << c.line;
        }
    }
}

TEST(HeaderBase, InputFileReadsEveryLine) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/kolta-header-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base(dir);
    std::string full = base + "/full.txt", unterminated = base + "/open.txt", missing = base + "/missing.txt";
    HeaderBase written = SixKinds();
    written.Add("Note", std::string("two words"));
    {
        // An empty line, the line with a NUL byte inside, and text after it that
        // lies past the last section.
        std::ofstream f(full, std::ios::binary);
        // The first 20 characters end just before "Ei", so the NUL byte lands at the start of that
        // key. The comparison with SixKinds then holds only if the byte is dropped on reading.
        f << "\n" << std::string(kSixKindsLine, 20) << std::string(1, '\0') << std::string(kSixKindsLine + 20) << "\n"
          << "1#,#Late#,#1#,#";
        // DumpToString's line as it is, without a final newline.
        std::ofstream g(unterminated, std::ios::binary);
        // Both streams are flushed and closed at the end of this block, before InputFile opens the
        // files.
        g << written.DumpToString();
    }
    HeaderBase a;
    EXPECT_EQ(Captured([&] { a.InputFile(full); }), "");
    HeaderBase expected = SixKinds();
    EXPECT_EQ(a.DumpToString(), expected.DumpToString());
    EXPECT_EQ(a.CheckKey("Late"), 0u);

    HeaderBase b;
    EXPECT_EQ(Captured([&] { b.InputFile(unterminated); }), "");
    EXPECT_EQ(b.DumpToString(), written.DumpToString());

    // A missing file is reported and not created.
    for (const std::string& path : {missing, base + "/no/such/dir/x"}) {
        HeaderBase c;
        EXPECT_EQ(Captured([&] { c.InputFile(path); }), "Cannot open " + path + " !\n");
        EXPECT_TRUE(c.Empty());
        EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
    }

    std::remove(full.c_str());
    std::remove(unterminated.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(dir);
}

// Keys are looked up in a std::map and fields are split by position, so a
// header of 100000 keys per kind reads back quickly; a reader that copied the
// rest of the line at each field would need hours.
TEST(HeaderBase, LongTextLineReadsBack) {
    HeaderBase h;
    const int n = 50000;
    for (int k = 0; k < n; ++k) {
        std::string id = std::to_string(k);
        // The letter in front keeps the names apart across kinds, since one key can hold only one
        // kind.
        h.Add("i" + id, k);
        // Multiples of 0.5 are exact in binary and in nine decimals, so the line written from the
        // copy can match character by character.
        h.Add("d" + id, k * 0.5);
        h.Add("s" + id, "v" + id);
    }
    // Many short fields are covered by the loop; these two vectors add single fields that each
    // hold 50000 elements.
    h.Add("iv", std::vector<Int4>(n, -3));
    h.Add("sv", Strings(n, "x"));
    std::string line = h.DumpToString();
    ASSERT_GT(line.size(), 2500000u);
    HeaderBase back;
    EXPECT_EQ(Captured([&] { back.InputString(line); }), "");
    EXPECT_EQ(back.DumpToString(), line);
    EXPECT_EQ(back.i("i49999"), 49999);
    EXPECT_EQ(back.s("s5"), "v5");
}
