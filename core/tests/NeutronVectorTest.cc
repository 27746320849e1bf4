/*
 * Tests a list that owns pointers to its children and carries a header, using a child type that
 * counts its live instances. Small helpers build a list from plain numbers and turn it back into
 * numbers, so that most checks compare vectors. The fixture sets the count to zero before each
 * test and expects zero after it, which turns a leak or a double delete into a failure. Slots may
 * be empty, and many cases check that such a slot is neither filled nor followed by mistake.
 */
#include "core/NeutronVector.hh"
#include "core/HeaderBase.hh"
#include "core/tests/TestSupport.hh"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <new>

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

// A child that counts its live instances, so every test can tell a leak or a
// double delete from the count it leaves behind.
struct Probe {
    // Children are made and deleted on OpenMP workers.
    static std::atomic<int> live;
    // While true, the copy constructor throws. A test that sets it must clear it again, or copies
    // in later tests fail too.
    static bool failCopy;
    Double x;
    int reversed;
    Probe() : x(0.0), reversed(0) { ++live; }
    explicit Probe(Double v) : x(v), reversed(0) { ++live; }
    Probe(const Probe& o) : x(o.x), reversed(o.reversed) {
        // Thrown before the count goes up: no destructor runs for an object whose constructor
        // threw, so counting first would leave live one too high for good.
        if (failCopy) throw std::bad_alloc();
        ++live;
    }
    // Leaves live alone, since assignment neither makes nor ends an object.
    Probe& operator=(const Probe& o) {
        x = o.x;
        reversed = o.reversed;
        return *this;
    }
    ~Probe() { --live; }
    Probe& operator+=(const Probe& o) { x += o.x; return *this; }
    Probe& operator-=(const Probe& o) { x -= o.x; return *this; }
    Probe& operator*=(const Probe& o) { x *= o.x; return *this; }
    Probe& operator/=(const Probe& o) { x /= o.x; return *this; }
    void Reverse() { ++reversed; }
};
std::atomic<int> Probe::live(0);
bool Probe::failCopy = false;

typedef NeutronVector<Probe, HeaderBase> List;

const char* kGet = "The argument is too large to return the pointer at NeutronVector::get()";

// The temporaries are gone by the time this returns, so a list of n numbers adds exactly n to
// Probe::live.
List Of(std::initializer_list<Double> xs) {
    List l;
    for (Double x : xs) l.Add(Probe(x));
    return l;
}

// Shows an empty slot as -999, so no test may use -999 as a real value.
std::vector<Double> Values(const List& l) {
    std::vector<Double> out;
    for (UInt4 i = 0; i < l.PutSize(); ++i) out.push_back(l.PutPointer(i) ? l.PutPointer(i)->x : -999.0);
    return out;
}

class NeutronVectorTest : public ::testing::Test {
protected:
    // Starting from zero keeps a failure in one test from spoiling the count of the next.
    void SetUp() override { Probe::live = 0; }
    // Every child made during a test is deleted exactly once by its end.
    void TearDown() override { EXPECT_EQ(Probe::live, 0); }
};

}  // namespace

TEST_F(NeutronVectorTest, NewListAndAdd) {
    List l;
    EXPECT_EQ(l.PutSize(), 0u);
    EXPECT_TRUE(l.PutHeader().Empty());
    // In an empty list even the default index is out of range, hence the report along with the
    // null.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(l.PutPointer(), nullptr); }), std::string(kGet) + "\n");
    EXPECT_EQ(l.Add(Probe(1)), 1u);
    EXPECT_EQ(l.Add(Probe(2)), 2u);
    EXPECT_EQ(l.Add(Probe(3)), 3u);
    EXPECT_EQ(l.PutTableSize(), 3u);
    EXPECT_EQ(Values(l), (std::vector<Double>{1, 2, 3}));
    EXPECT_EQ(l.Put(1).x, 2.0);
    // Equal addresses show that ref reaches the held child itself and not a copy.
    EXPECT_EQ(&l.ref(2), l(2));
}

