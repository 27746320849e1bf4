/*
 * Checks a string-keyed store that keeps entries in insertion order and answers by key or by
 * position. A lookup by value of an absent key prints a fixed report and yields a zero value, so
 * such calls run inside Captured() and both text and result are compared. Add() refuses a key
 * already held, _Add() appends it regardless, and the subscript operator appends a missing key
 * silently.
 */
#include "core/Map.hh"
#include "core/tests/TestSupport.hh"

using kolta_test::Captured;
using kolta_test::Lines;

namespace {

// Put() by key prints the same report as Find(). The text contains the key itself, so tests using
// this list must look up exactly nope.
const std::vector<std::string> kFindMissing = {"Map::Find(std::string)",
                                               "Because the key of nope cannot be found in this storage,",
                                               "a value of zero is returned."};
// Remove() by key prints these lines too when the key is missing.
const std::vector<std::string> kIndexMissing = {"Map::PutIndexNumber(std::string)",
                                                "Because the key of nope cannot be found in this storage,",
                                                "anyway a value of zero is returned."};

Map<Int4> ThreeInts() {
    Map<Int4> m;
    m.Add("a", 1);
    m.Add("b", 2);
    m.Add("c", 3);
    return m;
}

}  // namespace

TEST(Map, NewMapIsEmptyAndDumpsOnlyTheHeading) {
    Map<Double> m;
    EXPECT_EQ(m.Size(), 0u);
    EXPECT_EQ(m.PutTableSize(), 0u);
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(Captured([&] { m.Dump(); }), "Index\tKey\tValue\n");
}

TEST(Map, AddRefusesAHeldKeyAndKeepsTheFirstValue) {
    Map<Int4> m;
    m.Add("A", 1);
    std::string out = Captured([&] { m.Add("A", 2); });
    EXPECT_EQ(Lines(out), (std::vector<std::string>{"Map::Add( std::string, T )",
                                                    "Your new key has been registered in this storage. ( A)",
                                                    "Please choose another key."}));
    EXPECT_EQ(m.Size(), 1u);
    EXPECT_EQ(m.Put("A"), 1);
    EXPECT_EQ(m.Find("A"), 1);
}

TEST(Map, UncheckedAddKeepsDuplicatesAndLookupsFindTheFirst) {
    Map<std::string> m;
    m._Add("k", "first");
    m._Add("x", "other");
    m._Add("k", "second");
    EXPECT_EQ(m.Size(), 3u);
    EXPECT_EQ(m.Check("k"), 1u);
    EXPECT_EQ(m.Find("k"), "first");
    EXPECT_EQ(m.PutIndexNumber("k"), 0u);
    // The explicit std::string selects removal by key. One entry goes, the first k, so x moves
    // from position 1 to 0 and the second k becomes the one Find() meets.
    m.Remove(std::string("k"));
    EXPECT_EQ(m.Size(), 2u);
    EXPECT_EQ(m.PutKey(0), "x");
    EXPECT_EQ(m.Find("k"), "second");
}

TEST(Map, MissingKeysReportAndGiveZero) {
    Map<Int4> ints = ThreeInts();
    Map<std::vector<Double> > vecs;
    // The starting values here and for v and idx differ from the expected zero, so a call that
    // assigned nothing would be noticed.
    Int4 i = -1;
    std::vector<Double> v{1.0};
    EXPECT_EQ(Lines(Captured([&] { i = ints.Find("nope"); })), kFindMissing);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Lines(Captured([&] { i = ints.Put("nope"); })), kFindMissing);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Lines(Captured([&] { v = vecs.Find("nope"); })), kFindMissing);
    EXPECT_TRUE(v.empty());
    UInt4 idx = 9;
    EXPECT_EQ(Lines(Captured([&] { idx = ints.PutIndexNumber("nope"); })), kIndexMissing);
    EXPECT_EQ(idx, 0u);
    // A miss gives 0 from PutIndexNumber(), which is also the first valid position. Check() (0 or
    // 1, no output) and _Check() (-1) are the calls that tell the two apart.
    EXPECT_EQ(Captured([&] { EXPECT_EQ(ints.Check("nope"), 0u); }), "");
    EXPECT_EQ(ints._Check("nope"), -1);
}

TEST(Map, RemoveByKeyOfAMissingKeyChangesNothing) {
    // Since a miss is reported as index 0, removal must not go on to erase entry 0 of the filled
    // map, nor touch the empty one.
    for (Map<Int4> m : {Map<Int4>(), ThreeInts()}) {
        UInt4 before = m.Size();
        EXPECT_EQ(Lines(Captured([&] { m.Remove(std::string("nope")); })), kIndexMissing);
        EXPECT_EQ(m.Size(), before);
    }
}

