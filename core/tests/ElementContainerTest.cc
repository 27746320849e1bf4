/*
 * Exercises an ElementContainer as a keyed store of Double vectors: filling, reading, renaming,
 * copying and removing them, their units and headers, and arithmetic that carries errors along
 * with values. Spectrum stores x, y and e before choosing them as keys, since SetKeys refuses
 * names that are not stored. Calls run inside Captured where the printed report matters, and the
 * state left behind is checked with it. Eval builds Python lists for the list overloads, and
 * PyDoubles turns returned lists back into vectors. Python.h comes before the standard headers, as
 * Python requires, because it may set macros that affect them.
 */
#include <Python.h>

#include "core/ElementContainer.hh"
#include "core/tests/PyTestSupport.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <limits>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;
using Strings = std::vector<std::string>;
using Pair = std::pair<Double, Double>;

using kolta_test::PyRef;
using kolta_test::Eval;

namespace {

// Takes over the caller's reference to the list and releases it after the elements are copied, so
// the list must not be used afterwards. PyList_GetItem lends its items, which is why they are not
// released one by one. A null list is not allowed, since Py_DECREF does not accept it.
Vec PyDoubles(PyObject* list) {
    Vec out;
    for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) out.push_back(PyFloat_AsDouble(PyList_GetItem(list, i)));
    Py_DECREF(list);
    return out;
}

// A spectrum with X, Y and E stored, units set and keys chosen.
ElementContainer Spectrum(const Vec& x, const Vec& y, const Vec& e) {
    ElementContainer ec;
    ec.Add("x", x, "ms");
    ec.Add("y", y, "counts");
    ec.Add("e", e, "counts");
    EXPECT_TRUE(ec.SetKeys("x", "y", "e"));
    return ec;
}

// First line of the report that SetKeys prints on failure; a second line gives the reason.
const char* kSetKeys = "ElementContainer::SetKeys(std::string,std::string,std::string)";

}  // namespace

TEST(ElementContainer, NewContainerDefaults) {
    ElementContainer ec;
    // "None" is the name of a key that has not been chosen, and a new container counts as a
    // histogram before it holds anything.
    EXPECT_EQ(ec.PutXKey(), "None");
    EXPECT_EQ(ec.PutYKey(), "None");
    EXPECT_EQ(ec.PutEKey(), "None");
    EXPECT_TRUE(ec.isHist());
    EXPECT_FALSE(ec.safesum);
    EXPECT_EQ(ec.PutSize(), 0u);
    EXPECT_TRUE(ec.PutHeaderPointer()->Empty());
    EXPECT_TRUE(ec.PutUnitHeaderPointer()->Empty());

    // The constructor copies the header: the later change of h to 8 must not reach the container.
    HeaderBase h;
    h.Add("RUN", 7);
    ElementContainer withHeader(h);
    h.OverWrite("RUN", 8);
    EXPECT_EQ(withHeader.PutHeader().PutInt4("RUN"), 7);
}

TEST(ElementContainer, SetKeysByVectorLengths) {
    // X one longer than Y means bin boundaries and a histogram, equal lengths mean point data, and
    // E has to match Y in both. The lengths 1, 0 and 0 would fit the histogram rule but are
    // refused, because a single boundary encloses no bin.
    struct Case {
        size_t nx, ny, ne;
        bool ok;
        bool hist;
        const char* message;
    } cases[] = {
        {11, 10, 10, true, true, nullptr},
        {10, 10, 10, true, false, nullptr},
        {10, 10, 9, false, false, "The size of Y-vector is wrong."},
        {11, 10, 11, false, false, "The size of E-vector is wrong."},
        {12, 10, 10, false, false, "The size of Y-vector is wrong."},
        {1, 0, 0, false, false, "Because the size of the vector named as X is zero or one. A histogram cannot be defined."},
        {0, 0, 0, false, false, "Because the size of the vector named as X is zero or one. A histogram cannot be defined."},
    };
    for (const Case& c : cases) {
        ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});  // a valid histogram first
        ec.Add("X", Vec(c.nx, 1.0));
        ec.Add("Y", Vec(c.ny, 1.0));
        ec.Add("E", Vec(c.ne, 1.0));
        bool ok = false;
        std::string out = Captured([&] { ok = ec.SetKeys("X", "Y", "E"); });
        EXPECT_EQ(ok, c.ok) << c.nx << " " << c.ny << " " << c.ne;
        if (c.ok) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(ec.isHist(), c.hist);
            EXPECT_EQ(ec.PutXKey(), "X");
        } else {
            EXPECT_EQ(Lines(out), (Strings{kSetKeys, c.message}));
            EXPECT_EQ(ec.PutXKey(), "x");  // the old keys and flag stay
            EXPECT_TRUE(ec.isHist());
        }
    }
    // Two x values for two y values make this point data, so the flag starts as false. The failed
    // call must keep that, just as the loop above checked that it keeps true.
    ElementContainer ec = Spectrum({0, 1}, {5, 6}, {1, 1});
    std::string out = Captured([&] { EXPECT_FALSE(ec.SetKeys("x", "nope", "e")); });
    EXPECT_EQ(Lines(out), (Strings{kSetKeys, "The key of nope cannot be found in this container."}));
    EXPECT_FALSE(ec.isHist());
}

