/*
 * Checks that an error vector is derived from a counts vector as the square root of each positive
 * count, with a settable value standing in for counts of zero or below. Two tests drive
 * ElementContainerAppendError on single containers; the last goes through AppendErr of arrays and
 * matrices, which carries the same work to the spectra they hold. Printed messages are caught with
 * Captured and compared as text, so their wording and line breaks are part of the contract.
 */
#include "core/ElementContainerAppendError.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/tests/TestSupport.hh"

#include <cmath>
#include <limits>

using kolta_test::Captured;
using Vec = std::vector<Double>;

namespace {

ElementContainer Counts(const Vec& c) {
    ElementContainer ec;
    ec.Add("Counts", c);
    return ec;
}

}  // namespace

TEST(ElementContainerAppendError, ErrorsOfOneSpectrum) {
    struct Case {
        const char* name;
        Double errorValue;
        Vec counts;
        Vec errors;
    };
    const std::vector<Case> cases = {
        {"default error value", 1.0, {4, 0, -1, 9}, {2, 1, 1, 3}},
        {"given error value", 0.5, {0, 16, -3}, {0.5, 4, 0.5}},
        {"empty counts", 1.0, {}, {}},
    };
    for (const Case& c : cases) {
        ElementContainer ec = Counts(c.counts);
        ElementContainerAppendError app(c.errorValue);
        EXPECT_EQ(Captured([&] { app.Append(&ec, "Counts", "Err"); }), "") << c.name;
        EXPECT_EQ(ec.Put("Err"), c.errors) << c.name;
        EXPECT_EQ(ec.PutUnit("Err"), "None") << c.name;
        EXPECT_EQ(app.Put(), &ec) << c.name;
    }
    ElementContainerAppendError defaulted;
    // A NaN count must stay NaN and not turn into the error value. That holds when the code asks
    // whether the count is zero or below, since this is false for NaN, but not when it asks for a
    // positive count.
    ElementContainer nan = Counts({std::numeric_limits<Double>::quiet_NaN(), 1});
    defaulted.Append(&nan, "Counts", "Err");
    EXPECT_TRUE(std::isnan(nan.Put("Err")[0]));
}

TEST(ElementContainerAppendError, LeavesKeysAndRefusesStoredErrorKey) {
    ElementContainer ec;
    ec.Add("x", Vec{0, 1, 2});
    ec.Add("y", Vec{4, 9});
    ec.Add("e", Vec{0, 0});
    ec.SetKeys("x", "y", "e");
    {
        ElementContainerAppendError app;
        app.Append(&ec, "y", "sqrt");
        EXPECT_EQ(ec.PutEKey(), "e");
        EXPECT_EQ(ec.Put("sqrt"), (Vec{2, 3}));
        EXPECT_EQ(Captured([&] { app.Append(&ec, "y", "e"); }),
                  "\"e\" has been installed in this container.\nPlease choose another Key.\n");
        EXPECT_EQ(ec.Put("e"), (Vec{0, 0}));
        // A missing counts vector passes silently.
        EXPECT_EQ(Captured([&] { app.Append(&ec, "none", "err2"); }), "");
        EXPECT_EQ(ec.CheckKey("err2"), 0u);
    }
    EXPECT_EQ(ec.PutY(), (Vec{4, 9}));  // the manipulator left its target alone
}

TEST(ElementContainerAppendError, ArraysAndMatrices) {
    ElementContainerArray a;
    a.Add(Counts({4, 0}));
    a.Add(Counts({9, 0}));
    ElementContainer other;
    other.Add("Other", Vec{1});
    a.Add(other);
    a.AppendErr("Counts", "Err");  // ErrorValue defaults to 0
    EXPECT_EQ(a(0)->Put("Err"), (Vec{2, 0}));
    EXPECT_EQ(a(1)->Put("Err"), (Vec{3, 0}));
    EXPECT_EQ(a(2)->CheckKey("Err"), 0u);
    const std::string refusal = "\"Err\" has been installed in this container.\nPlease choose another Key.\n";
    // Two spectra already hold "Err" and refuse, so the message comes twice; the third has no
    // "Counts" and stays silent. Had the vector been overwritten, its second value would now be 5.
    EXPECT_EQ(Captured([&] { a.AppendErr("Counts", "Err", 5.0); }), refusal + refusal);
    EXPECT_EQ(a(0)->Put("Err"), (Vec{2, 0}));

    ElementContainerMatrix m;
    ElementContainerArray b;
    b.Add(Counts({25, -2}));
    m.Add(b);
    // An empty array between two filled ones: the walk must pass over it and still reach index 2.
    m.Add(ElementContainerArray());
    m.Add(b);
    m.AppendErr("Counts", "Err", 7.0);
    EXPECT_EQ(m(0, 0)->Put("Err"), (Vec{5, 7}));
    EXPECT_EQ(m(2, 0)->Put("Err"), (Vec{5, 7}));
}
