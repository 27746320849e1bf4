/*
 * Exercises a manipulator base class that works on an object lent to it by pointer. Counted keeps
 * a running total of live objects, which lets a test tell a lent target from a copied one.
 * SetTarget() lends an object, Put() shows which one is held, and Duplicate() hands out a new copy
 * that the caller deletes.
 */
#include "core/ManipulatorBase.hh"
#include "core/tests/TestSupport.hh"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

struct Counted {
    // Both constructors raise this and the destructor lowers it; assignment leaves it alone
    // because no object comes or goes. Tests compare it with an earlier reading, not with zero.
    static int live;
    std::vector<int> values;
    Counted() { ++live; }
    Counted(const Counted& o) : values(o.values) { ++live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};
int Counted::live = 0;

// A manipulator that changes its target in place.
class Appender : public ManipulatorBase<Counted> {
public:
    void Execute(int v) { _Target->values.push_back(v); }
};

}  // namespace

TEST(ManipulatorBase, TheTargetIsLentNeverFreed) {
    const int before = Counted::live;
    Counted a, b;
    {
        Appender m;
        EXPECT_EQ(m.Put(), nullptr);
        m.SetTarget(&a);
        m.Execute(1);
        EXPECT_EQ(m.Put(), &a);
        m.SetTarget(&b);
        m.Execute(2);
        EXPECT_EQ(m.Put(), &b);
        m.Clear();
        EXPECT_EQ(m.Put(), nullptr);
        // The manipulator now goes out of scope with a target still set, so a destructor that
        // deleted it would lower the count below before + 2.
        m.SetTarget(&a);
    }
    EXPECT_EQ(Counted::live, before + 2);
    EXPECT_EQ(a.values, std::vector<int>{1});
    EXPECT_EQ(b.values, std::vector<int>{2});
}

TEST(ManipulatorBase, DuplicatesAreSeparateCopies) {
    Counted target;
    target.values = {1, 2};
    ManipulatorBase<Counted> m;
    m.SetTarget(&target);
    std::unique_ptr<Counted> one(m.Duplicate()), two(m.Duplicate());
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());
    EXPECT_NE(one.get(), &target);
    one->values.push_back(3);
    EXPECT_EQ(two->values, (std::vector<int>{1, 2}));
    EXPECT_EQ(target.values, (std::vector<int>{1, 2}));
}

TEST(ManipulatorBase, DuplicateWithoutTargetGivesNull) {
    ManipulatorBase<Counted> m;
    Counted placeholder;
    const int before = Counted::live;
    // Starts non-null so that the null check below proves Duplicate() gave a result. The
    // placeholder is built before the count is read and so does not disturb it.
    Counted* copy = &placeholder;
    std::string out = Captured([&] { copy = m.Duplicate(); });
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Counted::live, before);
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"ManipulatorBase::Duplicate()", "No target is set; returns NULL."}));
}
