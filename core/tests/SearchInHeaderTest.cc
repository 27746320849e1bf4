/*
 * Searches the headers of spectra, or of the arrays in a matrix, for values, ranges and strings,
 * and checks what is found, returned and printed. The searcher holds a target, the index entries
 * of the latest search and a mark telling whether that search was over arrays. Search yields
 * {spectrum} for an array target and {array, spectrum} for a matrix, while SearchArray yields
 * {array}. The PutResult functions turn these indexes back into containers, so they depend on the
 * search that ran last and on the target as it is now.
 */
#include "core/SearchInHeader.hh"
#include "core/tests/TestSupport.hh"

#include <omp.h>

#include <cmath>
#include <limits>

using kolta_test::Captured;
using Entries = std::vector<std::vector<UInt4> >;
using UInts = std::vector<UInt4>;

namespace {

// Start of the searcher's own reports; the tests compare the whole captured output, so wording and
// line ends count.
const std::string kTag = "SearchInHeader >> ";

// A spectrum whose header holds DETID = id, POS = pos, LABEL = label and a
// vector LIMITS; -1 leaves DETID out.
ElementContainer Pixel(Int4 id, Double pos = 0.0, const std::string& label = "", std::vector<Double> limits = {}) {
    ElementContainer ec;
    if (id >= 0) ec.AddToHeader("DETID", id);
    ec.AddToHeader("POS", pos);
    if (!label.empty()) ec.AddToHeader("LABEL", label);
    if (!limits.empty()) ec.AddToHeader("LIMITS", limits);
    ec.Add("y", std::vector<Double>{static_cast<Double>(id)});
    return ec;
}

// Spectrum i carries DETID = ids[i] and POS at half of it, so {4, 5} gives the positions 2.0 and
// 2.5.
ElementContainerArray Detector(const std::vector<Int4>& ids) {
    ElementContainerArray a;
    for (Int4 id : ids) a.Add(Pixel(id, 0.5 * id));
    return a;
}

}  // namespace

TEST(SearchInHeader, MatchingRulesOverAnArray) {
    ElementContainerArray a;
    a.Add(Pixel(1, 1.0, "abcd"));
    a.Add(Pixel(2, 2.0, "abc"));
    a.Add(Pixel(-1, 2.5, "xabcx"));  // no DETID
    a.Add(Pixel(3, 3.0));            // no LABEL
    // Repeats DETID 2, holds a NaN position that no range may match, and has the label "ab", which
    // is shorter than the "abc" searched for.
    a.Add(Pixel(2, std::numeric_limits<Double>::quiet_NaN(), "ab"));
    SearchInHeader s(&a);
    struct Case {
        const char* name;
        std::function<Bool()> run;
        UInts expected;
    };
    // The expected numbers are indexes of spectra, not DETIDs: the range 1 to 2 gives 0, 1 and 4.
    // Spectra without the key are passed over, so the empty substring matches each spectrum that
    // has a LABEL and leaves out 3.
    const std::vector<Case> cases = {
        {"Int4 value", [&] { return s.Search("DETID", 2); }, {1, 4}},
        {"Int4 equal ends", [&] { return s.Search("DETID", 3, 3); }, {3}},
        {"Int4 range", [&] { return s.Search("DETID", 1, 2); }, {0, 1, 4}},
        {"Int4 reversed range", [&] { return s.Search("DETID", 3, 1); }, {}},
        {"Double range includes both ends", [&] { return s.Search("POS", 1.0, 2.5); }, {0, 1, 2}},
        {"Double range skips NaN", [&] { return s.Search("POS", -1e300, 1e300); }, {0, 1, 2, 3}},
        {"strict string", [&] { return s.Search("LABEL", std::string("abc"), true); }, {1}},
        {"substring", [&] { return s.Search("LABEL", std::string("abc"), false); }, {0, 1, 2}},
        {"empty substring", [&] { return s.Search("LABEL", std::string(""), false); }, {0, 1, 2, 4}},
        {"missing key", [&] { return s.Search("NOKEY", 1); }, {}},
    };
    // One searcher runs through all the cases, so entries left from an earlier search would show
    // up in those that expect none. The return value is true exactly when there are entries, and a
    // missing key is not reported.
    for (const Case& c : cases) {
        Bool found = false;
        const std::string out = Captured([&] { found = c.run(); });
        EXPECT_EQ(out, "") << c.name;
        EXPECT_EQ(found, !c.expected.empty()) << c.name;
        Entries expected;
        for (UInt4 i : c.expected) expected.push_back({i});
        EXPECT_EQ(s.PutResults(), expected) << c.name;
    }
}

