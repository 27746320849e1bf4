/*
 * Exercises UInt4Container, which keeps UInt4 vectors under keys, Double vectors under a second
 * set of keys, and a header. The tests build their own containers, often with Sample(), run calls
 * inside Captured() and compare both the result and the exact lines printed, so the wording of
 * each checked message counts as behaviour. Keys and positions are counted per kind, which is why
 * many checks come in pairs. The later tests take a container apart into merged keys, sizes and
 * data and rebuild it with MakeContainer. Python.h comes first because it can define macros that
 * change the standard headers.
 */
#include <Python.h>

#include "core/UInt4Container.hh"
#include "core/tests/PyTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <limits>

using kolta_test::Captured;
using kolta_test::Lines;
using U = std::vector<UInt4>;
using D = std::vector<Double>;
using Strings = std::vector<std::string>;

using kolta_test::PyRef;
using kolta_test::Eval;

namespace {

// Gives a header with the single entry RUN. The tests use different run numbers so that a later
// PutInt4("RUN") tells which header a container holds.
HeaderBase RunHeader(Int4 run) {
    HeaderBase h;
    h.Add("RUN", run);
    return h;
}

// a = 1, 2 and b = 3, 4, 5 as UInt4 vectors; w = 0.5 as a Double vector.
UInt4Container Sample() {
    // The header is local and gone after the return; this works because the container copies it,
    // as HeaderHandling checks.
    HeaderBase h = RunHeader(7);
    UInt4Container c(&h);
    c.Add("a", U{1, 2});
    c.Add("b", U{3, 4, 5});
    c.AddDouble("w", D{0.5});
    return c;
}

// Shared by the Put(key) and PutSize(key) rows: for an absent key PutSize prints the report under
// Put's name.
const Strings kMissingPut = {"UInt4Container::Put(Key)", "Cannot find your Key !", "Anyway, a blank vector is returned."};

}  // namespace

