/*
 * Tests how a domain selects a range of bins from a histogram, by index or by value, and what it
 * derives from that range. Most cases use edges at 0, 1, 2 and so on, so that an expected index
 * can be read off the value. Error texts are compared as well as exception types, so rewording a
 * message in TulvDomain breaks these tests.
 */
#include "fitting/framework/TulvDomain.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A histogram has one value fewer than it has edges; with points set there is one value for each
// x. The x vector must not be empty, since size() - 1 would wrap.
ElementContainer histogram(const std::vector<Double>& x, bool points = false) {
    ElementContainer ec;
    const size_t n = points ? x.size() : x.size() - 1;
    ec.Add("x", x, "meV");
    ec.Add("y", std::vector<Double>(n, 1.0), "counts");
    ec.Add("e", std::vector<Double>(n, 1.0), "counts");
    ec.SetKeys("x", "y", "e");
    return ec;
}

std::vector<Double> range(int n) {
    std::vector<Double> x;
    for (int i = 0; i < n; ++i) x.push_back(i);
    return x;
}

// Returns the message of an exception of type E or derived from it. Another type passes through
// and fails the test, and no exception gives a text that matches no expected message.
template <class E>
std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

TEST(TulvDomain, WholeHistogram) {
    // Eleven edges make ten bins. The upper bin bound is the index of the last edge, 10, while the
    // upper bound ID is that of the last bin, 9.
    ElementContainer ec = histogram(range(11));
    TulvDomain d(ec);
    EXPECT_EQ(0u, d.getLowerBinID());
    EXPECT_EQ(10u, d.getUpperBinBoundID());
    EXPECT_EQ(10u, d.getNumberOfBin());
    EXPECT_EQ(9u, d.getUpperBoundID());
    ElementContainer points = histogram(range(11), true);
    EXPECT_EQ("TulvDomain: setBinRange(cons UInt4, const UInt4): the upper bound is out of range.",
              thrown<std::out_of_range>([&] { TulvDomain p(points); }));
    ElementContainer one;
    one.Add("x", std::vector<Double>{1.0}, "meV");
    one.Add("y", std::vector<Double>{1.0}, "counts");
    one.Add("e", std::vector<Double>{1.0}, "counts");
    TulvDomain p;
    EXPECT_EQ("TulvDomain: setSource(ElementContainer&): too few bin",
              thrown<std::invalid_argument>([&] { p.setSource(one); }));
}

TEST(TulvDomain, Searches) {
    ElementContainer ec = histogram(range(4));
    TulvDomain d(ec);
    // The edges are 0, 1, 2, 3. Halfway values go up, so 1.5 is nearest to 2. A bin includes its
    // lower edge, and the last bin its upper one too: 3.0 falls in bin 2, but 3.5 gives 3. Below
    // the first edge the section is 4294967295, which is -1 as UInt4.
    const struct {
        Double v;
        UInt4 nearest;
        UInt4 section;
    } cases[] = {{1.5, 2, 1},  {1.49, 1, 1}, {-5, 0, 4294967295u}, {7, 3, 3}, {1.0, 1, 1},
                 {3.0, 3, 2},  {3.5, 3, 3},  {-1, 0, 4294967295u},  {0.0, 0, 0}, {2.999, 3, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.nearest, d.nearest(c.v)) << "nearest " << c.v;
        EXPECT_EQ(c.section, d.section_search(c.v)) << "section_search " << c.v;
    }
    TulvDomain empty;
    for (auto f : std::vector<std::function<void()> >{[&] { empty.nearest(1); }, [&] { empty.section_search(1); },
                                                       [&] { empty.setLowerBoundID(0); },
                                                       [&] { empty.setRange(0.0, 1.0); }}) {
        const std::string what = thrown<std::invalid_argument>(f);
        // The start of the message differs between the methods, so only its last 11 characters,
        // the length of the expected text, are compared.
        EXPECT_EQ("too few bin", what.substr(what.size() - 11)) << what;
    }
}