TEST(ElementContainer, AddFromEveryKindOfSource) {
    ElementContainer ec;
    const Double d[] = {1.5, 2.5};
    // One half and one quarter are exact in both Float and Double, so the widened values can be
    // compared for equality.
    const Float f[] = {0.5f, 0.25f};
    // The largest 32-bit and 16-bit unsigned values would turn negative if they passed through a
    // signed type of the same width.
    const UInt4 u[] = {4294967295u, 3u};
    const UInt2 s[] = {65535, 1};
    ec.Add("vd", Vec{1.5, 2.5}, "meV");
    ec.Add("vf", std::vector<Float>{0.5f, 0.25f});
    ec.Add("vu", std::vector<UInt4>{4294967295u, 3u});
    ec.Add("vs", std::vector<UInt2>{65535, 1});
    ec.Add("pd", d, 2, "meV");
    ec.Add("pf", f, 2);
    ec.Add("pu", u, 2);
    // The count limits what is read: the array holds two elements and the first alone is stored.
    ec.Add("ps", s, 1);
    // Python integers and floats may be mixed in one list; both become Double.
    PyRef list = Eval("[1, 2.5]");
    ec.Add("py", list.p, "1/s");
    struct Case {
        const char* key;
        Vec values;
        const char* unit;
    } cases[] = {
        {"vd", {1.5, 2.5}, "meV"}, {"vf", {0.5, 0.25}, "None"}, {"vu", {4294967295.0, 3.0}, "None"},
        {"vs", {65535.0, 1.0}, "None"}, {"pd", {1.5, 2.5}, "meV"}, {"pf", {0.5, 0.25}, "None"},
        {"pu", {4294967295.0, 3.0}, "None"}, {"ps", {65535.0}, "None"}, {"py", {1.0, 2.5}, "1/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ec.Put(c.key), c.values) << c.key;
        EXPECT_EQ(ec.PutUnit(c.key), c.unit) << c.key;
    }
}

TEST(ElementContainer, AddRefusesAStoredKey) {
    ElementContainer ec = Spectrum({0, 1}, {5, 6}, {1, 1});
    PyRef list = Eval("[9.0]");
    const Double d[] = {9.0};
    // Refusal must cover the overloads for vectors, arrays and Python lists alike. A refused call
    // may not change the unit either, or old values would carry a new unit.
    std::vector<std::function<void()> > adds = {
        [&] { ec.Add("y", Vec{9}, "new"); },  [&] { ec.Add("y", std::vector<UInt4>{9}); },
        [&] { ec.Add("y", d, 1, "new"); },    [&] { ec.Add("y", list.p, "new"); },
    };
    for (auto& add : adds) {
        EXPECT_EQ(Lines(Captured(add)), (Strings{"\"y\" has been installed in this container.", "Please choose another Key."}));
        EXPECT_EQ(ec.Put("y"), (Vec{5, 6}));
        EXPECT_EQ(ec.PutUnit("y"), "counts");
    }
}

TEST(ElementContainer, AddFromAListThatDoesNotConvert) {
    const Strings tail = {"ElementContainer::Add(std::string,PyObject*)", "k cannnot convert into vector<Double>.",
                          "Is the type of each element number ?"};
    // The converter prints three lines of its own for the bad element, the tuple and None, and
    // nothing for an empty list. A tuple is refused even though its elements are numbers.
    struct Case {
        const char* list;
        size_t converterLines;
    } cases[] = {{"[]", 0}, {"[1, 'a']", 3}, {"(1.0, 2.0)", 3}, {"None", 3}};
    for (const Case& c : cases) {
        ElementContainer ec;
        PyRef l = Eval(c.list);
        Strings lines = Lines(Captured([&] { ec.Add("k", l.p); }));
        // A mismatch has to stop the test here, because end() - 3 below is valid only with at
        // least three lines.
        ASSERT_EQ(lines.size(), c.converterLines + 3) << c.list;
        EXPECT_EQ(Strings(lines.end() - 3, lines.end()), tail) << c.list;
        EXPECT_EQ(ec.CheckKey("k"), 0u) << c.list;
        // "NoKey" says there is no unit entry at all, whereas "None" is the unit of a vector
        // stored without one.
        EXPECT_EQ(ec.PutUnit("k"), "NoKey") << c.list;
    }
}

TEST(ElementContainer, AddBlankVectorCounts) {
    ElementContainer ec;
    ec.AddBlankVector("b", 3);
    ec.AddBlankVector("none");
    // Blank does not mean zeros: the vector counts up from 0, and without a length it is empty.
    EXPECT_EQ(ec.Put("b"), (Vec{0, 1, 2}));
    EXPECT_EQ(ec.PutUnit("b"), "None");
    EXPECT_TRUE(ec.Put("none").empty());
    EXPECT_EQ(ec.PutUnit("none"), "None");
}

TEST(ElementContainer, AddTakesTheGivenVectorAndNeverOverwritesAStoredOne) {
    ElementContainer ec = Spectrum({0, 1}, {5, 6}, {1, 1});
    // A vector handed over is stored as it is, not copied.
    Vec big(100000, 2.5);
    // Moving a vector hands over its buffer, so the address taken before the call must show up
    // again in the store.
    const Double* data = big.data();
    ec.Add("big", std::move(big), "meV");
    EXPECT_EQ(ec.PutP("big")->data(), data);
    EXPECT_EQ(ec.PutP("big")->size(), 100000u);
    EXPECT_EQ(ec.PutUnit("big"), "meV");
    // AddBlankVector does not ask first: the store refuses the stored key,
    // and what was stored stays.
    const std::string out = Captured([&] { ec.AddBlankVector("y", 4, "new"); });
    EXPECT_NE(out.find("y has already registered in this map."), std::string::npos) << out;
    EXPECT_EQ(ec.Put("y"), (Vec{5, 6}));
    EXPECT_EQ(ec.PutUnit("y"), "counts");
}

TEST(ElementContainer, RemoveAndReplaceUnassignTheKeys) {
    // Removing or replacing one vector named by the keys resets all three names, as the lengths
    // that SetKeys checked may no longer hold. Callers have to run SetKeys again before they use
    // the axes.
    struct Case {
        const char* what;
        std::function<void(ElementContainer&)> run;
        bool stillStored;
    } cases[] = {
        {"Remove", [](ElementContainer& ec) { ec.Remove("y"); }, false},
        {"Replace", [](ElementContainer& ec) { ec.Replace("y", Vec{7, 8}); }, true},
        {"Replace by itself", [](ElementContainer& ec) { ec.Replace("y", *ec.PutP("y")); }, true},
    };
    for (const Case& c : cases) {
        ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
        EXPECT_EQ(Captured([&] { c.run(ec); }), "") << c.what;
        EXPECT_EQ(ec.PutXKey(), "None") << c.what;
        EXPECT_EQ(ec.PutYKey(), "None") << c.what;
        EXPECT_EQ(ec.PutEKey(), "None") << c.what;
        EXPECT_TRUE(ec.isHist()) << c.what;
        EXPECT_EQ(ec.CheckKey("y"), c.stillStored ? 1u : 0u) << c.what;
        // Replace drops the old unit as well: the new values have "None" until a unit is set.
        EXPECT_EQ(ec.PutUnit("y"), c.stillStored ? "None" : "NoKey") << c.what;
    }
    // The argument refers to the very vector being replaced, so its values must be taken before
    // the old entry is dropped. The loop saw that the key survived; this looks at the contents.
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    ec.Replace("y", *ec.PutP("y"));
    EXPECT_EQ(ec.Put("y"), (Vec{5, 6}));

    ec.Add("other", Vec{1});
    // A new container is needed because the one above lost its keys in Replace.
    ElementContainer keep = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    keep.Add("other", Vec{1});
    keep.Remove("other");
    EXPECT_EQ(keep.PutYKey(), "y");  // other vectors leave the keys alone

    // Replace does not act as Add: an unknown key is reported and stays unknown.
    struct Missing {
        const char* first;
        std::function<void()> run;
    } missing[] = {
        {"ElementContainer::Remove(std::string)", [&] { ec.Remove("nope"); }},
        {"ElementContainer::Replace(std::string,std::vector<Double>)", [&] { ec.Replace("nope", Vec{1}); }},
    };
    for (const Missing& m : missing) {
        EXPECT_EQ(Lines(Captured(m.run)), (Strings{m.first, "nope is not found in this container."}));
        EXPECT_EQ(ec.CheckKey("nope"), 0u);
    }
}

TEST(ElementContainer, ReplaceFromAListKeepsTheOldVectorWhenItDoesNotConvert) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    PyRef good = Eval("[7, 8.5]");
    ec.Replace("y", good.p);
    EXPECT_EQ(ec.Put("y"), (Vec{7, 8.5}));
    EXPECT_EQ(ec.PutUnit("y"), "None");
    EXPECT_EQ(ec.PutYKey(), "None");

    // One container goes through the whole series of bad lists, so damage from one failure would
    // show in the next round. The conversion has to succeed before the old vector, its unit or the
    // keys are touched.
    ElementContainer kept = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    for (const char* bad : {"['a']", "[]", "None"}) {
        PyRef l = Eval(bad);
        Strings lines = Lines(Captured([&] { kept.Replace("y", l.p); }));
        // The number of lines depends on what the converter prints, so the length has a lower
        // bound here, which also keeps back() off an empty vector.
        ASSERT_GE(lines.size(), 3u) << bad;
        EXPECT_EQ(lines.back(), "Is the type of each element number ?") << bad;
        EXPECT_EQ(kept.Put("y"), (Vec{5, 6})) << bad;
        EXPECT_EQ(kept.PutUnit("y"), "counts") << bad;
        EXPECT_EQ(kept.PutYKey(), "y") << bad;
    }
    // The list itself is good here, so the report is due to the missing key.
    std::string out = Captured([&] { kept.Replace("nope", good.p); });
    EXPECT_EQ(Lines(out), (Strings{"ElementContainer::Replace(std::string,PyObject*)",
                                   "nope is not found in this container."}));
}