TEST(UInt4Container, AddFormsAndDuplicateKeys) {
    UInt4Container c;
    const UInt4 raw[] = {7, 8, 9};
    // Passed as a variable so that the test can check afterwards that the caller's pointer still
    // stands at the start of raw.
    const UInt4* p = raw;
    const Double rawd[] = {1.5, 2.5};
    const Double* pd = rawd;
    std::string out = Captured([&] {
        c.Add("vec", U{1, 2});
        c.Add("ptr", p, 3);
        // A count of 0 is a valid request: the key is stored with an empty vector and takes its
        // place in the merged key below.
        c.Add("none", p, 0);
        // "vec" and "ptr" are already UInt4 keys. The Double side accepts them, since a key has to
        // be unique only within its kind.
        c.AddDouble("vec", D{0.25});
        c.AddDouble("ptr", pd, 2);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(p, raw);
    EXPECT_EQ(c.Put("vec"), (U{1, 2}));
    EXPECT_EQ(c.Put("ptr"), (U{7, 8, 9}));
    EXPECT_EQ(c.Put("none"), U{});
    EXPECT_EQ(c.PutDouble("vec"), D{0.25});
    EXPECT_EQ(c.PutDouble("ptr"), (D{1.5, 2.5}));
    EXPECT_EQ(c.PutMergedKey(), "vec,ptr,none");
    EXPECT_EQ(c.PutMergedKeyDouble(), "vec,ptr");

    // Each form refuses a key its kind holds and keeps the first values.
    const Strings refused = {"\"vec\" has been installed in this container.", "Please choose another Key."};
    EXPECT_EQ(Lines(Captured([&] { c.Add("vec", U{5}); })), refused);
    EXPECT_EQ(Lines(Captured([&] { c.Add("vec", p, 1); })), refused);
    EXPECT_EQ(Lines(Captured([&] { c.AddDouble("vec", D{5.0}); })), refused);
    EXPECT_EQ(Lines(Captured([&] { c.AddDouble("vec", pd, 1); })), refused);
    EXPECT_EQ(c.Put("vec"), (U{1, 2}));
    EXPECT_EQ(c.PutDouble("vec"), D{0.25});
    // The counts still match the five accepted calls, three UInt4 and two Double, so no refused
    // call left an entry behind.
    EXPECT_EQ(c.PutTableSize(), 3u);
    EXPECT_EQ(c.PutTableSizeDouble(), 2u);
}

TEST(UInt4Container, AddFromPythonLists) {
    UInt4Container c;
    // Covers both ends of the UInt4 range; 4294967295 is the largest value that fits.
    PyRef good = Eval("[0, 4294967295, 3]");
    // An integer element is accepted in a Double list and arrives as 1.0.
    PyRef goodD = Eval("[1, 2.5]");
    PyRef empty = Eval("[]");
    EXPECT_EQ(Captured([&] {
                  c.Add("u", good.p);
                  c.AddDouble("d", goodD.p);
                  c.Add("e", empty.p);
              }),
              "");
    EXPECT_EQ(c.Put("u"), (U{0, 4294967295u, 3}));
    EXPECT_EQ(c.PutDouble("d"), (D{1.0, 2.5}));
    // PutSize gives 0 for an absent key as well, so CheckKey is needed to show that the empty list
    // was really stored.
    EXPECT_EQ(c.CheckKey("e"), 1u);
    EXPECT_EQ(c.PutSize("e"), 0u);

    // A list holding an element that does not convert is refused, not stored empty.
    struct Case {
        const char* expr;
        bool isDouble;
    } refused[] = {{"[1, 'x']", false}, {"[True]", false}, {"[1, 4294967296]", false}, {"[1, -3]", false}, {"[1.0]", false},
                   {"[1.0, 'x']", true}, {"[None]", true}};
    // The UInt4 rows cover a string, a bool (refused although Python's bool is a subclass of int),
    // 4294967296 as the first value past the range, a negative number, and a float even though 1.0
    // is whole. In the first two-element rows the leading element is good, so one bad element must
    // refuse the whole list.
    for (const Case& k : refused) {
        PyRef obj = Eval(k.expr);
        std::vector<std::string> lines = Lines(Captured([&] {
            if (k.isDouble)
                c.AddDouble("bad", obj.p);
            else
                c.Add("bad", obj.p);
        }));
        // Must stop the test here: with fewer than three lines, lines.end() - 3 below would point
        // before the start.
        ASSERT_GE(lines.size(), 3u) << k.expr;
        // Only the last three lines are compared, which leaves room for lines printed earlier
        // during the conversion.
        Strings tail(lines.end() - 3, lines.end());
        const std::string op = k.isDouble ? "UInt4Container::AddDouble(std::string,PyObject*)"
                                          : "UInt4Container::Add(std::string,PyObject*)";
        const std::string kind = k.isDouble ? "std::vector<Double>" : "std::vector<UInt4>";
        EXPECT_EQ(tail, (Strings{op, "bad cannot be converted into " + kind + ".", "Anyway, nothing is added."}))
            << k.expr;
        // The two counts are added so that one check covers both kinds; the sum is 0 only when
        // neither holds the key.
        EXPECT_EQ(c.CheckKey("bad") + c.CheckKeyDouble("bad"), 0u) << k.expr;
    }

    // An object that is not a list stores an empty vector after the converter's report.
    PyRef notList = Eval("(1, 2)");
    std::vector<std::string> lines = Lines(Captured([&] { c.Add("t", notList.p); }));
    // Guards the read of lines[0]. Only the first line of the report is fixed by this test.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "CppToPython::ListToUInt4Vector(PyObject*)");
    EXPECT_EQ(c.CheckKey("t"), 1u);
    EXPECT_EQ(c.PutSize("t"), 0u);
}

TEST(UInt4Container, LookupsAndTheirReports) {
    UInt4Container c = Sample();
    // Positions start at 0, follow the order of adding and are counted per kind: "b" is the second
    // UInt4 vector, while "w" is the first Double vector.
    EXPECT_EQ(c.PutIndexNumber("b"), 1u);
    EXPECT_EQ(c.PutIndexNumberDouble("w"), 0u);
    EXPECT_EQ(c.Put(1u), (U{3, 4, 5}));
    EXPECT_EQ(c.PutDouble(0u), D{0.5});
    // Element indices start at 0 too, so index 2 of {3, 4, 5} is 5.
    EXPECT_EQ(c.Put("b", 2), 5u);
    EXPECT_DOUBLE_EQ(c.PutDouble("w", 0), 0.5);
    // CheckKey looks at UInt4 keys alone, so the Double key "w" counts as absent here.
    EXPECT_EQ(c.CheckKey("w"), 0u);
    EXPECT_EQ(c.CheckKeyDouble("w"), 1u);

    // Some rows expect another method's name in the report: operator() prints the operator[]
    // heading, and Put(key, i) prints that of PutIndexNumber, through which an absent key is
    // noticed.
    struct Case {
        const char* name;
        // Each call checks its own fallback value, because the return types differ; the loop then
        // has only the printed lines to compare.
        std::function<void()> call;
        Strings lines;
    } cases[] = {
        {"PutIndexNumber", [&] { EXPECT_EQ(c.PutIndexNumber("zz"), 0u); },
         {"UInt4Container::PutIndexNumber(Key)", "Cannot find your Key !"}},
        {"PutIndexNumberDouble", [&] { EXPECT_EQ(c.PutIndexNumberDouble("zz"), 0u); },
         {"UInt4Container::PutIndexNumberDouble(Key)", "Cannot find your Key !"}},
        {"Put(index)", [&] { EXPECT_EQ(c.Put(5u), U{}); },
         {"UInt4Container::Put(index)", "Input index size is too large", "Anyway, a blank vector is returned."}},
        {"PutDouble(index)", [&] { EXPECT_EQ(c.PutDouble(1u), D{}); },
         {"UInt4Container::PutDouble(index)", "Input index size is too large", "Anyway, a blank vector is returned."}},
        {"Put(key)", [&] { EXPECT_EQ(c.Put("zz"), U{}); }, kMissingPut},
        {"PutDouble(key)", [&] { EXPECT_EQ(c.PutDouble("zz"), D{}); },
         {"UInt4Container::PutDouble(Key)", "Cannot find your Key !", "Anyway, a blank vector is returned."}},
        {"PutSize(key)", [&] { EXPECT_EQ(c.PutSize("zz"), 0u); }, kMissingPut},
        // An absent key gives 0, not element 1 of the vector at position 0.
        {"Put(key, i)", [&] { EXPECT_EQ(c.Put("zz", 1), 0u); },
         {"UInt4Container::PutIndexNumber(Key)", "Cannot find your Key !"}},
        {"PutDouble(key, i)", [&] { EXPECT_EQ(c.PutDouble("zz", 0), 0.0); },
         {"UInt4Container::PutIndexNumberDouble(Key)", "Cannot find your Key !"}},
        {"operator[](index)", [&] { EXPECT_EQ(c[5u], nullptr); },
         {"UInt4Container::operator[](index)", "Input index size is too large", "Anyway, NULL pointer is returned."}},
        {"operator()(index)", [&] { EXPECT_EQ(c(2u), nullptr); },
         {"UInt4Container::operator[](index)", "Input index size is too large", "Anyway, NULL pointer is returned."}},
        {"operator[](key)", [&] { EXPECT_EQ(c["w"], nullptr); },
         {"UInt4Container::operator[]", "Cannot find your Key ! w", "Anyway, NULL pointer is returned."}},
        {"operator()(key)", [&] { EXPECT_EQ(c("zz"), nullptr); },
         {"UInt4Container::operator[]", "Cannot find your Key ! zz", "Anyway, NULL pointer is returned."}},
    };
    // The comparison covers the whole output, so an extra or a missing line fails as well. The
    // name identifies the row.
    for (const Case& k : cases) EXPECT_EQ(Lines(Captured(k.call)), k.lines) << k.name;

    // Silent fallbacks where the position or element index does not exist.
    EXPECT_EQ(Captured([&] {
                  // "a" has elements 0 and 1, so 2 is the first index past the end. The key
                  // exists, hence no report.
                  EXPECT_EQ(c.Put("a", 2), 0u);
                  EXPECT_EQ(c.PutDouble("w", 9), 0.0);
                  // Two UInt4 vectors and one Double vector are held, so positions 2 and 1 are the
                  // first free ones. PutSize and PutName by position stay silent, whereas Put by
                  // position reports such a miss.
                  EXPECT_EQ(c.PutSize(2u), 0u);
                  EXPECT_EQ(c.PutSizeDouble(1u), 0u);
                  EXPECT_EQ(c.PutName(2u), "");
                  EXPECT_EQ(c.PutNameDouble(1u), "");
              }),
              "");
    UInt4Container onlyDouble;
    onlyDouble.AddDouble("w", D{1.0});
    // The fallback position for an absent key is 0, and here no UInt4 vector exists even at 0. The
    // call must still give 0 after the single report, without reading a vector.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(onlyDouble.Put("w", 0), 0u); }),
              "UInt4Container::PutIndexNumber(Key)\nCannot find your Key !\n");
}

TEST(UInt4Container, SizesAndNames) {
    UInt4Container c = Sample();
    c.AddDouble("v", D{1.0, 2.0});
    c.AddDouble("x", D{});
    // Without an argument PutSize counts vectors, not elements, and agrees with PutTableSize.
    EXPECT_EQ(c.PutSize(), 2u);
    EXPECT_EQ(c.PutTableSize(), 2u);
    EXPECT_EQ(c.PutSizeDouble(), 3u);
    EXPECT_EQ(c.PutTableSizeDouble(), 3u);
    // With a position or a key it is the length of that one vector: position 1 is "b" with three
    // elements.
    EXPECT_EQ(c.PutSize(1u), 3u);
    EXPECT_EQ(c.PutSize("a"), 2u);
    EXPECT_EQ(c.PutSizeDouble(1u), 2u);
    // "x" is held but empty, so this 0 is a real length and not the fallback for an absent key.
    EXPECT_EQ(c.PutSizeDouble("x"), 0u);
    EXPECT_EQ(c.PutName(1u), "b");
    EXPECT_EQ(c.PutNameDouble(2u), "x");
}

TEST(UInt4Container, PointerAccessLendsTheStoredVector) {
    UInt4Container c = Sample();
    // All four forms, brackets or parentheses with key or position, must give the same address,
    // that of the vector inside the container.
    std::vector<UInt4>* p = c["b"];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, c(1u));
    EXPECT_EQ(p, c("b"));
    EXPECT_EQ(p, c[1u]);
    // Growing the vector may move its elements but not the vector object, so p stays valid and the
    // container sees the new element.
    p->push_back(6);
    EXPECT_EQ(c.Put("b"), (U{3, 4, 5, 6}));
}

