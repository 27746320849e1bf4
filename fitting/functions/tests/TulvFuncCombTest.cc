/*
 * Exercises a sum of model functions that share one flat parameter list, cut into consecutive
 * pieces in the order of the components. The tests cover values, derivatives and gradients,
 * propagated errors, parameter links, and adding and erasing components, then the histogram made
 * from such a sum. Wrong parameter counts are mostly reported on stderr and leave the object
 * unchanged, so those tests capture the stream and then read the state back. Other bad input
 * raises exceptions, and the tests pin which kind belongs to which case.
 */
#include "fitting/functions/TulvConstant.hh"
#include "fitting/functions/TulvExponential.hh"
#include "fitting/functions/TulvFuncComb.hh"
#include "fitting/functions/TulvFuncCombToElementContainer.hh"
#include "fitting/functions/TulvGaussian.hh"
#include "fitting/functions/TulvLorentzian.hh"
#include "fitting/functions/TulvPolynomial1.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Two-parameter stand-in whose gradient is (1, -1).
class Balanced : public TulvFuncBase {
public:
    Balanced() : TulvFuncBase("balanced", "b", 2) {}
    Double eval(const Double x, const std::vector<Double>& p) override { return p.at(0) - p.at(1); }
    Double der1st(const Double, const std::vector<Double>&) override { return 0.0; }
    Double der2nd(const Double, const std::vector<Double>&) override { return 0.0; }
    std::vector<Double> gradient(const Double, const std::vector<Double>&) override { return {1.0, -1.0}; }
};

// Counts the lines of a captured report that hold a text.
int count(const std::string& err, const std::string& text) {
    // Counts occurrences rather than lines: a text that appears twice on one line adds two.
    int n = 0;
    for (size_t pos = err.find(text); pos != std::string::npos; pos = err.find(text, pos + 1)) ++n;
    return n;
}

// Functions and parameters common to the tests; gtest builds a new instance for each of them.
struct Fixture : public testing::Test {
    TulvGaussian g;
    TulvLorentzian l;
    TulvConstant c;
    TulvPolynomial1 p1;
    // Holds the addresses of the members above and owns nothing.
    std::vector<TulvFuncBase*> glc{&g, &l, &c};
    // Seven values for 3 + 3 + 1 parameters: the first three for the Gaussian, the next three for
    // the Lorentzian and 0.25 for the constant.
    std::vector<double> params{2.0, 0.5, 1.3, 3.0, -0.2, 0.7, 0.25};
};

}  // namespace