TEST(SearchInHeader, MatrixEntriesAreOrderedAsBySerialSearch) {
    ElementContainerMatrix m;
    // Hits in arrays 0 and 5 only, with more arrays than threads.
    for (Int4 a = 0; a < 9; ++a) m.Add(Detector(a == 0 || a == 5 ? std::vector<Int4>{7, 1, 7} : std::vector<Int4>{1, 2}));
    // An array without spectra must add nothing and disturb nothing.
    m.Add(ElementContainerArray());
    SearchInHeader s(&m);
    EXPECT_TRUE(s.Search("DETID", 7));
    // The run has to be set to two OpenMP threads. With ten arrays each thread then handles
    // several, which puts the order of the merged entries to the test.
    EXPECT_EQ(omp_get_max_threads(), 2);
    EXPECT_EQ(s.PutResults(), (Entries{{0, 0}, {0, 2}, {5, 0}, {5, 2}}));
    // PutResultIndex picks one column of the entries: column 0 holds the array numbers and column
    // 1 the spectrum numbers. A matrix search has two columns, so 2 is refused with a report.
    EXPECT_EQ(s.PutResultIndex(0), (UInts{0, 0, 5, 5}));
    EXPECT_EQ(s.PutResultIndex(1), (UInts{0, 2, 0, 2}));
    EXPECT_EQ(Captured([&] { EXPECT_TRUE(s.PutResultIndex(2).empty()); }),
              kTag + "argument is invalid (index= 2)\n");

    ElementContainerArray hits = s.PutResultAsArray();
    ASSERT_EQ(hits.PutSize(), 4u);
    for (UInt4 i = 0; i < 4; ++i) EXPECT_EQ(hits(i)->PutHeaderPointer()->PutInt4("DETID"), 7);
    // The collected spectra come from different arrays, and the new array gets no header from any
    // of them.
    EXPECT_TRUE(hits.PutHeader().Empty());

    ElementContainerMatrix empty;
    s.SetTarget(&empty);
    EXPECT_FALSE(s.Search("DETID", 7));
    EXPECT_TRUE(s.PutResults().empty());
}

TEST(SearchInHeader, SearchArrayOverTheArraysOfAMatrix) {
    ElementContainerMatrix m;
    for (Int4 a = 0; a < 4; ++a) {
        ElementContainerArray eca = Detector({a});
        // The four arrays get PSD 0, 1, 0, 1 and BANK north, north, south, south; array a holds
        // the single spectrum with DETID a.
        eca.AddToHeader("PSD", a % 2);
        eca.AddToHeader("BANK", a < 2 ? std::string("north") : std::string("south"));
        m.Add(eca);
    }
    SearchInHeader s(&m);
    EXPECT_TRUE(s.SearchArray("PSD", 1));
    EXPECT_EQ(s.PutResults(), (Entries{{1}, {3}}));
    ElementContainerMatrix picked = s.PutResultSearchArray();
    ASSERT_EQ(picked.PutSize(), 2u);
    EXPECT_EQ(picked(1)->PutHeaderPointer()->PutInt4("PSD"), 1);
    EXPECT_EQ(picked(1)->PutPointer(0)->PutHeaderPointer()->PutInt4("DETID"), 3);
    // Without the third argument the string search accepts substrings: "sou" finds "south".
    EXPECT_TRUE(s.SearchArray("BANK", std::string("sou")));
    EXPECT_EQ(s.PutResultIndex(0), (UInts{2, 3}));
    // A Double range also matches integer header values. PSD 0 lies between -1.0 and 0.5 and PSD 1
    // does not, which leaves arrays 0 and 2.
    EXPECT_TRUE(s.SearchArray("PSD", -1.0, 0.5));
    EXPECT_EQ(s.PutResultIndex(), (UInts{0, 2}));
    EXPECT_EQ(Captured([&] { EXPECT_EQ(s.PutResultAsArray().PutSize(), 0u); }),
              kTag + "Latest search was for Array. \n");
    EXPECT_EQ(Captured([&] { EXPECT_TRUE(s.PutResultIndex(1).empty()); }),
              kTag + "argument is invalid (index= 1)\n");

    // A spectrum search clears the mark; an array target keeps the entries.
    EXPECT_TRUE(s.Search("DETID", 0, 1));
    EXPECT_EQ(Captured([&] { EXPECT_EQ(s.PutResultSearchArray().PutSize(), 0u); }),
              kTag + "Latest search was not for Array. \n");
    EXPECT_TRUE(s.SearchArray("PSD", 0));
    ElementContainerArray a = Detector({1});
    s.SetTarget(&a);
    EXPECT_TRUE(s.Search("DETID", 1));
    EXPECT_EQ(Captured([&] { EXPECT_FALSE(s.SearchArray("PSD", 0)); }), "");
    EXPECT_EQ(s.PutResults(), (Entries{{0}}));
}