TEST(UInt4Container, CopiesAreDeepAndStartWithoutConverter) {
    UInt4Container src = Sample();
    // Set up before copying, so that the copy and the assignment below both start from a container
    // on which the converter was requested.
    src.SetupPythonConverter();
    UInt4Container copy(src);
    // Changes the copy in three ways, an element, the header and a new key; each is then looked up
    // in src, which must not show it.
    copy("a")->at(0) = 100;
    copy.PutHeaderPointer()->OverWrite("RUN", 8);
    copy.Add("c", U{9});
    EXPECT_EQ(src.Put("a"), (U{1, 2}));
    EXPECT_EQ(src.PutHeaderPointer()->PutInt4("RUN"), 7);
    EXPECT_EQ(src.CheckKey("c"), 0u);

    UInt4Container target;
    // Gives the target contents of both kinds beforehand. The merged keys "a,b" and "w" below then
    // show that assignment replaces them and does not append.
    target.Add("old", U{1});
    target.AddDouble("oldd", D{1.0});
    target.SetupPythonConverter();
    UInt4Container result = (target = src);
    EXPECT_EQ(target.PutMergedKey(), "a,b");
    EXPECT_EQ(target.PutMergedKeyDouble(), "w");
    EXPECT_EQ(target.PutHeader().PutInt4("RUN"), 7);
    // The result is a further copy, not the target itself.
    result("a")->at(0) = 50;
    EXPECT_EQ(target.Put("a"), (U{1, 2}));
    // The write through result must reach neither the target nor the source behind it.
    EXPECT_EQ(src("a")->at(0), 1u);

    // Self-assignment keeps everything (through a reference, as code meets it).
    UInt4Container& same = target;
    target = same;
    // An assignment that cleared the target before copying would lose these five values when
    // source and target are the same object.
    EXPECT_EQ(target.PutMergedDataVector(), (U{1, 2, 3, 4, 5}));
}

