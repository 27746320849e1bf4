/*
 * Checks the conversions between Python lists and C++ vectors in both directions. Incoming lists
 * are evaluated from Python text, converted, and compared with the expected vector, the printed
 * report and the Python error state. A single unsuitable element voids the whole list, and the
 * conversions differ in whether they report that. Outgoing lists are compared through their repr.
 * Python.h comes first because it may define macros that affect the standard headers.
 */
#include <Python.h>

#include "core/CppToPython.hh"
#include "core/tests/PyTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <memory>

using kolta_test::Captured;
using kolta_test::Lines;

using kolta_test::PyRef;
using kolta_test::Eval;

namespace {

// PyObject_Repr returns a new reference, which r releases. The UTF-8 buffer belongs to that
// object, so it is copied into the returned string before r goes out of scope.
std::string Repr(PyObject* o) {
    PyRef r(PyObject_Repr(o));
    return PyUnicode_AsUTF8(r.get());
}

const char* kNotListLines[] = {"The given object is not a Python-List object.",
                               "Anyway, the null-vector generated in this method is returned."};

}  // namespace

TEST(CppToPython, DoubleListConversions) {
    CppToPython c;
    struct Case {
        const char* list;
        std::vector<Double> expected;
        // An empty list and a refused one both give an empty vector; the printed report is what
        // tells them apart.
        bool reported;
    } cases[] = {
        {"[]", {}, false},
        {"[1, 2.5]", {1.0, 2.5}, false},
        {"[True, 2]", {}, true},
        {"[1.0, 'a']", {}, true},
        {"[2**70]", {1180591620717411303424.0}, false},
    };
    // True is refused although Python's bool is a subclass of int. 2**70 is a power of two and so
    // fits a Double exactly, which permits the exact comparison.
    for (const Case& k : cases) {
        PyRef l = Eval(k.list);
        std::vector<Double> got;
        std::string out = Captured([&] { got = c.ListToDoubleVector(l.get()); });
        EXPECT_EQ(got, k.expected) << k.list;
        if (k.reported) {
            std::vector<std::string> lines = Lines(out);
            ASSERT_EQ(lines.size(), 3u) << k.list;
            EXPECT_EQ(lines[0], "CppToPython::ListToDoubleVector(PyObject*)");
            EXPECT_EQ(lines[1], "The type of each element of Python-Listis not Double, long or int.");
            EXPECT_EQ(lines[2], "The target Python-List-object cannnot be converted into a vector<Double>");
        } else {
            EXPECT_EQ(out, "") << k.list;
        }
    }
}

// Unlike the Double conversion, the integer ones refuse a list without printing. Each list runs
// through both the signed and the unsigned form, as a value may suit just one: 4294967295 is a
// UInt4 but no Int4, and -3 the reverse.
TEST(CppToPython, IntegerListConversions) {
    CppToPython c;
    struct Case {
        const char* list;
        std::vector<Int4> int4;
        std::vector<UInt4> uint4;
    } cases[] = {
        {"[]", {}, {}},
        {"[1, 2.5]", {}, {}},
        {"[True, 2]", {}, {}},
        {"[-3, 4]", {-3, 4}, {}},  // a negative value is no UInt4
        {"[0, -1]", {0, -1}, {}},
        {"[2147483647, 0]", {2147483647, 0}, {2147483647u, 0u}},
        {"[2147483647, -2147483648]", {2147483647, -2147483647 - 1}, {}},
        {"[4294967295]", {}, {4294967295u}},
        {"[2**32 + 5]", {}, {}},  // out of range is refused, never wrapped
        {"[2**80]", {}, {}},
    };
    // Wrapping would turn 2**32 + 5 into 5, a plausible wrong value, so the expected result is an
    // empty vector. 2**80 exceeds 64-bit integers as well.
    for (const Case& k : cases) {
        PyRef l = Eval(k.list);
        std::string out = Captured([&] {
            EXPECT_EQ(c.ListToInt4Vector(l.get()), k.int4) << k.list;
            EXPECT_EQ(c.ListToUInt4Vector(l.get()), k.uint4) << k.list;
            // The pointer forms hand over ownership, so unique_ptr frees the vector. A refused
            // list still gives a vector here, an empty one, not null.
            std::unique_ptr<std::vector<Int4> > pi(c.ListToInt4VectorP(l.get()));
            ASSERT_NE(pi, nullptr);
            EXPECT_EQ(*pi, k.int4) << k.list;
            std::unique_ptr<std::vector<UInt4> > pu(c.ListToUInt4VectorP(l.get()));
            ASSERT_NE(pu, nullptr);
            EXPECT_EQ(*pu, k.uint4) << k.list;
        });
        EXPECT_EQ(out, "") << k.list;
        // An overflow inside the Python API sets an exception; left pending, it would surface in
        // some later, unrelated call.
        EXPECT_FALSE(PyErr_Occurred()) << k.list;
    }
}

TEST(CppToPython, StringListConversions) {
    CppToPython c;
    PyRef ok = Eval("['a', 'b\\x00c', '\\u00e9']");
    EXPECT_EQ(c.ListToStringVector(ok.get()), (std::vector<std::string>{"a", "b", "\xc3\xa9"}));
    PyRef mixed = Eval("['a', 1]");
    EXPECT_TRUE(c.ListToStringVector(mixed.get()).empty());
    // A lone surrogate has no UTF-8 form, so encoding fails; the list is refused and the Python
    // error must be cleared.
    PyRef surrogate = Eval("['\\ud800']");
    EXPECT_TRUE(c.ListToStringVector(surrogate.get()).empty());
    EXPECT_FALSE(PyErr_Occurred());
    // Instances of a list subclass count as lists too.
    PyRef sub = Eval("type('L', (list,), {})(['x', 'y'])");
    EXPECT_EQ(c.ListToStringVector(sub.get()), (std::vector<std::string>{"x", "y"}));
}

