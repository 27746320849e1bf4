/*
 * Checks how TulvFuncParser turns an expression into a list of function objects, and who keeps
 * those objects alive. The table test runs each expression through parse() below, which pairs the
 * symbols of the returned objects with the text written to stderr. Two further tests look at
 * object identity across parsers and at the raw token stream from getToken().
 */
#include "fitting/functions/TulvFuncConv.hh"
#include "fitting/functions/TulvFuncParser.hh"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::string> symbols(const std::vector<TulvFuncBase*>& fs) {
    std::vector<std::string> s;
    for (TulvFuncBase* f : fs) s.push_back(f->getSymbol());
    return s;
}

struct Parsed {
    std::vector<std::string> symbols;
    std::string err;
};

// The capture has to start before parser.parse(), since the warnings are written there. The braces
// evaluate from left to right, so the symbols are collected before the capture ends.
Parsed parse(const std::string& expression) {
    TulvFuncParser parser(expression);
    testing::internal::CaptureStderr();
    const std::vector<TulvFuncBase*> fs = parser.parse();
    return {symbols(fs), testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST(TulvFuncParser, Expressions) {
    // Warnings come in token order, and this error follows only when no function was recognised.
    // It repeats the expression unchanged, so "%s%n" must come out literally and not act as a
    // format. Operators, brackets, commas and numbers separate names without a message: "3g" gives
    // g, but "x1" stays one unknown token.
    const std::string none = "Error: TulvFuncParser::parse(): no valid function expression: ";
    struct Case {
        std::string expression;
        std::vector<std::string> symbols;
        std::string err;
    } cases[] = {
        {"g + l + c", {"g", "l", "c"}, ""},
        {"gaussian+lorentzianConv", {"g", "lc"}, ""},
        {"g l", {"g", "l"}, ""},
        {"(g)*(l)", {"g", "l"}, ""},
        {"g,l", {"g", "l"}, ""},
        {"2*g", {"g"}, ""},
        {"3g", {"g"}, ""},
        {"g*3", {"g"}, ""},
        {"\tgc\n+cc", {"gc", "cc"}, ""},
        {"G", {}, "Warning: TulvFuncParser::parse(): unknown token G ignored\n" + none + "G\n"},
        {"pv1+x1", {"pv1"}, "Warning: TulvFuncParser::parse(): unknown token x1 ignored\n"},
        {"pseudo_voigt_1", {},
         "Warning: TulvFuncParser::parse(): unknown token pseudo ignored\n"
         "Warning: TulvFuncParser::parse(): unknown token voigt ignored\n" +
             none + "pseudo_voigt_1\n"},
        {"   ", {}, none + "   \n"},
        {"", {}, none + "\n"},
        {"constant+polynomial1+polynomial2+polynomial3+exponential+triangle+torapezoid+TulvErrorFunction+DeltaConv",
         {"c", "p1", "p2", "p3", "e", "tri", "trp", "erf", "dc"}, ""},
        {"p1c p2c p3c al alc pv2 pv1c pv2c dho dhoc", {"p1c", "p2c", "p3c", "al", "alc", "pv2", "pv1c", "pv2c", "dho", "dhoc"}, ""},
        {"Polynomial2conv Polynomial3conv gaussianConv lorentzian", {"p2c", "p3c", "gc", "l"}, ""},
        {"%s%n", {}, "Warning: TulvFuncParser::parse(): unknown token s ignored\n"
                      "Warning: TulvFuncParser::parse(): unknown token n ignored\n" + none + "%s%n\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.expression);
        EXPECT_EQ(p.symbols, c.symbols) << c.expression;
        EXPECT_EQ(p.err, c.err) << c.expression;
    }
}

TEST(TulvFuncParser, ObjectsAreSharedPerParserAndOutliveIt) {
    std::vector<TulvFuncBase*> first, second, other;
    {
        TulvFuncParser parser("g+g+gc");
        first = parser.parse();
        // A second parse() starts again from the beginning of the expression and must hand out the
        // same objects as the first.
        second = parser.parse();
        TulvFuncParser another("g+g+gc");
        other = another.parse();
    }
    // Three entries stand for two distinct objects, because a repeated g within one parser is the
    // same object. Another parser makes its own.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], other[0]);
    // Each convolved object has its own resolution.
    dynamic_cast<TulvFuncConv*>(first[2])->ResY = {1.0};
    EXPECT_TRUE(dynamic_cast<TulvFuncConv*>(other[2])->ResY.empty());
    const std::vector<double> p{2.0, 0.0, 1.0};
    EXPECT_DOUBLE_EQ(first[0]->eval(1.0, p), 1.0);  // alive after the parsers are gone
}

TEST(TulvFuncParser, TokensByKind) {
    // Kind 1 is a name, kind 2 a single other character and kind 0 the end, which may be asked for
    // repeatedly. A name takes digits after its first letter but stops at the underscore, so the 2
    // behind it is a token of its own.
    TulvFuncParser parser(" pv1c_2 +");
    const std::vector<TulvFuncParser::Token> expected = {
        {1, "pv1c"}, {2, "_"}, {2, "2"}, {2, "+"}, {0, ""}, {0, ""}};
    for (const TulvFuncParser::Token& t : expected) EXPECT_EQ(parser.getToken(), t);
}