TEST(ElementContainer, AxisGettersOnUnassignedKeys) {
    ElementContainer ec;
    struct Case {
        const char* axis;
        std::function<Vec()> get;
    } cases[] = {{"X", [&] { return ec.PutX(); }}, {"Y", [&] { return ec.PutY(); }}, {"E", [&] { return ec.PutE(); }}};
    for (const Case& c : cases) {
        // The vector starts non-empty so that an empty result must come from the getter.
        Vec v{1};
        std::string out = Captured([&] { v = c.get(); });
        EXPECT_TRUE(v.empty());
        EXPECT_EQ(Lines(out), (Strings{std::string("ElementContainer::Put") + c.axis + "()",
                                       std::string("The ") + c.axis + "-key is not assigned.",
                                       "Returns a blanc std::vector."}));
    }
    // Three different vectors show up a getter that reads the wrong key.
    ElementContainer full = Spectrum({0, 1, 2}, {5, 6}, {1, 2});
    EXPECT_EQ(full.PutX(), (Vec{0, 1, 2}));
    EXPECT_EQ(full.PutY(), (Vec{5, 6}));
    EXPECT_EQ(full.PutE(), (Vec{1, 2}));
}

TEST(ElementContainer, ReadingByKeyIndexAndPointer) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 2});
    // Keys come back in sorted order, not in the order of adding, and the indexes follow it: e is
    // 0, x is 1 and y is 2.
    EXPECT_EQ(ec.PutKeys(), (Strings{"e", "x", "y"}));
    EXPECT_EQ(ec.Put(1u), (Vec{0, 1, 2}));
    EXPECT_EQ(ec.Find(1u), ec.Put("x"));
    EXPECT_EQ(ec.Find("y"), ec.Put("y"));
    EXPECT_EQ(ec.Put("y", 1), 6.0);
    EXPECT_EQ(ec.Find("y", 1), 6.0);
    EXPECT_EQ(ec.PutIndexNumber("e"), 0);
    EXPECT_EQ(ec.PutIndexNumber("q"), -1);
    EXPECT_EQ(ec.CheckKey("x"), 1u);
    EXPECT_EQ(ec.PutTableSize(), 3u);
    EXPECT_EQ(ec.PutSize(1u), 3u);
    EXPECT_EQ(ec.PutSize("y"), 2u);
    EXPECT_EQ(ec.PutSize("q"), 0u);
    EXPECT_EQ(ec.PutName(2), "y");

    // PutP and operator() lend pointers to the stored vectors, so these writes change the
    // container itself, and nothing checks the lengths against each other afterwards.
    ec.PutP("y")->push_back(7);
    EXPECT_EQ(ec.PutSize("y"), 3u);
    ec("x")->at(0) = -1;
    (*ec(0u))[0] = 9;
    EXPECT_EQ(ec.Put("x")[0], -1.0);
    EXPECT_EQ(ec.Put("e")[0], 9.0);

    // The table holds three vectors and x has three elements, so index 3 is the first one past the
    // end in both cases. The output is compared as raw text, including leading blanks and line
    // ends.
    struct Bad {
        const char* what;
        std::function<void()> run;
        const char* out;
    } bad[] = {
        {"Put missing key", [&] { EXPECT_TRUE(ec.Put("q").empty()); }, "q is not registered in this map.\n"},
        {"Put index", [&] { EXPECT_TRUE(ec.Put(3u).empty()); }, " The argument, index, is too large.\n"},
        {"PutP", [&] { EXPECT_EQ(ec.PutP("q"), nullptr); }, "q is not registered in this map.\n"},
        {"operator() index", [&] { EXPECT_EQ(ec(3u), nullptr); }, " The argument, index, is too large.\n"},
        {"PutSize index", [&] { EXPECT_EQ(ec.PutSize(3u), 0u); }, " The argument, index, is too large.\n"},
        {"PutName", [&] { EXPECT_EQ(ec.PutName(3), "None"); },
         "ElementContainer::PutName(UInt4)\nThe argument is too large.\n"},
        {"element past the end", [&] { EXPECT_EQ(ec.Put("x", 3), 0.0); },
         "ElementContainer::Put(std::string,UInt4)\n The argument, index, is too large.\n"},
        {"element of missing key", [&] { EXPECT_EQ(ec.Find("q", 0), 0.0); }, "q is not registered in this map.\n"},
    };
    for (const Bad& b : bad) EXPECT_EQ(Captured(b.run), b.out) << b.what;
    // A lookup that inserted the missing key would have raised this count.
    EXPECT_EQ(ec.PutSize(), 3u);
}

