/*
 * Exercises a store of named vectors that is reached by key or by the key's position in sorted
 * order. Most tests start from the same three vectors, call the store inside Captured, and compare
 * both the printed report and the state left behind. Misuse is reported on standard output and
 * answered with an empty vector, a null pointer or an unchanged store, so the exact message texts
 * are part of what is checked. The later tests deal with aliasing: what lent references see, and
 * what copying and assignment do to them.
 */
#include "core/StlMapDouble.hh"
#include "core/tests/TestSupport.hh"

#include <thread>

using kolta_test::Captured;
using kolta_test::Lines;
using Vec = std::vector<Double>;
using Strings = std::vector<std::string>;

namespace {

// The keys go in out of byte order, and one vector is empty, so tests can tell sorted order from
// insertion order and an empty entry from an absent one.
StlMapDouble ThreeVectors() {
    StlMapDouble m;
    m.Append("TOF", Vec{1, 2, 3});
    m.Append("Intensity", Vec{10, 20});
    m.Append("Error", Vec{});
    return m;
}

const char* kTooLarge = " The argument, index, is too large.\n";

}  // namespace

TEST(StlMapDouble, KeysInByteOrder) {
    StlMapDouble m = ThreeVectors();
    EXPECT_EQ(m.PutKeyList(), (Strings{"Error", "Intensity", "TOF"}));
    EXPECT_EQ(m.PutIndexNumber("TOF"), 2);
    // Keys are case-sensitive; an absent key has position -1.
    EXPECT_EQ(m.PutIndexNumber("tof"), -1);
    EXPECT_EQ(m.PutIndexNumber("Error"), 0);
    m.Append("Err", Vec{1});  // a prefix sorts first
    EXPECT_EQ(m.PutIndexNumber("Err"), 0);
    // Positions are not stable: entering "Err" at the front moved "TOF" from 2 to 3.
    EXPECT_EQ(*m.PutPointer(3u), (Vec{1, 2, 3}));
    EXPECT_EQ(Captured([&] { m.DumpKeyList(); }), "0\tErr\n1\tError\n2\tIntensity\n3\tTOF\n");
    EXPECT_EQ(m.Size(), 4u);
    EXPECT_EQ(m.Size("TOF"), 3u);
    // An absent key has size 0 too, so only CheckKey tells it from a stored empty vector.
    EXPECT_EQ(m.Size("missing"), 0u);
    EXPECT_EQ(m.CheckKey("TOF"), 1u);
    EXPECT_EQ(m.CheckKey("tof"), 0u);
}

TEST(StlMapDouble, AppendRefusesAStoredKey) {
    StlMapDouble m = ThreeVectors();
    // Both methods have the same signature, so one member pointer loop covers them. A refused call
    // must leave the stored vector as it was.
    for (auto add : {&StlMapDouble::Append, &StlMapDouble::Add}) {
        std::string out = Captured([&] { (m.*add)("TOF", Vec{9}); });
        EXPECT_EQ(Lines(out), (Strings{"TOF has already registered in this map.", "Please retry with the other key."}));
        EXPECT_EQ(m.Put("TOF"), (Vec{1, 2, 3}));
    }
    m.Add("Empty", Vec{});
    EXPECT_EQ(m.CheckKey("Empty"), 1u);
}

TEST(StlMapDouble, FailedLookupsHandOutAFreshEmptyVector) {
    StlMapDouble m = ThreeVectors();
    std::string out = Captured([&] {
        // The caller gets a reference it can write to. What it writes must not show up in the next
        // failed lookup, whether that goes by key, by index or through ref.
        Vec& byKey = m.Put("missing");
        EXPECT_TRUE(byKey.empty());
        byKey.push_back(1.0);  // a careless caller writes into it
        EXPECT_TRUE(m.Put("other").empty());

        Vec& byIndex = m.Put(5u);
        EXPECT_TRUE(byIndex.empty());
        byIndex.assign(3, 2.0);
        EXPECT_TRUE(m.Put(3u).empty());

        Vec& r = m.ref("missing");
        r.push_back(1.0);
        EXPECT_TRUE(m.ref("missing").empty());
        const StlMapDouble& cm = m;
        EXPECT_TRUE(cm.ref("missing").empty());
    });
    // One line per failed call, in call order: two by key, two by index, three through ref, the
    // last of them on the const store.
    EXPECT_EQ(Lines(out), (Strings{"missing is not registered in this map.", "other is not registered in this map.",
                                   " The argument, index, is too large.", " The argument, index, is too large.",
                                   "missing is not registered in this map.", "missing is not registered in this map.",
                                   "missing is not registered in this map."}));
    EXPECT_EQ(m.Size(), 3u);  // nothing was entered
}

TEST(StlMapDouble, EachThreadHasItsOwnEmptyVector) {
    StlMapDouble m;
    Vec* mine = nullptr;
    Vec* theirs = nullptr;
    Captured([&] {
        mine = &m.Put("x");
        // The first thread's vector is still alive while the second one runs, so equal addresses
        // would mean a shared vector. The pointer is only compared after the join, not followed,
        // because a per-thread vector ends with its thread.
        std::thread t([&] { theirs = &m.Put("x"); });
        t.join();
    });
    EXPECT_NE(mine, theirs);
}