// With three children the valid indices are 0 to 2, so 3 is the first one refused. The erasing and
// clearing calls then return the unchanged size, 3, and Put falls back on a child with x = 0.
TEST_F(NeutronVectorTest, OutOfRangeIsReportedAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(List&)> call;
    } cases[] = {
        {"PutPointer", [](List& l) { EXPECT_EQ(l.PutPointer(3), nullptr); }},
        {"operator()", [](List& l) { EXPECT_EQ(l(3), nullptr); }},
        {"Put", [](List& l) { EXPECT_EQ(l.Put(5).x, 0.0); }},
        {"EraseElement", [](List& l) { EXPECT_EQ(l.EraseElement(3), 3u); }},
        {"ClearElement", [](List& l) { EXPECT_EQ(l.ClearElement(7), 3u); }},
        {"Set", [](List& l) {
             Probe* p = new Probe(9);
             l.Set(3, p);
             delete p;  // refused, so still the caller's
         }},
    };
    for (const Case& c : cases) {
        List l = Of({1, 2, 3});
        EXPECT_EQ(Captured([&] { c.call(l); }), std::string(kGet) + "\n") << c.name;
        EXPECT_EQ(Values(l), (std::vector<Double>{1, 2, 3})) << c.name;
    }
}

TEST_F(NeutronVectorTest, EraseClearAndCopyOfOneChild) {
    List l = Of({1, 2, 3});
    // Remembers the second child. Erasing the first must move the pointer down to index 0 and not
    // copy the child, so pointers held by callers stay valid.
    Probe* b = l(1);
    EXPECT_EQ(l.EraseElement(0), 2u);
    EXPECT_EQ(l(0), b);
    EXPECT_EQ(Values(l), (std::vector<Double>{2, 3}));

    l = Of({1, 2, 3});
    // Clearing deletes the child but keeps its slot: the size stays 3 while only 2 children live.
    // Erasing, as above, removes the slot as well.
    EXPECT_EQ(l.ClearElement(1), 3u);
    // An empty slot within range gives null without a report, unlike an index past the end.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(l(1), nullptr); }), "");
    EXPECT_EQ(Probe::live, 2);

    l = Of({1, 2});
    // Appends a duplicate of child 0 and returns the new size. A refused index returns 0 instead,
    // not the current size as EraseElement does.
    EXPECT_EQ(l.copy(0), 3u);
    EXPECT_NE(l(2), l(0));
    l(2)->x = 7;
    EXPECT_EQ(Values(l), (std::vector<Double>{1, 2, 7}));
    EXPECT_EQ(Captured([&] { EXPECT_EQ(l.copy(3), 0u); }),
              "The argument is too large to return the pointer at NeutronVector::copy()\n");
    EXPECT_EQ(l.PutSize(), 3u);
}

TEST_F(NeutronVectorTest, ResizeAndAllocate) {
    List l = Of({1, 2, 3});
    l.AddToHeader("RUN", 7);
    // Children that survive a resize must keep their addresses, both when the size stays the same
    // and when it grows.
    Probe* first = l(0);
    l.Resize(3);
    EXPECT_EQ(l(0), first);
    // Growing from 3 to 5 adds default children, which read as 0. Empty slots would read as -999.
    l.Resize(5);
    EXPECT_EQ(l(0), first);
    EXPECT_EQ(Values(l), (std::vector<Double>{1, 2, 3, 0, 0}));
    // Deletes the children but leaves the header, so RUN can still be read.
    l.Resize(0);
    EXPECT_EQ(l.PutSize(), 0u);
    EXPECT_EQ(Probe::live, 0);
    EXPECT_EQ(l.PutHeader().PutInt4("RUN"), 7);

    l = Of({1, 2, 3, 4, 5});
    // Unlike Resize, this keeps none of the old children: all five are deleted and three empty
    // slots remain, to be filled through Set.
    l.Allocate(3);
    EXPECT_EQ(Probe::live, 0);
    EXPECT_EQ(l.PutSize(), 3u);
    EXPECT_EQ(Captured([&] {
                  for (UInt4 i = 0; i < 3; ++i) EXPECT_EQ(l.PutPointer(i), nullptr);
              }),
              "");
    for (UInt4 i = 0; i < 3; ++i) l.Set(i, new Probe(10 + i));
    List c(l);
    EXPECT_EQ(Values(c), (std::vector<Double>{10, 11, 12}));
    // Growing after Allocate keeps the empty slots empty.
    l.ClearElement(0);
    // Slot 0 was cleared and stays empty (-999), while the new slot 3 gets a default child (0).
    l.Resize(4);
    EXPECT_EQ(Values(l), (std::vector<Double>{-999, 11, 12, 0}));
}