TEST(UInt4Container, HeaderHandling) {
    HeaderBase h = RunHeader(3);
    UInt4Container c(&h);
    // Changes the caller's header after construction. The container still answers 3, so it holds a
    // copy; the new value arrives only through InputHeader.
    h.OverWrite("RUN", 4);
    EXPECT_EQ(c.PutHeader().PutInt4("RUN"), 3);
    c.InputHeader(h);
    EXPECT_EQ(c.PutHeaderPointer()->PutInt4("RUN"), 4);
    // The cast gives the null a type, so that the constructor taking a header pointer is the one
    // called.
    UInt4Container fromNull(static_cast<HeaderBase*>(nullptr));
    // A null header still leaves the container with an empty header of its own, so the pointer can
    // be used without a null check.
    ASSERT_NE(fromNull.PutHeaderPointer(), nullptr);
    EXPECT_TRUE(fromNull.PutHeaderPointer()->Empty());
}

// A header lent by PutHeaderPointer is the container's for its whole life:
// every call that gives the container a new header refills that one.
TEST(UInt4Container, LentHeaderOutlivesEveryNewHeader) {
    UInt4Container c;
    c.Add("counts", U{1, 2});
    // Taken before the container is given any header, so the address belongs to the one it was
    // created with.
    HeaderBase* lent = c.PutHeaderPointer();
    HeaderBase h5 = RunHeader(5);
    c.InputHeader(h5);
    EXPECT_EQ(c.PutHeaderPointer(), lent);
    EXPECT_EQ(lent->PutInt4("RUN"), 5);
    // Source and destination are the same header here; emptying it before copying would lose RUN.
    c.InputHeader(*lent);  // from itself
    EXPECT_EQ(lent->PutInt4("RUN"), 5);

    // One key, one size and one value: this adds "a" = {7} and brings a header with run 6.
    c.MakeContainer("a", U{1}, U{7}, RunHeader(6));
    EXPECT_EQ(c.PutHeaderPointer(), lent);
    EXPECT_EQ(lent->PutInt4("RUN"), 6);

    HeaderBase h7 = RunHeader(7);
    UInt4Container other(&h7);
    // Assignment replaces the vectors, yet has to refill the lent header instead of swapping in
    // another one.
    c = other;
    EXPECT_EQ(c.PutHeaderPointer(), lent);
    EXPECT_EQ(lent->PutInt4("RUN"), 7);
}