TEST(StlMapDouble, ReferencesAndPointersAreTheStoredVectors) {
    StlMapDouble m = ThreeVectors();
    // Each access route appends the next number, so the result 1 to 9 shows that all of them reach
    // one stored vector. Position 2 is "TOF", after "Error" and "Intensity".
    m.Put("TOF").push_back(4);
    m.ref("TOF").push_back(5);
    m.PutPointer("TOF")->push_back(6);
    m("TOF")->push_back(7);
    m(2u)->push_back(8);
    m.Put(2u).push_back(9);
    EXPECT_EQ(m.Put("TOF"), (Vec{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const StlMapDouble& cm = m;
    EXPECT_EQ(cm.PutPointer(2u), m.PutPointer("TOF"));
    EXPECT_EQ(cm("TOF"), cm(2u));
    EXPECT_EQ(&cm.ref("TOF"), m.PutPointer("TOF"));

    Vec* p = nullptr;
    // With three entries, 3 is the first position past the end.
    EXPECT_EQ(Captured([&] { p = m.PutPointer(3u); }), kTooLarge);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Captured([&] { p = m("nope"); }), "nope is not registered in this map.\n");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Captured([&] { EXPECT_EQ(cm.PutPointer(9u), nullptr); }), kTooLarge);
    EXPECT_EQ(Captured([&] { EXPECT_EQ(cm.PutPointer("nope"), nullptr); }), "nope is not registered in this map.\n");
}

TEST(StlMapDouble, EraseReplaceAndReports) {
    StlMapDouble m = ThreeVectors();
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"Erase", [&] { m.Erase("missing"); }},
        {"Delete", [&] { m.Delete("missing"); }},
        {"Replace", [&] { m.Replace("missing", Vec{1}); }},
    };
    for (const Case& c : cases) {
        // The changing calls say "has not registered" where the lookups say "is not registered";
        // the two wordings must be kept apart.
        EXPECT_EQ(Captured(c.run), "missing has not registered in this map.\n") << c.what;
        EXPECT_EQ(m.Size(), 3u) << c.what;
    }
    m.Replace("Intensity", Vec{5});
    EXPECT_EQ(m.Put("Intensity"), Vec{5});
    // The argument refers to the very vector being replaced, so emptying the target before reading
    // the argument would lose the 5.
    m.Replace("Intensity", m.Put("Intensity"));  // replaced by itself
    EXPECT_EQ(m.Put("Intensity"), Vec{5});
    m.Delete("Intensity");
    m.Erase("TOF");
    EXPECT_EQ(m.PutKeyList(), Strings{"Error"});
    m.clear();
    EXPECT_EQ(m.Size(), 0u);
}

TEST(StlMapDouble, Copy) {
    StlMapDouble m = ThreeVectors();
    // Copy overwrites an existing target key, unlike Append, which refuses it.
    m.Copy("TOF", "Intensity");  // overwrites
    EXPECT_EQ(m.Put("Intensity"), (Vec{1, 2, 3}));
    m.Copy("TOF", "New");
    EXPECT_EQ(m.Put("New"), (Vec{1, 2, 3}));
    m.Put("New")[0] = 100;
    EXPECT_EQ(m.Put("TOF")[0], 1.0);
    m.Copy("TOF", "TOF");
    EXPECT_EQ(m.Put("TOF"), (Vec{1, 2, 3}));
    std::string out = Captured([&] { m.Copy("missing", "Other"); });
    EXPECT_EQ(Lines(out), (Strings{"missing has not registered in this map.", "missing is not copied."}));
    EXPECT_EQ(m.CheckKey("Other"), 0u);
}

TEST(StlMapDouble, ReverseAndCopies) {
    StlMapDouble m = ThreeVectors();
    StlMapDouble copy(m);
    m.Reverse();
    EXPECT_EQ(m.Put("TOF"), (Vec{3, 2, 1}));
    EXPECT_TRUE(m.Put("Error").empty());
    EXPECT_EQ(copy.Put("TOF"), (Vec{1, 2, 3}));
    copy = m;
    EXPECT_EQ(copy.Put("TOF"), (Vec{3, 2, 1}));
    copy.Put("TOF").clear();
    EXPECT_EQ(m.Size("TOF"), 3u);
    // Source and target are the same object here; clearing the target first would lose all three
    // entries.
    const StlMapDouble& self = copy;
    copy = self;
    EXPECT_EQ(copy.Size(), 3u);
}

// Assignment keeps every name's own vector: a pointer lent under a name both
// stores hold reads that name's new values, never another name's.
TEST(StlMapDouble, AssignmentKeepsEachNamesVector) {
    StlMapDouble m;
    m.Add("a", Vec{1});
    m.Add("b", Vec{2});
    m.Add("c", Vec{3});
    // Both pointers are taken before the assignment and read after it. Assignment of a std::map
    // does not promise that an old node keeps its key, so the entries have to be matched by name:
    // "a" goes, "0" is entered, and "b" and "c" are filled in place.
    Vec* b = m.PutPointer("b");
    Vec* c = m.PutPointer("c");
    StlMapDouble other;
    other.Add("0", Vec{10});
    other.Add("b", Vec{20, 21});
    other.Add("c", Vec{30});
    m = other;
    EXPECT_EQ(m.PutKeyList(), (std::vector<std::string>{"0", "b", "c"}));
    EXPECT_EQ(m.PutPointer("b"), b);
    EXPECT_EQ(m.PutPointer("c"), c);
    EXPECT_EQ(*b, (Vec{20, 21}));
    EXPECT_EQ(*c, (Vec{30}));
    EXPECT_EQ(m.Put("0"), (Vec{10}));
}