TEST(TulvDomain, RangeByValues) {
    ElementContainer ec = histogram(range(4));
    TulvDomain d(ec);
    // Each limit goes to its nearest edge: 1.4 and 1.6 give 1 and 2. When both meet at one edge
    // the range is widened by an edge on each side, as far as the edges reach, with a warning: 1.6
    // and 1.9 both give 2 and become 1 to 3, while 0.1 and 0.2 become 0 to 1.
    const struct {
        Double lo, hi;
        UInt4 l, u;
        bool warns;
    } cases[] = {{1.4, 1.6, 1, 2, false}, {1.6, 1.9, 1, 3, true}, {0.1, 0.2, 0, 1, true}, {2.8, 2.9, 2, 3, true}};
    for (const auto& c : cases) {
        CaptureStderr();
        d.setRange(c.lo, c.hi);
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(c.l, d.getLowerBinID()) << c.lo;
        EXPECT_EQ(c.u, d.getUpperBinBoundID()) << c.lo;
        // One warning takes five lines on stderr.
        EXPECT_EQ(c.warns ? 5 : 0, std::count(err.begin(), err.end(), '\n')) << err;
    }
    d.setRange(0.0, 3.0);
    EXPECT_NE(std::string::npos, thrown<std::invalid_argument>([&] { d.setRange(2.0, 1.0); })
                                     .find("the lower bound is not small the upper boud."));
    EXPECT_NE(std::string::npos,
              thrown<std::out_of_range>([&] { d.setRange(-1.0, 2.0); }).find("the lower bound is out of range."));
    EXPECT_THROW(d.setRange(0.5, std::nan("")), std::out_of_range);
    // The refused calls must leave the upper bound from the last accepted range.
    EXPECT_EQ(3u, d.getUpperBinBoundID());
}

TEST(TulvDomain, RangeByIDsAndArrays) {
    // Each bin is one wider than the one before, so mixing up edges, centres or widths changes the
    // results.
    std::vector<Double> x{0, 1, 3, 6, 10, 15, 21, 28, 36, 45};
    ElementContainer ec = histogram(x);
    TulvDomain d(ec);
    // The second argument is an exclusive edge index, so equal arguments select no bins. The last
    // bin ID is then one below it, and for 0 it wraps to 4294967295.
    d.setBinBoundRange(4, 4);
    EXPECT_EQ(0u, d.getNumberOfBin());
    EXPECT_EQ(3u, d.getUpperBoundID());
    d.setBinBoundRange(0, 0);
    EXPECT_EQ(4294967295u, d.getUpperBoundID());
    // Here the second argument is the last bin itself, so 2, 2 selects the one bin from 3 to 6.
    d.setBinRange(2, 2);
    EXPECT_EQ(2u, d.getLowerBinID());
    EXPECT_EQ(3u, d.getUpperBinBoundID());
    std::unique_ptr<std::vector<Double> > bin(d.getBin()), xc(d.createXC());
    EXPECT_EQ(std::vector<Double>({3, 6}), *bin);
    EXPECT_EQ(std::vector<Double>({4.5}), *xc);
    d.setBinRange(1, 3);
    // Bins 1 to 3 span 1 to 3, 3 to 6 and 6 to 10. A dividing point lies the given fraction into
    // its bin: 6 + 0.25 * 4 = 7.
    std::unique_ptr<std::vector<Double> > xl(d.getXL()), xu(d.getXU()), dp(d.createDividingPoints(0.25));
    EXPECT_EQ(std::vector<Double>({1, 3, 6}), *xl);
    EXPECT_EQ(std::vector<Double>({3, 6, 10}), *xu);
    EXPECT_EQ(std::vector<Double>({1.5, 3.75, 7}), *dp);
    gsl_vector* g = d.createXCAsGslVector();
    EXPECT_EQ(3u, g->size);
    EXPECT_EQ(8.0, gsl_vector_get(g, 2));
    gsl_vector_free(g);
    // The setter takes the exclusive edge index and the getter returns the last bin, hence 5 in
    // and 4 out. With ten edges, index 10 is already out of range.
    d.setUpperBoundID(5);
    EXPECT_EQ(4u, d.getUpperBoundID());
    EXPECT_EQ("TulvDomain: setUpperBoundID(const UInt4): the upper bound is out of range.",
              thrown<std::out_of_range>([&] { d.setUpperBoundID(10); }));
    d.setType(TulvDomain::OO);
    TulvDomain copy(d);
    EXPECT_EQ(TulvDomain::OO, copy.getType());
    // A shorter source without a new range leaves IDs past its end.
    ElementContainer small = histogram(range(3));
    copy.setSource(small);
    EXPECT_THROW(copy.getBin(), std::out_of_range);
    ElementContainer result;
    d.addToHeaderOfResult("domain", result);
    EXPECT_EQ(1, result.PutHeaderPointer()->CheckKey("domain"));
}

}  // namespace