TEST(CppToPython, NonListArgumentsReportThreeLines) {
    CppToPython c;
    // Each call returns whether its result was the empty (never null) vector.
    struct Call {
        const char* name;
        // The common signature lets value and pointer forms share one loop; the lambdas for
        // pointer forms also free the vector.
        std::function<bool(PyObject*)> run;
    } calls[] = {
        {"ListToDoubleVector", [&](PyObject* o) { return c.ListToDoubleVector(o).empty(); }},
        {"ListToInt4Vector", [&](PyObject* o) { return c.ListToInt4Vector(o).empty(); }},
        {"ListToInt4VectorVector", [&](PyObject* o) { return c.ListToInt4VectorVector(o).empty(); }},
        {"ListToUInt4VectorP",
         [&](PyObject* o) {
             std::unique_ptr<std::vector<UInt4> > p(c.ListToUInt4VectorP(o));
             return p != nullptr && p->empty();
         }},
        {"ListToStringVectorP",
         [&](PyObject* o) {
             std::unique_ptr<std::vector<std::string> > p(c.ListToStringVectorP(o));
             return p != nullptr && p->empty();
         }},
        {"ListToDoubleVectorP",
         [&](PyObject* o) {
             std::unique_ptr<std::vector<Double> > p(c.ListToDoubleVectorP(o));
             return p != nullptr && p->empty();
         }},
    };
    // A tuple holds suitable numbers and is still refused: the type of the container decides, not
    // its elements.
    for (const char* objtext : {"(1, 2)", "{1: 2}", "None"}) {
        PyRef o = Eval(objtext);
        for (const Call& call : calls) {
            bool empty = false;
            std::string out = Captured([&] { empty = call.run(o.get()); });
            EXPECT_TRUE(empty) << call.name << " " << objtext;
            std::vector<std::string> lines = Lines(out);
            ASSERT_EQ(lines.size(), 3u) << call.name << " " << objtext;
            // The first line names the method that was called, so a form that delegates to another
            // must still report under its own name.
            EXPECT_EQ(lines[0], std::string("CppToPython::") + call.name + "(PyObject*)");
            EXPECT_EQ(lines[1], kNotListLines[0]);
            EXPECT_EQ(lines[2], kNotListLines[1]);
        }
    }
}

// Here a bad element gives null, whereas the integer pointer forms give an empty vector. An empty
// list gives a vector without elements, so null stands for failure alone.
TEST(CppToPython, DoubleVectorPFailsWithFiveLines) {
    CppToPython c;
    PyRef bad = Eval("['s']");
    std::vector<Double>* p = NULL;
    std::string out = Captured([&] { p = c.ListToDoubleVectorP(bad.get()); });
    EXPECT_EQ(p, nullptr);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "CppToPython::ListToDoubleVectorP(PyObject*)");
    EXPECT_EQ(lines[4], "The conversion from a Python-List to a vector<Double>* is failed.");
    PyRef empty = Eval("[]");
    std::unique_ptr<std::vector<Double> > e(c.ListToDoubleVectorP(empty.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->empty());
}

TEST(CppToPython, NestedInt4Lists) {
    CppToPython c;
    struct Case {
        const char* list;
        std::vector<std::vector<Int4> > expected;
    } cases[] = {
        {"[[1, 2], [], [3]]", {{1, 2}, {}, {3}}},
        {"[[1], 'x']", {}},
        {"[[1], [2.0]]", {}},
        {"[]", {}},
    };
    // A bad inner list voids the outer one as well, even where [1] was already converted, and
    // nothing is printed.
    for (const Case& k : cases) {
        PyRef l = Eval(k.list);
        std::string out = Captured([&] { EXPECT_EQ(c.ListToInt4VectorVector(l.get()), k.expected) << k.list; });
        EXPECT_EQ(out, "") << k.list;
    }
}

TEST(CppToPython, OutgoingLists) {
    CppToPython c;
    // Each row holds a new reference made while the table is built; the loop releases it after the
    // comparison.
    struct Case {
        PyObject* list;
        const char* repr;
    } cases[] = {
        {c.VectorDoubleToList({1.5, -2.0}), "[1.5, -2.0]"},
        {c.VectorInt4ToList({-1, 7}), "[-1, 7]"},
        {c.VectorUInt4ToList({4294967295u, 2147483648u}), "[4294967295, 2147483648]"},
        {c.VectorToList(std::vector<UInt4>{3}), "[3]"},
        {c.VectorToList(std::vector<Int4>{-3}), "[-3]"},
        {c.VectorToList(std::vector<Double>{0.25}), "[0.25]"},
        {c.VectorStringToList({"a", std::string("b\0c", 3), "\xff"}), "['a', 'b', '\\udcff']"},
        {c.MakeDoubleList(3), "[0.0, 0.0, 0.0]"},
        {c.MakeIntList(), "[]"},
        {c.MakeIntList(2), "[0, 0]"},
    };
    for (const Case& k : cases) {
        // Py_DECREF must not be given null, so the test stops here in that case.
        ASSERT_NE(k.list, nullptr) << k.repr;
        EXPECT_EQ(Repr(k.list), k.repr);
        Py_DECREF(k.list);
    }
}