TEST(UInt4Container, OperationsWithoutEffect) {
    UInt4Container c = Sample();
    UInt4Container other;
    // "z" is a key that c lacks, so an operator that did combine the two would show up in the
    // merged keys.
    other.Add("z", U{1});
    struct Case {
        // The compound operators are checked by address to return c itself. The binary ones return
        // a container with the keys of the left operand.
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {[&] { c.Reverse(); }, "UInt4Container::Reverse() not implemented yet"},
        {[&] { EXPECT_EQ(&(c += other), &c); }, "operator += for UInt4Container was not implemented"},
        {[&] { EXPECT_EQ(&(c -= other), &c); }, "operator -= for UInt4Container was not implemented"},
        {[&] { EXPECT_EQ(&(c *= other), &c); }, "operator *= for UInt4Container was not implemented"},
        {[&] { EXPECT_EQ(&(c /= other), &c); }, "operator /= for UInt4Container was not implemented"},
        {[&] { EXPECT_EQ((c + other).PutMergedKey(), "a,b"); }, "operator + for UInt4Container was not implemented"},
        {[&] { EXPECT_EQ((c - other).PutMergedKey(), "a,b"); }, "operator - for UInt4Container was not implemented"},
        {[&] { EXPECT_EQ((c * other).PutMergedKey(), "a,b"); }, "operator * for UInt4Container was not implemented"},
        {[&] { EXPECT_EQ((c / other).PutMergedKey(), "a,b"); }, "operator / for UInt4Container was not implemented"},
    };
    for (const Case& k : cases) EXPECT_EQ(Lines(Captured(k.call)), Strings{k.line});
    // After all nine calls the data of c is what Sample() put there.
    EXPECT_EQ(c.PutMergedDataVector(), (U{1, 2, 3, 4, 5}));
}