TEST(ElementContainer, ListGetters) {
    ElementContainer ec = Spectrum({0, 1, 3}, {5, 6}, {1, 2});
    EXPECT_EQ(PyDoubles(ec.PutXList()), (Vec{0, 1, 3}));
    EXPECT_EQ(PyDoubles(ec.PutYList()), (Vec{5, 6}));
    EXPECT_EQ(PyDoubles(ec.PutEList()), (Vec{1, 2}));
    EXPECT_EQ(PyDoubles(ec.PutList("y")), (Vec{5, 6}));
    // Neighbouring values are averaged: (0 + 1) / 2 = 0.5 and (1 + 3) / 2 = 2.
    EXPECT_EQ(PyDoubles(ec.ReduceColumnList("x")), (Vec{0.5, 2}));
    ElementContainer fresh;
    Vec v{1};
    // With no key chosen the getter looks up the name "None", reports it as missing and still
    // hands back a list, which PyDoubles needs.
    EXPECT_EQ(Captured([&] { v = PyDoubles(fresh.PutXList()); }), "None is not registered in this map.\n");
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(fresh.PutSize(), 0u);
}

TEST(ElementContainer, ReduceColumn) {
    ElementContainer ec;
    // A vector of n values gives n - 1 midpoints, so a single value gives none. The empty vector
    // needs care, since an unsigned size of 0 minus one would wrap round to a huge count.
    ec.Add("three", Vec{0, 1, 3});
    ec.Add("one", Vec{4});
    ec.Add("empty", Vec{});
    EXPECT_EQ(ec.ReduceColumn("three"), (Vec{0.5, 2}));
    EXPECT_TRUE(ec.ReduceColumn("one").empty());
    EXPECT_TRUE(ec.ReduceColumn("empty").empty());
    std::string out = Captured([&] { EXPECT_TRUE(ec.ReduceColumn("nope").empty()); });
    EXPECT_EQ(Lines(out), (Strings{"ElementContainer::ReduceColumn(std::string)", "nope is not found in this container."}));
}