TEST_F(NeutronVectorTest, CopiesAreDeep) {
    // Made on the heap so that it can be deleted before the copy is read. A copy that shared
    // children would then hold dangling pointers.
    List* src = new List(Of({1, 2}));
    src->AddToHeader("RUN", 3);
    List c(*src);
    c(0)->x = 5;
    EXPECT_EQ(src->PutPointer(0)->x, 1.0);
    delete src;
    EXPECT_EQ(Values(c), (std::vector<Double>{5, 2}));
    EXPECT_EQ(c.PutHeader().PutInt4("RUN"), 3);

    // Empty slots stay empty in copies and assignments.
    List holes = Of({1, 2, 3});
    holes.ClearElement(1);
    EXPECT_EQ(Values(List(holes)), (std::vector<Double>{1, -999, 3}));
    List target = Of({4, 5, 6});
    target = holes;
    EXPECT_EQ(Values(target), (std::vector<Double>{1, -999, 3}));
    // Copying an empty slot appends another empty slot, and the size still goes from 3 to 4.
    EXPECT_EQ(target.copy(1), 4u);
    EXPECT_EQ(target(3), nullptr);
}

TEST_F(NeutronVectorTest, AssignmentResizesToTheSource) {
    List two = Of({1, 2});
    two.AddToHeader("SRC", 1);
    List five = Of({5, 6, 7, 8, 9});
    five.AddToHeader("DST", 1);
    // Assignment writes into the children already there, so this pointer must still be the first
    // child afterwards, now with the value 1.
    Probe* kept = five(0);
    List& r = (five = two);
    EXPECT_EQ(&r, &five);
    EXPECT_EQ(five(0), kept);
    EXPECT_EQ(Values(five), (std::vector<Double>{1, 2}));
    // The header is replaced as a whole and not merged: SRC arrives and DST is gone.
    EXPECT_EQ(five.PutHeaderPointer()->CheckKey("SRC"), 1u);
    EXPECT_EQ(five.PutHeaderPointer()->CheckKey("DST"), 0u);
    // Two children in each list. The three surplus ones of the longer list have been deleted.
    EXPECT_EQ(Probe::live, 4);

    List big = Of({5, 6, 7, 8, 9});
    two = big;
    EXPECT_EQ(Values(two), Values(big));
    two(4)->x = 0;
    EXPECT_EQ(big(4)->x, 9.0);
    List& same = two;
    // Assigning a list to itself must not drop the children it is about to read.
    two = same;
    EXPECT_EQ(two.PutSize(), 5u);
}

TEST_F(NeutronVectorTest, AddPointerAndSetTakeOwnershipOnce) {
    List l = Of({1, 2});
    Probe* p = new Probe(3);
    EXPECT_EQ(l.AddPointer(p), 3u);
    EXPECT_EQ(l(2), p);
    // A null pointer is accepted and takes up an empty slot, so the size grows to 4.
    EXPECT_EQ(l.AddPointer(NULL), 4u);

    // A pointer the list holds is refused, so it is never deleted twice.
    EXPECT_EQ(Lines(Captured([&] { EXPECT_EQ(l.AddPointer(p), 4u); })),
              (std::vector<std::string>{"NeutronVector::AddPointer(T*)",
                                        "This pointer is already held at index 2; it is not added again."}));
    EXPECT_EQ(Lines(Captured([&] { l.Set(0, p); })),
              (std::vector<std::string>{"NeutronVector::Set(UInt4,T*)",
                                        "This pointer is already held at index 2; slot 0 is left unchanged."}));
    EXPECT_EQ(l(0)->x, 1.0);
    // Setting a slot to the pointer it already holds is no conflict and passes without a report.
    EXPECT_EQ(Captured([&] { l.Set(2, p); }), "");
    EXPECT_EQ(l(2), p);

    l.Set(3, new Probe(4));
    EXPECT_EQ(Values(l), (std::vector<Double>{1, 2, 3, 4}));
    // The slot's former child is not deleted by Set: the caller took it over.
    Probe* taken = l(0);
    l.Set(0, new Probe(0));
    // Four children are in the list, and the fifth is the one taken over from slot 0, which the
    // test must delete itself.
    EXPECT_EQ(Probe::live, 5);
    delete taken;
}