TEST(UInt4Container, ConvertIntoElementContainer) {
    HeaderBase h = RunHeader(5);
    UInt4Container c(&h);
    c.Add("n", U{1, 2});
    c.AddDouble("w", D{3.0});
    ElementContainer ec = c.ConvertIntoElementContainer();
    // Only UInt4 vectors are carried over; the Double vector "w" does not appear in the result.
    EXPECT_EQ(ec.PutKeys(), Strings{"n"});
    // The integers become Double values, and the units and the X, Y and E keys are filled with the
    // word "None".
    EXPECT_EQ(ec.Put("n"), (D{1.0, 2.0}));
    EXPECT_EQ(ec.PutUnit("n"), "None");
    EXPECT_EQ(ec.PutXKey(), "None");
    EXPECT_EQ(ec.PutYKey(), "None");
    EXPECT_EQ(ec.PutEKey(), "None");
    EXPECT_EQ(ec.PutHeader().PutInt4("RUN"), 5);

    // A key doubled through MakeContainer is refused by the spectrum and skipped.
    UInt4Container twice;
    // MakeContainer takes the repeated key: sizes {1, 1} cut {4, 5} into two vectors, {4} and {5},
    // both named "k".
    twice.MakeContainer("k,k", U{1, 1}, U{4, 5}, HeaderBase());
    ElementContainer ec2;
    std::string out = Captured([&] { ec2 = twice.ConvertIntoElementContainer(); });
    EXPECT_EQ(Lines(out), (Strings{"\"k\" has been installed in this container.", "Please choose another Key."}));
    // The first "k" stays and the second is the one refused, so {4.0} is kept.
    EXPECT_EQ(ec2.Put("k"), D{4.0});

    EXPECT_EQ(UInt4Container().ConvertIntoElementContainer().PutSize(), 0u);
}

TEST(UInt4Container, DumpsWithoutLimit) {
    UInt4Container c = Sample();
    c.Add("z", U{});
    // DumpKey lists both kinds, each numbered from 0, with the UInt4 keys first. DumpValue below
    // prints the UInt4 vectors only.
    EXPECT_EQ(Captured([&] { c.DumpKey(); }),
              "std::vector<UInt4>\t0\ta\nstd::vector<UInt4>\t1\tb\nstd::vector<UInt4>\t2\tz\n"
              "std::vector<Double>\t0\tw\n");
    EXPECT_EQ(Captured([&] { c.DumpValue(); }),
              "std::vector<UInt4>  a [1,2]\nstd::vector<UInt4>  b [3,4,5]\n"
              "std::vector<UInt4>  z [The size of vector is zero.]\n");
    EXPECT_EQ(Captured([&] { c.DumpFromVectorContainer(); }),
              "a\t2\t[1,2]\nb\t3\t[3,4,5]\nz\t0\t[The size of vector is zero.]\n");
    std::string header = Captured([&] { c.PutHeaderPointer()->Dump(); });
    // An empty header text would let the next check pass without showing that Dump() prints the
    // header at all.
    ASSERT_FALSE(header.empty());
    // Built from the two separate dumps, so the test fixes their order without repeating the
    // header's own format.
    EXPECT_EQ(Captured([&] { c.Dump(); }), header + Captured([&] { c.DumpValue(); }));
}