TEST(SearchInHeader, ReportsWithoutTargetOrEntries) {
    ElementContainerArray a = Detector({4, 5});
    SearchInHeader s(&a);
    EXPECT_TRUE(s.Search("DETID", 5));
    // Drops the target as well as the entries, so the next search has nothing to work on and
    // reports that.
    s.Initialize(true);
    EXPECT_EQ(Captured([&] { EXPECT_FALSE(s.Search("DETID", 5)); }), "No Target Data\n");
    EXPECT_TRUE(s.PutResults().empty());
    // The expected text follows the order of these calls: three empty results, then the missing
    // target, then the listing of no entries.
    EXPECT_EQ(Captured([&] {
                  EXPECT_TRUE(s.PutResultIndex().empty());
                  EXPECT_EQ(s.PutResultAsArray().PutSize(), 0u);
                  EXPECT_EQ(s.PutResultSearchArray().PutSize(), 0u);
                  EXPECT_TRUE(s.FindLimitElementDoubleVector("LIMITS", 0).empty());
                  s.ShowResults();
              }),
              kTag + "Result is empty. \n" + kTag + "Result is empty. \n" + kTag + "Result is empty. \n" + kTag +
                  "Target is empty!!\nEmpty\n\n");

    SearchInHeader fresh;
    fresh.SetTarget(&a);
    EXPECT_TRUE(fresh.Search("DETID", 4, 5));
    EXPECT_EQ(Captured([&] { fresh.ShowResults(); }), std::string(30, '-') + "\n( 0 )\n( 1 )\n\n");
    ElementContainerMatrix m;
    m.Add(Detector({9, 3}));
    m.Add(Detector({3}));
    fresh.SetTarget(&m);
    EXPECT_TRUE(fresh.Search("DETID", 3));
    // A matrix listing prints array and spectrum number: DETID 3 is the second spectrum of the
    // first array and the first of the second.
    EXPECT_EQ(Captured([&] { fresh.ShowResults(); }), std::string(30, '-') + "\n( 0 , 1 )\n( 1 , 0 )\n\n");
}

TEST(SearchInHeader, ResultsOutlivingRemovedChildrenAreLeftOut) {
    ElementContainerArray a = Detector({1, 1, 1});
    SearchInHeader s(&a);
    EXPECT_TRUE(s.Search("DETID", 1));
    // The entries 0, 1 and 2 stay stored although index 2 no longer exists. Results are indexes
    // looked up on demand, so the lost one causes a report and is left out of the two returned.
    a.EraseElement(2);
    ElementContainerArray hits;
    const std::string out = Captured([&] { hits = s.PutResultAsArray(); });
    EXPECT_EQ(out, "The argument is too large to return the pointer at NeutronVector::get()\n");
    EXPECT_EQ(hits.PutSize(), 2u);
}

// The result is {lowest, highest} over one element of each vector, with both starting at 0. Thus
// 2.5 and 7.0 give {0, 7}, and -3 and -1 give {-3, 0}. Element 1 of {2.5, 9} and {7, -9} gives
// {-9, 9}.
TEST(SearchInHeader, FindLimitElementDoubleVector) {
    struct Case {
        const char* name;
        std::vector<std::vector<Double> > limits;  // one per spectrum; empty: no key
        UInt4 index;
        std::vector<Double> expected;
    };
    const Double nan = std::numeric_limits<Double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"positive values", {{2.5, 9}, {7.0, -9}}, 0, {0.0, 7.0}},
        {"negative values", {{-3.0}, {-1.0}}, 0, {-3.0, 0.0}},
        {"second element", {{2.5, 9}, {7.0, -9}}, 1, {-9.0, 9.0}},
        {"key missing", {{}, {}}, 0, {0.0, 0.0}},
        {"short vectors skipped", {{4.0}, {1.0, 6.0}}, 1, {0.0, 6.0}},
        {"NaN ignored", {{nan}, {-2.0}}, 0, {-2.0, 0.0}},
    };
    for (const Case& c : cases) {
        ElementContainerMatrix m;
        ElementContainerArray a;
        // An empty list makes Pixel leave out the LIMITS key, which is how the case of the missing
        // key comes about.
        for (const std::vector<Double>& l : c.limits) a.Add(Pixel(1, 0.0, "", l));
        m.Add(a);
        SearchInHeader byMatrix(&m);
        SearchInHeader byArray(&a);
        std::vector<Double> r1, r2;
        EXPECT_EQ(Captured([&] {
                      r1 = byMatrix.FindLimitElementDoubleVector("LIMITS", c.index);
                      r2 = byArray.FindLimitElementDoubleVector("LIMITS", c.index);
                  }),
                  "")
            << c.name;
        EXPECT_EQ(r1, c.expected) << c.name;
        EXPECT_EQ(r2, c.expected) << c.name;
    }
}