TEST_F(NeutronVectorTest, AddFailureLeavesTheListUsable) {
    List l = Of({1});
    // The temporary given to Add is built from a number and cannot fail; the copy made from it
    // throws. Add must report that and return the old size, 1.
    Probe::failCopy = true;
    std::string out = Captured([&] { EXPECT_EQ(l.Add(Probe(2)), 1u); });
    // Cleared before the checks, so that the ASSERT below cannot leave the test with copying still
    // switched off.
    Probe::failCopy = false;
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "NeutronVector::Add(T)");
    // Searching backwards from position 0 can match only at the start of the line, so the rest of
    // the message is left open.
    EXPECT_EQ(lines[1].rfind("Out of memory ", 0), 0u);
    EXPECT_EQ(l.Add(Probe(2)), 2u);
}

TEST_F(NeutronVectorTest, AddListAppendsCopies) {
    List a = Of({1});
    a.AddToHeader("A", 1);
    List b = Of({2, 3});
    b.AddToHeader("B", 1);
    EXPECT_EQ(a.Add(b), 3u);
    b(0)->x = 20;
    EXPECT_EQ(Values(a), (std::vector<Double>{1, 2, 3}));
    EXPECT_EQ(a.PutHeaderPointer()->CheckKey("B"), 0u);
    // The list is both source and destination. Its size has to be fixed at 3 before appending, or
    // the loop would chase its own growing end.
    EXPECT_EQ(a.Add(a), 6u);
    EXPECT_EQ(Values(a), (std::vector<Double>{1, 2, 3, 1, 2, 3}));
}

TEST_F(NeutronVectorTest, ElementWiseOperators) {
    struct Case {
        const char* op;
        std::function<List&(List&, const List&)> apply;
        std::vector<Double> expected;
    } cases[] = {
        {"+=", [](List& a, const List& b) -> List& { return a += b; }, {5, 8, 11}},
        {"-=", [](List& a, const List& b) -> List& { return a -= b; }, {-3, -4, -5}},
        {"*=", [](List& a, const List& b) -> List& { return a *= b; }, {4, 12, 24}},
        {"/=", [](List& a, const List& b) -> List& { return a /= b; }, {0.25, 2.0 / 6, 3.0 / 8}},
    };
    // The left values 1, 2, 3 meet 4, 6, 8 slot by slot. Exact comparison works even for the
    // quotients, since the expected ones come from the same divisions.
    for (const Case& c : cases) {
        List a = Of({1, 2, 3});
        List b = Of({4, 6, 8});
        EXPECT_EQ(&c.apply(a, b), &a) << c.op;
        EXPECT_EQ(Values(a), c.expected) << c.op;

        List shorter = Of({1, 2});
        ::testing::internal::CaptureStderr();
        // Two children against three: the operator must refuse as a whole and not work on the two
        // pairs that do match. This report goes to stderr.
        c.apply(shorter, b);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("Sorry, the calculation in the operator") + c.op + " failed.\n")
            << c.op;
        EXPECT_EQ(Values(shorter), (std::vector<Double>{1, 2})) << c.op;
    }

    List a = Of({1, 2});
    a.AddToHeader("A", 1);
    List b = Of({10, 20});
    // The result is a new list that takes its header from the left operand, here key A, and both
    // operands keep their values.
    List sum = a + b;
    EXPECT_EQ(Values(sum), (std::vector<Double>{11, 22}));
    EXPECT_EQ(Values(a), (std::vector<Double>{1, 2}));
    EXPECT_EQ(Values(b), (std::vector<Double>{10, 20}));
    EXPECT_EQ(sum.PutHeaderPointer()->CheckKey("A"), 1u);
    EXPECT_EQ(Values(b - a), (std::vector<Double>{9, 18}));
    EXPECT_EQ(Values(a * b), (std::vector<Double>{10, 40}));
    EXPECT_EQ(Values(b / a), (std::vector<Double>{10, 10}));
}