TEST(ElementContainer, RenameKey) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    // The new name has to reach the vector, its unit and the chosen X key together; otherwise the
    // key would name a vector that no longer exists.
    EXPECT_TRUE(ec.RenameKey("x", "tof"));
    EXPECT_EQ(ec.PutXKey(), "tof");
    EXPECT_EQ(ec.PutYKey(), "y");
    EXPECT_TRUE(ec.isHist());
    EXPECT_EQ(ec.Put("tof"), (Vec{0, 1, 2}));
    EXPECT_EQ(ec.CheckKey("x"), 0u);
    EXPECT_EQ(ec.PutUnit("tof"), "ms");
    EXPECT_EQ(ec.PutUnit("x"), "NoKey");
    // A vector added later under the old name gets its own unit.
    ec.Add("x", Vec{1}, "m");
    EXPECT_EQ(ec.PutUnit("x"), "m");

    EXPECT_TRUE(ec.RenameKey("e", "err"));
    EXPECT_EQ(ec.PutEKey(), "err");
    // A taken target and an unknown source are both refused through the return value alone, with
    // nothing printed, so callers have to check it.
    EXPECT_EQ(Captured([&] {
                  EXPECT_FALSE(ec.RenameKey("y", "tof"));
                  EXPECT_FALSE(ec.RenameKey("nope", "new"));
              }),
              "");
    EXPECT_EQ(ec.Put("y"), (Vec{5, 6}));
    EXPECT_EQ(ec.CheckKey("new"), 0u);
}

TEST(ElementContainer, AppendAndSetValues) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    ec.AppendValue("x", Vec{3, 4});
    EXPECT_EQ(ec.PutSize("x"), 5u);  // nothing re-checks the shape
    EXPECT_TRUE(ec.isHist());
    // Source and target are the same vector. Growing it may move its storage, so the values to
    // append must not be read through a reference that has gone stale.
    ec.AppendValue("y", *ec.PutP("y"));
    EXPECT_EQ(ec.Put("y"), (Vec{5, 6, 5, 6}));
    ec.AppendValue("e", 2.0);
    EXPECT_EQ(ec.Put("e"), (Vec{1, 1, 2}));
    ec.SetValue("e", 0, -1.0);
    EXPECT_EQ(ec.Put("e")[0], -1.0);

    // The single-value append reports through the lookup, with one line, while the vector form and
    // SetValue name the method first. Index 3 is just past the end, as e holds three values by
    // now.
    struct Bad {
        std::function<void()> run;
        Strings lines;
    } bad[] = {
        {[&] { ec.AppendValue("q", Vec{1}); },
         {"ElementContainer::AppendValue(std::string,std::vector<Double>)", "q is not found in this container."}},
        {[&] { ec.AppendValue("q", 1.0); }, {"q is not registered in this map."}},
        {[&] { ec.SetValue("q", 0, 1.0); },
         {"ElementContainer::SetValue(std::string,UInt4, Double)", "q is not found in this container."}},
        {[&] { ec.SetValue("e", 3, 1.0); },
         {"ElementContainer::SetValue(std::string,UInt4,Double)",
          "The value of \"Number\" is too large to set the value."}},
    };
    for (const Bad& b : bad) EXPECT_EQ(Lines(Captured(b.run)), b.lines);
    EXPECT_EQ(ec.CheckKey("q"), 0u);
    EXPECT_EQ(ec.PutSize("e"), 3u);
    // A failed append by key leaves nothing behind for the next failure.
    Captured([&] { EXPECT_TRUE(ec.Put("q").empty()); });
}

TEST(ElementContainer, CopyVectorWithItsUnit) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    // A copy under a new name takes the unit along.
    ec.Copy("y", "y2");
    EXPECT_EQ(ec.Put("y2"), (Vec{5, 6}));
    EXPECT_EQ(ec.PutUnit("y2"), "counts");

    // Onto a stored vector: values copied, the unit entry stays (and the unit
    // header says so).
    std::string out = Captured([&] { ec.Copy("x", "y2"); });
    EXPECT_EQ(ec.Put("y2"), (Vec{0, 1, 2}));
    EXPECT_EQ(ec.PutUnit("y2"), "counts");
    EXPECT_EQ(Lines(out), (Strings{"\"y2\" has been registered for std::string in this HeaderBase,",
                                   "you should choose another key."}));

    out = Captured([&] { ec.Copy("nope", "other"); });
    EXPECT_EQ(Lines(out), (Strings{"nope has not registered in this map.", "nope is not copied."}));
    EXPECT_EQ(ec.CheckKey("other"), 0u);
    EXPECT_EQ(ec.PutUnit("other"), "NoKey");  // no unit entry without a vector
}

TEST(ElementContainer, Units) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    EXPECT_EQ(ec.PutUnit("x"), "ms");
    EXPECT_EQ(ec.PutUnit("nope"), "NoKey");
    ec.SetUnit("x", "us");
    EXPECT_EQ(ec.PutUnit("x"), "us");
    // SetUnit does not create an entry for a name without a vector.
    EXPECT_EQ(Captured([&] { ec.SetUnit("nope", "m"); }), "nope cannot be found in this container.\n");
    EXPECT_EQ(ec.PutUnit("nope"), "NoKey");
    ec.ReSetUnit("y", "1/s");
    EXPECT_EQ(ec.PutUnit("y"), "1/s");

    // The new unit header replaces the old one as a whole: y loses 1/s and gets "None" because the
    // input does not mention it. PutUnit answers from this header, so it knows stray although no
    // vector has that name.
    HeaderBase units;
    units.Add("x", std::string("Angstrom"));
    units.Add("stray", std::string("K"));
    ec.InputUnitHeader(units);
    EXPECT_EQ(ec.PutUnit("x"), "Angstrom");
    EXPECT_EQ(ec.PutUnit("y"), "None");
    EXPECT_EQ(ec.PutUnit("e"), "None");
    EXPECT_EQ(ec.PutUnit("stray"), "K");
    units.OverWrite("x", std::string("changed"));
    EXPECT_EQ(ec.PutUnitHeader().PutString("x"), "Angstrom");
    // Source and destination are the same header here; emptying the destination before reading
    // would lose the units.
    ec.InputUnitHeader(*ec.PutUnitHeaderPointer());
    EXPECT_EQ(ec.PutUnit("x"), "Angstrom");
}