TEST_F(Fixture, SumAndComponentsAgainstTheFunctions) {
    TulvFuncComb s(glc, params);
    EXPECT_EQ(s.getNumberOfComponents(), 3u);
    EXPECT_EQ(s.getNumberOfRequiredParam(), 7u);
    EXPECT_EQ(s.getNumberOfRequiredParam(1), 3u);
    // An index past the last component yields 0 here and an empty name below, not an exception.
    EXPECT_EQ(s.getNumberOfRequiredParam(7), 0u);
    EXPECT_EQ(s.getName(2), "constant");
    EXPECT_EQ(s.getSymbol(0), "g");
    EXPECT_EQ(s.getName(7), "");
    EXPECT_EQ(s.getSubsequenceOfParam(1), std::vector<double>({3.0, -0.2, 0.7}));
    // Without given errors, the errors read back as zeros of the matching length.
    EXPECT_EQ(s.getSubsequenceOfParamError(2), std::vector<double>({0.0}));
    // The same values as params, cut by hand, so that the splitting is checked independently.
    const std::vector<double> gp{2.0, 0.5, 1.3}, lp{3.0, -0.2, 0.7}, cp{0.25};
    const std::vector<double> xs{-1.0, 0.1, 0.4, 2.0};
    const std::vector<double> values = s.eval(xs), d1 = s.der1st(xs), d2 = s.der2nd(xs);
    const std::vector<std::vector<double> > grads = s.gradient(xs);
    // The loop indexes the results by point, so a wrong length has to end the test here.
    ASSERT_EQ(values.size(), xs.size());
    for (size_t j = 0; j < xs.size(); ++j) {
        const double x = xs[j];
        EXPECT_DOUBLE_EQ(values[j], g.eval(x, gp) + l.eval(x, lp) + c.eval(x, cp));
        // Scalar and vector forms must agree to the last bit, so they have to add the components
        // in the same order.
        EXPECT_EQ(values[j], s.eval(x));
        // The constant is left out because its slope is zero.
        EXPECT_DOUBLE_EQ(d1[j], g.der1st(x, gp) + l.der1st(x, lp));
        EXPECT_EQ(d2[j], s.der2nd(x));
        EXPECT_EQ(s.evalComponent(x, 1), l.eval(x, lp));
        // The gradient of the sum is the components' gradients laid end to end, 3 + 3 + 1 = 7
        // numbers; the final 1.0 belongs to the constant.
        std::vector<double> flat = g.gradient(x, gp);
        for (double v : l.gradient(x, lp)) flat.push_back(v);
        flat.push_back(1.0);
        EXPECT_EQ(grads[j], flat);
        EXPECT_EQ(s.gradient(x), flat);
    }
    // A component index out of range gives zero or an empty list for values and gradients, whereas
    // the scalar error form raises out_of_range.
    EXPECT_EQ(s.evalComponent(0.0, 5), 0.0);
    EXPECT_TRUE(s.gradientComponent(0.0, 5).empty());
    EXPECT_TRUE(s.evalComponent(xs, 5).empty());
    EXPECT_TRUE(s.evalComponent(std::vector<double>(), 0).empty());
    EXPECT_EQ(s.evalComponent(xs, 2), std::vector<double>(4, 0.25));
    EXPECT_EQ(s.gradientComponent(xs, 2).size(), 4u);
    EXPECT_TRUE(s.eval(std::vector<double>()).empty());
    // More components than points takes the other loop order: same numbers.
    const std::vector<double> one{0.4};
    EXPECT_EQ(s.der1st(one)[0], d1[2]);
    EXPECT_EQ(s.gradient(one)[0], grads[2]);
    // A sum without components is zero at all points and does not raise.
    EXPECT_EQ(TulvFuncComb().eval(xs), std::vector<double>(4, 0.0));
    EXPECT_EQ(TulvFuncComb().eval(1.0), 0.0);
}

TEST_F(Fixture, PropagatedErrorsAreSignedSums) {
    Balanced b;
    // Balanced takes the first two values with errors 0.5 and 0.5, and the line takes 3.0 with
    // error 0.1.
    TulvFuncComb s(std::vector<TulvFuncBase*>{&b, &p1}, std::vector<double>{1.0, 2.0, 3.0}, std::vector<double>{0.5, 0.5, 0.1});
    // 1 * 0.5 + (-1) * 0.5 = 0: the contributions keep their signs and cancel, where adding them
    // in quadrature would give about 0.71.
    EXPECT_EQ(s.evalErrorComponent(4.0, 0), 0.0);
    // The line's gradient is x, so its error at 4 is 4 * 0.1.
    EXPECT_DOUBLE_EQ(s.evalErrorComponent(4.0, 1), 0.4);
    EXPECT_DOUBLE_EQ(s.evalError(4.0), 0.4);
    EXPECT_EQ(s.evalError(std::vector<double>{4.0, 5.0}), std::vector<double>({0.4, 0.5}));
    // One point for two components, so this goes through the other loop order.
    EXPECT_EQ(s.evalError(std::vector<double>{4.0}), std::vector<double>({0.4}));
    EXPECT_THROW(s.evalErrorComponent(4.0, 5), std::out_of_range);
    EXPECT_TRUE(s.evalErrorComponent(std::vector<double>{4.0}, 5).empty());
}

TEST_F(Fixture, CovarianceGivesRootsOfTheDiagonal) {
    Balanced b;
    // The errors are the square roots of the diagonal, 2 and 3; the off-diagonal 1 plays no part.
    TulvFuncComb s(std::vector<TulvFuncBase*>{&b}, {1.0, 2.0}, std::vector<std::vector<double> >{{4, 1}, {1, 9}});
    EXPECT_EQ(s.getSubsequenceOfParamError(0), std::vector<double>({2.0, 3.0}));
    CaptureStderr();
    // Two rows of three columns do not fit two parameters. The whole call is dropped, including
    // the valid parameter values 5 and 6.
    s.set(std::vector<TulvFuncBase*>{&b}, {5.0, 6.0}, std::vector<std::vector<double> >{{1, 2, 3}, {4, 5, 6}});
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(count(err, "the row or column size of parameters dose not agree"), 1);
    EXPECT_EQ(count(err, "the row size of the given covariance matix    2\n"), 1);
    EXPECT_EQ(count(err, "the column size of the given parameters 3"), 2);
    EXPECT_EQ(count(err, "the number of required parameters 2\n"), 1);
    EXPECT_EQ(s.getSubsequenceOfParam(0), std::vector<double>({1.0, 2.0}));
    EXPECT_EQ(s.getSubsequenceOfParamError(0), std::vector<double>({2.0, 3.0}));
}