TEST_F(NeutronVectorTest, HeaderAndReverse) {
    HeaderBase h;
    h.Add("RUN", 5);
    // The list takes its own copy of the header, so changing h to 6 afterwards does not reach it.
    List l(h);
    h.OverWrite("RUN", 6);
    EXPECT_EQ(l.PutHeader().PutInt4("RUN"), 5);
    HeaderBase* lent = l.PutHeaderPointer();
    lent->Add("LENT", 1.5);
    EXPECT_EQ(l.PutHeader().PutDouble("LENT"), 1.5);
    // A key that is already registered is refused with a report; changing its value takes
    // OverWrite.
    std::string refused = Captured([&] { l.AddToHeader("RUN", 9); });
    EXPECT_NE(refused.find("\"RUN\" has been registered for Int4"), std::string::npos) << refused;
    l.InputHeader(h);
    EXPECT_EQ(l.PutHeader().PutInt4("RUN"), 6);
    EXPECT_EQ(l.PutHeaderPointer()->CheckKey("LENT"), 0u);

    l.Add(Probe(1));
    l.Add(Probe(2));
    // Leaves slot 0 empty, so Reverse has to pass over a null pointer and call the remaining child
    // exactly once.
    l.ClearElement(0);
    l.Reverse();
    EXPECT_EQ(l(1)->reversed, 1);
}

TEST_F(NeutronVectorTest, LentHeaderOutlivesANewHeader) {
    List l;
    // Callers may hold on to this pointer, so a new header must be written into the existing
    // object and not put in its place. The checks below ask for the same address with the new
    // content.
    HeaderBase* lent = l.PutHeaderPointer();
    HeaderBase h;
    h.Add("RUN", 8);
    l.InputHeader(h);
    EXPECT_EQ(l.PutHeaderPointer(), lent);
    EXPECT_EQ(lent->PutInt4("RUN"), 8);
    // Source and destination are the same object here, so clearing it before copying would lose
    // RUN.
    l.InputHeader(*lent);
    EXPECT_EQ(lent->PutInt4("RUN"), 8);
    List other(h);
    other.PutHeaderPointer()->OverWrite("RUN", 9);
    l = other;
    EXPECT_EQ(l.PutHeaderPointer(), lent);
    EXPECT_EQ(lent->PutInt4("RUN"), 9);
}

// Making a list caps the OpenMP thread limit at two, or at one on a single processor. It is a cap
// and not a fixed setting: 8 becomes min(2, procs), but 1 stays 1.
TEST_F(NeutronVectorTest, ConstructionSetsTheTeamSize) {
    const int procs = omp_get_num_procs();
    const int before = omp_get_max_threads();
    omp_set_num_threads(8);
    { List l; }
    EXPECT_EQ(omp_get_max_threads(), std::min(2, procs));
    omp_set_num_threads(1);
    { List l(HeaderBase{}); }
    EXPECT_EQ(omp_get_max_threads(), 1);
    // Made before the limit goes back to 8, so that the next check sees the effect of the copy
    // constructor alone.
    List a;
    omp_set_num_threads(8);
    { List c(a); }
    EXPECT_EQ(omp_get_max_threads(), std::min(2, procs));
    // The limit outlives the lists, so it is put back for the tests that follow.
    omp_set_num_threads(before);
}