TEST(ElementContainer, Header) {
    ElementContainer ec;
    ec.AddToHeader("RUN", 12);
    ec.AddToHeader("Ei", 45.5);
    ec.AddToHeader("INST", std::string("X"));
    ec.AddToHeader("PIX", std::vector<Int4>{1});
    ec.AddToHeader("ANG", Vec{0.5});
    ec.AddToHeader("FILES", Strings{"a"});
    HeaderBase* h = ec.PutHeaderPointer();
    EXPECT_EQ(h->PutKeyLocation("FILES"), 6u);
    EXPECT_EQ(h->PutInt4("RUN"), 12);
    // A second entry under the same name is refused and the first value, 12, stays.
    std::string out = Captured([&] { ec.AddToHeader("RUN", 13); });
    EXPECT_EQ(Lines(out)[0], "\"RUN\" has been registered for Int4 in this HeaderBase,");
    EXPECT_EQ(ec.PutHeader().PutInt4("RUN"), 12);
    EXPECT_TRUE(ec.PutUnitHeaderPointer()->Empty());  // the unit header is left alone

    // InputHeader replaces the contents and does not merge them, so Ei is gone afterwards.
    HeaderBase other;
    other.Add("RUN", 99);
    ec.InputHeader(other);
    EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("RUN"), 99);
    EXPECT_EQ(ec.PutHeaderPointer()->CheckKey("Ei"), 0u);
    ec.InputHeader(*ec.PutHeaderPointer());
    EXPECT_EQ(ec.PutHeaderPointer()->PutInt4("RUN"), 99);
}

TEST(ElementContainer, LentHeadersOutliveNewHeaderContents) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    // Callers may hold these pointers across InputHeader and InputUnitHeader, which therefore have
    // to refill the existing header objects and not put new ones in their place.
    HeaderBase* h = ec.PutHeaderPointer();
    HeaderBase* u = ec.PutUnitHeaderPointer();
    HeaderBase other;
    other.Add("RUN", 99);
    other.PutString("ghost");  // a code-0 entry travels with the contents
    ec.InputHeader(other);
    HeaderBase units;
    units.Add("x", std::string("us"));
    ec.InputUnitHeader(units);
    // The lent pointers still name the container's headers and see the new
    // contents (under the sanitizers a freed header would be caught here).
    EXPECT_EQ(ec.PutHeaderPointer(), h);
    EXPECT_EQ(ec.PutUnitHeaderPointer(), u);
    EXPECT_EQ(h->PutInt4("RUN"), 99);
    EXPECT_FALSE(h->CheckKey("ghost"));
    EXPECT_EQ(u->PutString("x"), "us");
    EXPECT_EQ(u->PutString("y"), "None");  // stored keys without a unit get "None"
    EXPECT_EQ(ec.PutUnit("e"), "None");
    ec.InputUnitHeader(*u);
    EXPECT_EQ(ec.PutUnit("x"), "us");
}

TEST(ElementContainer, CopiesAreIndependent) {
    ElementContainer a = Spectrum({0, 1, 2}, {5, 6}, {1, 1});
    a.AddToHeader("RUN", 1);
    a.safesum = true;
    ElementContainer b(a);
    EXPECT_TRUE(b.safesum);
    // These lines change different parts of the copy: values, header, units and keys. Removing e
    // resets the key names of b, while a must keep its own.
    b.PutP("y")->at(0) = 100;
    b.PutHeaderPointer()->OverWrite("RUN", 2);
    b.SetUnit("y", "other");
    b.Remove("e");
    EXPECT_EQ(a.Put("y")[0], 5.0);
    EXPECT_EQ(a.PutHeader().PutInt4("RUN"), 1);
    EXPECT_EQ(a.PutUnit("y"), "counts");
    EXPECT_EQ(a.PutEKey(), "e");

    // Assignment discards what c held before: old disappears together with its unit entry.
    ElementContainer c;
    c.Add("old", Vec{1});
    c = a;
    EXPECT_EQ(c.PutKeys(), (Strings{"e", "x", "y"}));
    EXPECT_EQ(c.PutXKey(), "x");
    EXPECT_TRUE(c.safesum);
    EXPECT_EQ(c.PutUnit("old"), "NoKey");
    c.PutP("x")->clear();
    c.PutHeaderPointer()->clear();
    EXPECT_EQ(a.PutSize("x"), 3u);
    EXPECT_EQ(a.PutHeader().PutInt4("RUN"), 1);
    // Self-assignment must not clear the target before reading from it, since both are the same
    // object.
    const ElementContainer& self = c;
    c = self;
    EXPECT_EQ(c.PutXKey(), "x");
}

TEST(ElementContainer, ReverseEveryVector) {
    ElementContainer ec = Spectrum({0, 1, 2}, {5, 6}, {1, 2});
    ec.Add("empty", Vec{});
    // Boundaries and values turn round together, so 6 still lies between 1 and 2. The empty vector
    // has nothing to swap and must simply stay empty.
    ec.Reverse();
    EXPECT_EQ(ec.PutX(), (Vec{2, 1, 0}));
    EXPECT_EQ(ec.PutY(), (Vec{6, 5}));
    EXPECT_EQ(ec.PutE(), (Vec{2, 1}));
    EXPECT_TRUE(ec.Put("empty").empty());
    EXPECT_TRUE(ec.isHist());
}