TEST_F(Fixture, WrongCountsAreReportedAndChangeNothing) {
    TulvFuncComb s(std::vector<TulvFuncBase*>{&g, &c}, {1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(s.getSubsequenceOfParam(0), std::vector<double>({1.0, 2.0, 3.0}));
    EXPECT_EQ(s.getSubsequenceOfParam(1), std::vector<double>({4.0}));
    // All cases act on the same s, so a partial write by one of them would also show in those that
    // follow. Where the nines are passed, the parameter count is right and only the errors are
    // wrong; even then the parameters must not change.
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string texts;
    } cases[] = {
        {"set with functions", [&] { s.set(std::vector<TulvFuncBase*>{&g, &c}, {1, 2, 3, 4, 5}); },
         "the number of given parameters    5\n"},
        {"set parameters", [&] { s.set(std::vector<double>{1, 2}); }, "the number of given parameters    2\n"},
        {"set errors", [&] { s.set(std::vector<double>{9, 9, 9, 9}, std::vector<double>{1}); },
         "the number of given parameter errors    1\n"},
        {"setError", [&] { s.setError(std::vector<double>{1, 2, 3, 4, 5}); },
         "the number of required parameter errors 4\n"},
        {"set with function and errors",
         [&] { s.set(std::vector<TulvFuncBase*>{&g, &c}, {9, 9, 9, 9}, std::vector<double>{1, 2}); },
         "the number of parameter errors dose not agree with that the function requires\n"},
    };
    for (const Case& k : cases) {
        CaptureStderr();
        k.call();
        const std::string err = GetCapturedStderr();
        EXPECT_NE(err.find(k.texts), std::string::npos) << k.name << ": " << err;
        // Position 0: the report has to begin with this prefix, with nothing printed ahead of it.
        EXPECT_EQ(err.find("Error: TulvFuncComb::"), 0u) << k.name;
        EXPECT_EQ(s.getSubsequenceOfParam(0), std::vector<double>({1.0, 2.0, 3.0})) << k.name;
        EXPECT_EQ(s.getSubsequenceOfParamError(0), std::vector<double>({0.0, 0.0, 0.0})) << k.name;
    }
}

// The list numbers parameters from 1: entry k names the input position whose value parameter k
// receives.
TEST_F(Fixture, LinksCopyFromTheInputAndNeverChain) {
    TulvFuncComb s(glc, "wlink", {1, 2, 3, 2, 4, 6, 7});
    s.set(params);
    // 4th <- 2nd input; 5th <- 4th input (3.0), not the 4th already linked (0.5)
    EXPECT_EQ(s.getSubsequenceOfParam(1), std::vector<double>({0.5, 3.0, 0.7}));
    // A list shorter than the parameters is allowed, and the values after its end keep their own
    // input.
    TulvFuncComb same(glc, "wlink", {1, 2, 3, 4});
    same.set(params);
    EXPECT_EQ(same.getSubsequenceOfParam(1), std::vector<double>({3.0, -0.2, 0.7}));
    // Position 9 does not exist among seven inputs, and this shows when the values are set, not in
    // the constructor.
    TulvFuncComb beyond(glc, "wlink", {1, 2, 3, 9});
    EXPECT_THROW(beyond.set(params), std::out_of_range);
    // Eight entries for seven parameters also fail when the values are set.
    TulvFuncComb longer(glc, "wlink", {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_THROW(longer.set(params), std::out_of_range);
    EXPECT_THROW(longer.getSubsequenceOfParam(0), std::out_of_range);  // nothing written
}

TEST_F(Fixture, EmptyListsAreRefused) {
    const std::vector<TulvFuncBase*> none;
    try {
        TulvFuncComb s(none, params);
        // Reached only if the constructor accepts the empty list.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "TulvFuncComb: setFuncList(const std::vector<TulvFuncBase*>): empty list\n");
    }
    // Parameters or errors cannot be set before there are functions to divide them among.
    TulvFuncComb empty;
    EXPECT_THROW(empty.set(params), std::invalid_argument);
    EXPECT_THROW(empty.set(params, params), std::invalid_argument);
    EXPECT_THROW(empty.setError(params), std::invalid_argument);
    // Functions without parameters can be constructed, but errors are refused and evaluation
    // raises out_of_range.
    TulvFuncComb functionsOnly(glc);
    EXPECT_THROW(functionsOnly.setError(params), std::invalid_argument);
    EXPECT_THROW(functionsOnly.eval(1.0), std::out_of_range);
    // The capture keeps the report about the unknown name out of the test output; its text is not
    // checked.
    CaptureStderr();
    TulvFuncComb unknown("nothing");
    GetCapturedStderr();
    EXPECT_EQ(unknown.getNumberOfComponents(), 0u);
    // The string form joins symbols with plus signs, giving 3 + 3 + 1 parameters.
    TulvFuncComb parsed("g+l+c");
    EXPECT_EQ(parsed.getNumberOfRequiredParam(), 7u);
}

TEST_F(Fixture, AddEraseAndCopies) {
    TulvFuncComb s(std::vector<TulvFuncBase*>{&g}, {1.0, 0.0, 1.0});
    // The constant needs one value, so the surplus 99 is dropped.
    s.add(&c, {5.0, 99.0});
    EXPECT_EQ(s.getSubsequenceOfParam(1), std::vector<double>({5.0}));
    EXPECT_EQ(s.getSubsequenceOfParamError(1), std::vector<double>({0.0}));
    s.add(&p1, {2.0}, {0.3});
    EXPECT_EQ(s.getSubsequenceOfParamError(2), std::vector<double>({0.3}));
    CaptureStderr();
    // Two values for a function that takes three: nothing is registered, with or without errors,
    // and the component count stays at 3.
    s.add(&l, {1.0, 2.0});
    s.add(&l, {1.0, 2.0}, {0.1, 0.1, 0.1});
    std::string err = GetCapturedStderr();
    EXPECT_EQ(count(err, "the function and paremters not registered.\n"), 2);
    EXPECT_EQ(count(err, "the number of specified paramters: 2\n"), 2);
    EXPECT_EQ(s.getNumberOfComponents(), 3u);
    CaptureStderr();
    // Three errors against four parameters: the function is still added with its first three
    // values, but the errors are discarded and read back as zeros.
    s.add(&l, {1.0, 2.0, 3.0, 4.0}, {0.1, 0.1, 0.1});
    err = GetCapturedStderr();
    EXPECT_EQ(count(err, "a list of parameter errors not registered.\n"), 1);
    EXPECT_EQ(count(err, "3 paramter errors given.\n"), 1);
    EXPECT_EQ(s.getSubsequenceOfParamError(3), std::vector<double>({0.0, 0.0, 0.0}));
    EXPECT_EQ(s.getSubsequenceOfParamError(2), std::vector<double>({0.3}));

    // Taken before the erasures to show that they do not reach the copy.
    TulvFuncComb copy(s);
    // Index 4 is one past the last component and has no effect.
    s.erase(4);
    EXPECT_EQ(s.getNumberOfComponents(), 4u);
    // Removing a component also removes its parameters and errors, so the remaining lists stay
    // aligned with their functions: the line moves from index 2 to 1 and keeps 2.0 and 0.3.
    s.erase(0);
    EXPECT_EQ(s.getNumberOfComponents(), 3u);
    EXPECT_EQ(s.getSymbol(0), "c");
    EXPECT_EQ(s.getSubsequenceOfParam(1), std::vector<double>({2.0}));
    EXPECT_EQ(s.getSubsequenceOfParamError(1), std::vector<double>({0.3}));
    EXPECT_EQ(copy.getNumberOfComponents(), 4u);
    EXPECT_EQ(copy.eval(0.0), 1.0 + 5.0 + 0.0 + l.eval(0.0, {1.0, 2.0, 3.0}));

    // Components without parameters would shift later components' lists.
    TulvFuncComb functionsOnly(std::vector<TulvFuncBase*>{&g});
    CaptureStderr();
    functionsOnly.add(&c, {1.0});
    EXPECT_NE(GetCapturedStderr().find("parameters is not consistent with functions"), std::string::npos);
    EXPECT_EQ(functionsOnly.getNumberOfComponents(), 1u);
    // Erasing needs a parameter list at the same index and raises when there is none.
    EXPECT_THROW(functionsOnly.erase(0), std::out_of_range);
}

TEST_F(Fixture, Dump) {
    TulvFuncComb s(std::vector<TulvFuncBase*>{&g, &c}, std::vector<double>{1.0, 0.5, 2.0, 4.0}, std::vector<double>{0.1, 0.2, 0.3, 0.4});
    CaptureStdout();
    s.dump();
    // Without parameters the line ends in a note instead of the bracketed value+-error pairs.
    TulvFuncComb(std::vector<TulvFuncBase*>{&c}).dump();
    EXPECT_EQ(GetCapturedStdout(),
              "gaussian, g, 3 ( 1+-0.1 0.5+-0.2 2+-0.3)\nconstant, c, 1 ( 4+-0.4)\nconstant, c, 1 no parameter\n");
}

TEST_F(Fixture, HistogramOfTheSum) {
    // Three edges make two bins, so Y and E are one shorter than X.
    TulvFuncCombToElementContainer constant(std::vector<TulvFuncBase*>{&c}, {3.0});
    ElementContainer ec = constant.create("X", "Y", "E", "meV", "counts", {0.0, 1.0, 2.0});
    EXPECT_EQ(ec.PutX(), std::vector<double>({0.0, 1.0, 2.0}));
    EXPECT_EQ(ec.PutY(), std::vector<double>({3.0, 3.0}));
    EXPECT_EQ(ec.PutE(), std::vector<double>({0.0, 0.0}));
    EXPECT_EQ(ec.PutUnit("X"), "meV");
    EXPECT_EQ(ec.PutUnit("Y"), "counts");
    // The error column takes the unit of the values.
    EXPECT_EQ(ec.PutUnit("E"), "counts");
    TulvFuncCombToElementContainer line(std::vector<TulvFuncBase*>{&p1}, {1.0}, std::vector<double>{0.5});
    // The last argument places the sampling point within the bin: 0 is the lower edge, 1 the upper
    // edge, and leaving it out means the middle.
    EXPECT_EQ(line.create("x", "y", "e", "u", "v", {0.0, 1.0, 2.0}, 0.0).PutY(), std::vector<double>({0.0, 1.0}));
    EXPECT_EQ(line.create("x", "y", "e", "u", "v", {0.0, 1.0, 2.0}, 1.0).PutY(), std::vector<double>({1.0, 2.0}));
    // Errors are taken at the bin middles 0.5 and 1.5, each multiplied by the parameter error 0.5.
    EXPECT_EQ(line.create("x", "y", "e", "u", "v", {0.0, 1.0, 2.0}).PutE(), std::vector<double>({0.25, 0.75}));
    // The key list is x, y, error and the unit list is x, y; a shorter list of either kind raises
    // out_of_range below.
    ElementContainer keyed = line.create(std::vector<std::string>{"x", "y", "e"}, {"meV", "counts"}, {0.0, 2.0});
    EXPECT_EQ(keyed.PutYKey(), "y");
    EXPECT_EQ(keyed.PutUnit("e"), "counts");
    EXPECT_THROW(line.create(std::vector<std::string>{"x", "y"}, {"meV", "counts"}, {0.0, 2.0}), std::out_of_range);
    EXPECT_THROW(line.create(std::vector<std::string>{"x", "y", "e"}, {"meV"}, {0.0, 2.0}), std::out_of_range);
    // An empty list of edges has no valid bin count and raises length_error.
    EXPECT_THROW(line.create("x", "y", "e", "u", "v", std::vector<double>()), std::length_error);
    TulvFuncCombToElementContainer copy(line);
    // The bin [0, 2] holds the line's value at its middle, 1.0, not the integral over the bin,
    // which would be 2.
    EXPECT_EQ(copy.create("x", "y", "e", "u", "v", {0.0, 2.0}).PutY(), std::vector<double>({1.0}));
}