TEST(Map, RemoveByIndexMovesLaterEntriesForward) {
    Map<Int4> m = ThreeInts();
    m.Remove(0u);
    ASSERT_EQ(m.Size(), 2u);
    EXPECT_EQ(m.PutKey(0), "b");
    EXPECT_EQ(m.Put(0u), 2);
    EXPECT_EQ(m.PutKey(1), "c");
    EXPECT_EQ(m.Put(1u), 3);
}

TEST(Map, SubscriptAppendsAMissingKeyWithAnEmptySlot) {
    Map<std::string> s;
    s.Add("a", "x");
    EXPECT_EQ(Captured([&] { EXPECT_EQ(s["new"], ""); }), "");
    EXPECT_EQ(s.Size(), 2u);
    EXPECT_EQ(s.PutKey(1), "new");
    s["a"] = "changed";
    EXPECT_EQ(s.Find("a"), "changed");

    Map<Double> d;
    d["z"] += 2.5;
    EXPECT_EQ(d.Find("z"), 2.5);

    Map<Bool> flags;  // its value list is a vector of bool
    // std::vector<bool> packs its elements and returns proxy objects instead of bool references,
    // so this assignment has to write through to the stored bit.
    flags["on"] = true;
    EXPECT_TRUE(flags.Find("on"));
    EXPECT_FALSE(flags["off"]);
}

TEST(Map, KeysAreComparedByteForByte) {
    Map<Int4> m;
    m.Add("Key", 1);
    m.Add("key", 2);
    m.Add("", 3);
    // The explicit length 3 keeps the embedded NUL in the key; built from the bare literal, the
    // string would end after a. Check("a") below shows that the key is not cut there.
    m.Add(std::string("a\0b", 3), 4);
    EXPECT_EQ(m.Size(), 4u);
    EXPECT_EQ(m.Find("key"), 2);
    EXPECT_EQ(m.Find(""), 3);
    EXPECT_EQ(m.Check("a"), 0u);
    EXPECT_EQ(m.Find(std::string("a\0b", 3)), 4);
}

TEST(Map, CopiesAreIndependentAndKeepOrder) {
    Map<std::vector<Int4> > src;
    src.Add("B", {1});
    src.Add("A", {2, 3});
    Map<std::vector<Int4> > copy(src);
    copy.Add("C", {});
    // Changing a vector inside the copy tests that values were copied too, not just the list of
    // entries.
    copy["A"].push_back(4);
    EXPECT_EQ(src.Size(), 2u);
    EXPECT_EQ(src.Find("A"), (std::vector<Int4>{2, 3}));

    Map<std::vector<Int4> > assigned;
    assigned.Add("old", {9});
    Map<std::vector<Int4> > returned = (assigned = src);
    EXPECT_EQ(assigned.PutKey(0), "B");
    EXPECT_EQ(assigned.Size(), 2u);
    EXPECT_EQ(assigned.Check("old"), 0u);
    returned.Clear();  // the result is a copy, not the map itself
    EXPECT_EQ(assigned.Size(), 2u);

    Map<std::vector<Int4> > empty;
    assigned = empty;
    EXPECT_TRUE(assigned.Empty());
    // The two sizes are compared after an assignment that shrinks the map, where one list could be
    // left longer than the other.
    EXPECT_EQ(assigned.PutTableSize(), assigned.Size());

    assigned = src;
    const Map<std::vector<Int4> >& self = assigned;
    // Self-assignment through a reference: an operator that cleared the target before copying
    // would lose both entries.
    assigned = self;
    EXPECT_EQ(assigned.Size(), 2u);
}

TEST(Map, DumpListsIndexAndKeyWithoutValues) {
    Map<std::vector<Double> > m;
    m.Add("first", {1.0, 2.0});
    m.Add("second", {});
    EXPECT_EQ(Captured([&] { m.Dump(); }), "Index\tKey\tValue\n0\tfirst\n1\tsecond\n");
}

TEST(Map, PositionsPastTheEndGiveZeroValues) {
    Map<Int4> m = ThreeInts();
    // Three entries occupy positions 0 to 2, so 3 is the first one past the end; removing there
    // must leave the size at 3.
    EXPECT_EQ(m.Put(3u), 0);
    EXPECT_EQ(m.PutKey(7), "");
    m.Remove(3u);
    EXPECT_EQ(m.Size(), 3u);
}