TEST(UInt4Container, DumpsWithLimit) {
    UInt4Container c;
    c.Add("a", U{1, 2, 3, 4, 5});
    const UInt4* none = nullptr;
    // A null pointer is accepted together with a count of 0 and stores an empty vector.
    c.Add("e", none, 0);
    struct Case {
        UInt4 n;
        const char* a;
    } cases[] = {
        {3, "[ 1,2,3 ,..... ]"},
        {5, "[ 1,2,3,4,5 ]"},
        {9, "[ 1,2,3,4,5 ]"},
        {0, "[ ... ]"},
    };
    // With five elements held, a limit of 3 shows three and then dots, while 5 and 9 show all
    // without dots. The limit is a maximum, not a required length.
    for (const Case& k : cases) {
        // A limit of 0 takes precedence over the text for an empty vector, so "e" prints dots as
        // well.
        const std::string e = k.n == 0 ? "[ ... ]" : "[ The size of vector is zero.]";
        // DumpValue with a limit puts the position first; DumpFromVectorContainer prints the same
        // line without it.
        EXPECT_EQ(Captured([&] { c.DumpValue(k.n); }),
                  std::string("0\ta\t5\t") + k.a + "\n1\te\t0\t" + e + "\n")
            << k.n;
        EXPECT_EQ(Captured([&] { c.DumpFromVectorContainer(k.n); }), std::string("a\t5\t") + k.a + "\ne\t0\t" + e + "\n")
            << k.n;
    }
    c.PutHeaderPointer()->Add("RUN", 1);
    std::string header = Captured([&] { c.PutHeaderPointer()->Dump(); });
    EXPECT_EQ(Captured([&] { c.Dump(2); }), header + Captured([&] { c.DumpValue(2); }));
}

TEST(UInt4Container, MergedForm) {
    UInt4Container empty;
    // The word NULL stands for a kind without vectors, and MakeContainer reads it back in that
    // sense.
    EXPECT_EQ(empty.PutMergedKey(), "NULL");
    EXPECT_EQ(empty.PutMergedKeyDouble(), "NULL");
    EXPECT_EQ(empty.PutSizeVector(), U{});
    EXPECT_EQ(empty.PutMergedDataVector(), U{});
    EXPECT_EQ(empty.PutMergedDataVectorDouble(), D{});

    UInt4Container c = Sample();
    c.Add("w", U{});  // the same name as a Double key is allowed
    c.AddDouble("v", D{1.5, 2.5});
    EXPECT_EQ(c.PutMergedKey(), "a,b,w");
    // The sizes say how to cut the merged data: 2, 3 and 0 split {1, 2, 3, 4, 5} into {1, 2}, {3,
    // 4, 5} and an empty vector. Without the 0 the key "w" would have no size.
    EXPECT_EQ(c.PutSizeVector(), (U{2, 3, 0}));
    EXPECT_EQ(c.PutMergedDataVector(), (U{1, 2, 3, 4, 5}));
    EXPECT_EQ(c.PutMergedKeyDouble(), "w,v");
    EXPECT_EQ(c.PutSizeVectorDouble(), (U{1, 2}));
    EXPECT_EQ(c.PutMergedDataVectorDouble(), (D{0.5, 1.5, 2.5}));

    // The six parts and the header rebuild a copy.
    UInt4Container rebuilt;
    EXPECT_EQ(Captured([&] {
                  rebuilt.MakeContainer(c.PutMergedKey(), c.PutSizeVector(), c.PutMergedDataVector(),
                                        c.PutMergedKeyDouble(), c.PutSizeVectorDouble(),
                                        c.PutMergedDataVectorDouble(), c.PutHeader());
              }),
              "");
    // Compared by position as well as by name, because the order of the vectors has to survive the
    // round trip.
    for (UInt4 i = 0; i < c.PutSize(); ++i) {
        EXPECT_EQ(rebuilt.PutName(i), c.PutName(i));
        EXPECT_EQ(rebuilt.Put(i), c.Put(i));
    }
    for (UInt4 i = 0; i < c.PutSizeDouble(); ++i) {
        EXPECT_EQ(rebuilt.PutNameDouble(i), c.PutNameDouble(i));
        EXPECT_EQ(rebuilt.PutDouble(i), c.PutDouble(i));
    }
    // The loops run over the counts of c and would miss surplus vectors in the rebuilt container,
    // so the counts are compared too.
    EXPECT_EQ(rebuilt.PutSize(), c.PutSize());
    EXPECT_EQ(rebuilt.PutSizeDouble(), c.PutSizeDouble());
    EXPECT_EQ(rebuilt.PutHeader().PutInt4("RUN"), 7);
}