// ---- arithmetic with a pair or a number ----

TEST(ElementContainer, ArithmeticWithAPairOrANumber) {
    // Dividing by 0.0 is not trapped: 1 / 0 gives inf and -4 / 0 gives -inf, with nothing printed.
    const Double inf = std::numeric_limits<Double>::infinity();
    // Two bins: y = 1, e = 4 and y = -4, e = 2 (the second bin masked where
    // noted: e = -2).
    struct Case {
        const char* what;
        std::function<void(ElementContainer&)> op;
        // Errors combine in quadrature. For *= (2, 0.5) the first bin gives the root of (4 * 2)^2
        // + (1 * 0.5)^2 = 64.25 and the second the root of (2 * 2)^2 + (4 * 0.5)^2 = 20. Adding
        // (10, 3) gives the root of 16 + 9, which is 5. Raising to the power 2 scales an error by
        // 2 * |y|, so 4 becomes 8.
        Vec y, e;        // from e = 4, 2
        // The forms treat the negative error of a masked bin differently. Scaling by a bare number
        // multiplies by its magnitude and keeps the sign, and PlusMySelf with one number leaves
        // the error as it is. The forms with a pair or an explicit error, += and -= with a number,
        // and PowMySelf give positive errors, so the mask is lost.
        Vec eMasked;     // from e = 4, -2
    } cases[] = {
        {"+= (10, 3)", [](ElementContainer& c) { c += Pair(10, 3); }, {11, 6}, {5, std::sqrt(13.0)}, {5, std::sqrt(13.0)}},
        {"-= (1, 0)", [](ElementContainer& c) { c -= Pair(1, 0); }, {0, -5}, {4, 2}, {4, 2}},
        {"*= (2, 0.5)", [](ElementContainer& c) { c *= Pair(2, 0.5); }, {2, -8}, {std::sqrt(64.25), std::sqrt(20.0)},
         {std::sqrt(64.25), std::sqrt(20.0)}},
        {"/= (2, 1)", [](ElementContainer& c) { c /= Pair(2, 1); }, {0.5, -2}, {std::sqrt(65.0) / 4, std::sqrt(32.0) / 4},
         {std::sqrt(65.0) / 4, std::sqrt(32.0) / 4}},
        {"+= 2", [](ElementContainer& c) { c += 2.0; }, {3, -2}, {4, 2}, {4, 2}},
        {"-= 2", [](ElementContainer& c) { c -= 2.0; }, {-1, -6}, {4, 2}, {4, 2}},
        {"*= -2", [](ElementContainer& c) { c *= -2.0; }, {-2, 8}, {8, 4}, {8, -4}},
        {"/= -2", [](ElementContainer& c) { c /= -2.0; }, {-0.5, 2}, {2, 1}, {2, -1}},
        {"MulMySelf(-2)", [](ElementContainer& c) { c.MulMySelf(-2.0); }, {-2, 8}, {8, 4}, {8, -4}},
        {"MulMySelf(-2, 0)", [](ElementContainer& c) { c.MulMySelf(-2.0, 0.0); }, {-2, 8}, {8, 4}, {8, 4}},
        {"MulMySelf(pair)", [](ElementContainer& c) { c.MulMySelf(Pair(2, 0.5)); }, {2, -8},
         {std::sqrt(64.25), std::sqrt(20.0)}, {std::sqrt(64.25), std::sqrt(20.0)}},
        {"PlusMySelf(5)", [](ElementContainer& c) { c.PlusMySelf(5.0); }, {6, 1}, {4, 2}, {4, -2}},
        {"PlusMySelf(5, 3)", [](ElementContainer& c) { c.PlusMySelf(5.0, 3.0); }, {6, 1}, {5, std::sqrt(13.0)},
         {5, std::sqrt(13.0)}},
        {"PlusMySelf(pair)", [](ElementContainer& c) { c.PlusMySelf(Pair(5, 3)); }, {6, 1}, {5, std::sqrt(13.0)},
         {5, std::sqrt(13.0)}},
        {"PowMySelf(2)", [](ElementContainer& c) { c.PowMySelf(2.0); }, {1, 16}, {8, 16}, {8, 16}},
        {"/= 0", [](ElementContainer& c) { c /= 0.0; }, {inf, -inf}, {inf, inf}, {inf, -inf}},
    };
    for (const Case& c : cases) {
        for (bool masked : {false, true}) {
            // The operations change their operand, so a round has to start from a new container.
            ElementContainer ec = Spectrum({0, 1, 2}, {1, -4}, {4, masked ? -2.0 : 2.0});
            // No key names this vector, so the arithmetic must leave it as it is.
            ec.Add("other", Vec{7});
            std::string out = Captured([&] { c.op(ec); });
            EXPECT_EQ(out, "") << c.what;
            const Vec& e = masked ? c.eMasked : c.e;
            Vec y = ec.PutY(), ge = ec.PutE();
            // The loop below reads two elements, so a wrong length has to stop the test here.
            ASSERT_EQ(y.size(), 2u) << c.what;
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_DOUBLE_EQ(y[i], c.y[i]) << c.what << " bin " << i;
                EXPECT_DOUBLE_EQ(ge[i], e[i]) << c.what << " bin " << i << (masked ? " masked" : "");
            }
            EXPECT_EQ(ec.PutX(), (Vec{0, 1, 2})) << c.what;
            EXPECT_EQ(ec.Put("other"), Vec{7}) << c.what;
            EXPECT_EQ(ec.PutUnit("y"), "counts") << c.what;
        }
    }
}