TEST(UInt4Container, MakeContainerRefusesInconsistentInput) {
    const Strings countMismatch = {"UInt4Container::MakeContainer(....)",
                                   "The std::vector sizes of the first and second arguments ",
                                   "are not equal. -- reject!!"};
    const Strings dataMismatch = {
        "UInt4Container::MakeContainer(....)",
        "The std::vector size of the thired argument is inconsistent with the content of the second argument."};
    const UInt4 kMax = std::numeric_limits<UInt4>::max();
    struct Case {
        const char* name;
        std::string keys;
        U sizes;
        U data;
        Strings lines;
        std::string merged;
    } cases[] = {
        {"fits", "a,b", {2, 3}, {1, 2, 3, 4, 5}, {}, "a,b"},
        {"data too short", "a,b", {2, 2}, {1, 2, 3, 4, 5}, dataMismatch, "NULL"},
        {"one size for two keys", "a,b", {5}, {1, 2, 3, 4, 5}, countMismatch, "NULL"},
        {"NULL ignores the rest", "NULL", {1}, {7}, {}, "NULL"},
        {"empty pieces dropped", ",a,,b,", {1, 1}, {1, 2}, {}, "a,b"},
        {"no pieces, data left", ",", {}, {1}, dataMismatch, "NULL"},
        // Sizes that wrap around 32 bits to the data length are refused.
        {"wrapping sizes", "a,b", {kMax, 2}, {9}, dataMismatch, "NULL"},
    };
    // There must be one size per key, and the sizes must add up to the data length: {2, 3} fits
    // five values, {2, 2} does not. The single size 5 has the right sum but is refused for its
    // count. In the wrapping row 4294967295 + 2 is 4294967297, which in 32 bits becomes 1, the
    // number of values given.
    for (const Case& k : cases) {
        UInt4Container c;
        // Run 1 is there to be replaced: the header of the call is taken over even when its
        // vectors are refused.
        c.InputHeader(RunHeader(1));
        std::string out = Captured([&] { c.MakeContainer(k.keys, k.sizes, k.data, RunHeader(2)); });
        EXPECT_EQ(Lines(out), k.lines) << k.name;
        EXPECT_EQ(c.PutMergedKey(), k.merged) << k.name;
        EXPECT_EQ(c.PutHeader().PutInt4("RUN"), 2) << k.name;
    }

    // A refused UInt4 part stops before the Double part.
    UInt4Container c;
    // One key with two sizes fails the count check. The Double part would fit by itself, so its
    // absence shows that the call ended early.
    std::string out = Captured([&] { c.MakeContainer("a", U{1, 1}, U{1, 2}, "w", U{1}, D{0.5}, RunHeader(3)); });
    EXPECT_EQ(Lines(out), countMismatch);
    EXPECT_EQ(c.PutTableSizeDouble(), 0u);
    EXPECT_EQ(c.PutHeader().PutInt4("RUN"), 3);

    // A refused Double part keeps the rebuilt UInt4 vectors.
    out = Captured([&] { c.MakeContainer("a", U{2}, U{1, 2}, "w", U{2}, D{0.5}, HeaderBase()); });
    // The Double size asks for two values and only one is given.
    EXPECT_EQ(Lines(out), dataMismatch);
    EXPECT_EQ(c.Put("a"), (U{1, 2}));
    EXPECT_EQ(c.PutTableSizeDouble(), 0u);

    // NULL UInt4 part, Double part rebuilt.
    UInt4Container d;
    // Sizes {1, 0} give "w" the only value and leave "v" empty but present.
    d.MakeContainer("NULL", U{}, U{}, "w,v", U{1, 0}, D{0.5}, HeaderBase());
    EXPECT_EQ(d.PutMergedKeyDouble(), "w,v");
    EXPECT_EQ(d.PutDouble("w"), D{0.5});
}

TEST(UInt4Container, MakeContainerAppendsBehindHeldVectors) {
    UInt4Container c;
    c.Add("a", U{9});
    c.MakeContainer("a", U{2}, U{1, 2}, HeaderBase());
    // Unlike Add, MakeContainer does not refuse a key that is already held; it appends a second
    // vector under the same name.
    EXPECT_EQ(c.PutMergedKey(), "a,a");
    // CheckKey gives the number of vectors with that key, not just 0 or 1.
    EXPECT_EQ(c.CheckKey("a"), 2u);
    // Lookup by key finds the first match, so the second "a" can be reached only by its position.
    EXPECT_EQ(c.Put("a"), U{9});
    EXPECT_EQ(c.Put(1u), (U{1, 2}));
}