TEST(ElementContainer, ArithmeticEdgeValues) {
    ElementContainer a = Spectrum({0, 1}, {4, 3}, {2, 0.5});
    a /= 2.0;
    EXPECT_EQ(a.PutY(), (Vec{2, 1.5}));
    EXPECT_EQ(a.PutE(), (Vec{1, 0.25}));

    ElementContainer b = Spectrum({0, 1}, {3, 0}, {0.5, 0});
    // The error of the first value is 2 * 3 * 0.5 = 3. For the value 0 it must be 0 and not NaN,
    // which a formula dividing by y would give.
    b.PowMySelf(2.0);
    EXPECT_EQ(b.PutY(), (Vec{9, 0}));
    EXPECT_EQ(b.PutE(), (Vec{3, 0}));

    ElementContainer z = Spectrum({0, 1}, {1, 2}, {0, 0});
    z /= 0.0;
    EXPECT_TRUE(std::isnan(z.PutE()[0]));  // 0/0 follows IEEE arithmetic, silently

    ElementContainer n = Spectrum({0, 1}, {1, 2}, {-1, 1});
    n += 0.0;  // a plain addend takes the magnitude of every error
    EXPECT_EQ(n.PutE(), (Vec{1, 1}));
}

TEST(ElementContainer, BinaryOperatorsAndCopyingFormsLeaveTheOperandAlone) {
    // One const operand serves the whole table, so a form that altered it would also upset the
    // cases after its own.
    const ElementContainer a = Spectrum({0, 1, 2}, {1, 2}, {0.5, 0.5});
    struct Case {
        const char* what;
        std::function<ElementContainer()> make;
        Vec y;
    } cases[] = {
        {"+ 2", [&] { return a + 2.0; }, {3, 4}},
        {"- 2", [&] { return a - 2.0; }, {-1, 0}},
        {"* -2", [&] { return a * -2.0; }, {-2, -4}},
        {"/ 2", [&] { return a / 2.0; }, {0.5, 1}},
        {"+ pair", [&] { return a + Pair(1, 0); }, {2, 3}},
        {"- pair", [&] { return a - Pair(1, 0); }, {0, 1}},
        {"* pair", [&] { return a * Pair(3, 0); }, {3, 6}},
        {"/ pair", [&] { return a / Pair(4, 0); }, {0.25, 0.5}},
        {"Mul(d)", [&] { return a.Mul(3.0); }, {3, 6}},
        {"Mul(d, e)", [&] { return a.Mul(3.0, 0.0); }, {3, 6}},
        {"Mul(pair)", [&] { return a.Mul(Pair(3, 0)); }, {3, 6}},
        {"Plus(d)", [&] { return a.Plus(5.0); }, {6, 7}},
        {"Plus(d, e)", [&] { return a.Plus(5.0, 0.0); }, {6, 7}},
        {"Plus(pair)", [&] { return a.Plus(Pair(5, 0)); }, {6, 7}},
        {"Pow", [&] { return a.Pow(2.0); }, {1, 4}},
    };
    for (const Case& c : cases) {
        ElementContainer r = c.make();
        EXPECT_EQ(r.PutY(), c.y) << c.what;
        EXPECT_EQ(r.PutYKey(), "y") << c.what;
        EXPECT_EQ(a.PutY(), (Vec{1, 2})) << c.what;
        EXPECT_EQ(a.PutE(), (Vec{0.5, 0.5})) << c.what;
    }
    ElementContainer m = Spectrum({0, 1, 2}, {1, 2}, {0.5, 0.5});
    // These return the container itself and not a copy, so calls can be chained. The values go
    // from 1, 2 to 2, 4, then 4, 6 and finally 5, 7.
    EXPECT_EQ(&m.MulMySelf(2.0), &m);
    EXPECT_EQ(&(m += 2.0), &m);
    EXPECT_EQ(&m.PlusMySelf(1.0, 0.0), &m);
    EXPECT_EQ(m.PutY(), (Vec{5, 7}));
}

TEST(ElementContainer, ArithmeticWithoutAssignedKeysChangesNothing) {
    ElementContainer ec;
    ec.Add("y", Vec{1, 2});
    std::string out = Captured([&] {
        // A vector called y is stored, but its name alone does not make it the Y axis; SetKeys has
        // not been run. Arithmetic in this state does nothing and prints nothing, in place as well
        // as in the copying forms.
        ec += Pair(1, 1);
        ec *= 2.0;
        ec /= Pair(2, 0);
        ec.MulMySelf(3.0);
        ec.PlusMySelf(1.0);
        ec.PowMySelf(2.0);
        ElementContainer copy = ec.Mul(2.0) + 1.0;
        EXPECT_EQ(copy.PutKeys(), Strings{"y"});
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(ec.PutKeys(), Strings{"y"});  // no vector is made under "None"
    EXPECT_EQ(ec.Put("y"), (Vec{1, 2}));
}

TEST(ElementContainer, PairArithmeticWalksOnlyBinsWithBothValueAndError) {
    ElementContainer ec = Spectrum({0, 1, 2}, {1, 2}, {1, 1});
    ec.AppendValue("y", 3.0);  // Y now one longer than E
    // Of the values 1, 2, 3 the first two have errors and go through 2, 3 to 4, 6, while the third
    // stays 3. Going by the length of Y would read past the end of E. MulMySelf with a bare number
    // keeps to the same limit.
    ec += Pair(1, 0);
    ec.MulMySelf(2.0);
    EXPECT_EQ(ec.PutY(), (Vec{4, 6, 3}));
    EXPECT_EQ(ec.PutE(), (Vec{2, 2}));
}
