/*
 * Pins down the exact text and the stream of the message overloads. A helper runs a call with both
 * standard streams captured, and a table pairs calls with the expected output, so a stray
 * character, a missing newline or a wrong stream fails the test. Further tests cover a line built
 * from two calls and the constants that make up the leaders.
 */
#include "fitting/common/TulvMessage.hh"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

struct Streams {
    std::string out, err;
};

// Captures are started before f runs and both are fetched after it, since a GoogleTest capture
// stays active until its text is fetched.
template <class F>
Streams capture(F f) {
    CaptureStdout();
    CaptureStderr();
    f();
    Streams s;
    s.err = GetCapturedStderr();
    s.out = GetCapturedStdout();
    return s;
}

}  // namespace

TEST(TulvMessage, LeadersAndStreamsOfEveryForm) {
    const TulvMessage m;
    // Class and function names are strings, as every reporting class passes them.
    const std::string C = "C", f = "f", TD = "TulvDomain", SR = "setRange", E = "";
    // Both streams are compared, so an empty string states that nothing may appear there. A
    // trailing newline is expected only where the format holds one or a std::string text is
    // passed. With empty names the fixed parts remain: "Error: ", "::" and ": " join to "Error:
    // ::: ".
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string out, err;
    } cases[] = {
        {"message", [&] { m.message("v=%d", 3); }, "v=3", ""},
        {"error plain", [&] { m.errorMessage("x%s", "y"); }, "", "xy"},
        {"error short", [&] { m.errorMessage(TD, SR, "bad %d\n", 1); }, "",
         "Error: TulvDomain::setRange: bad 1\n"},
        {"error long", [&] { m.errorMessage(C, f, "file.cc", 42, "t\n"); }, "", "Error: C::f: file.cc: 42: t\n"},
        {"warning plain", [&] { m.warningMessage("w"); }, "", "w"},
        {"warning short", [&] { m.warningMessage(C, f, "w"); }, "", "Warning: C::f: w"},
        {"warning long", [&] { m.warningMessage(C, f, "a.cc", -7, "w"); }, "", "Warning: C::f: a.cc: -7: w"},
        {"info plain", [&] { m.infoMessage("i"); }, "", "i"},
        {"info short", [&] { m.infoMessage(C, f, "i%d", 2); }, "", "Info: C::f: i2"},
        {"info text", [&] { m.infoMessage(C, f, std::string("100%d")); }, "", "Info: C::f: 100%d\n"},
        {"info empty text", [&] { m.infoMessage(C, f, std::string()); }, "", "Info: C::f: \n"},
        {"debug short", [&] { m.debugMessage(C, f, "d"); }, "", "Debug: C::f: d"},
        {"debug text", [&] { m.debugMessage(C, f, std::string("d")); }, "", "Debug: C::f: d\n"},
        {"debug long", [&] { m.debugMessage(C, f, "b.cc", 0, "d"); }, "", "Debug: C::f: b.cc: 0: d"},
        {"debug long text", [&] { m.debugMessage(C, f, "b.cc", 5, std::string("d")); }, "",
         "Debug: C::f: b.cc: 5: d\n"},
        {"empty names", [&] { m.errorMessage(E, E, "%s", ""); }, "", "Error: ::: "},
    };
    for (const Case& c : cases) {
        const Streams s = capture(c.call);
        // The name is printed on failure to tell which row of the table broke.
        EXPECT_EQ(s.out, c.out) << c.name;
        EXPECT_EQ(s.err, c.err) << c.name;
    }
}

// The first format has no newline, so the second call's whole leader lands on the same line, right
// after "lower=1.500000"; nothing is inserted between the two messages.
TEST(TulvMessage, OpenLineJoinsTheNextLeader) {
    const TulvMessage m;
    const std::string C = "C", f = "f";
    const Streams s = capture([&] {
        m.errorMessage(C, f, "x.cc", 1, "lower=%f", 1.5);
        m.errorMessage(C, f, "x.cc", 2, ", upper=%f\n", 2.5);
    });
    EXPECT_EQ(s.err, "Error: C::f: x.cc: 1: lower=1.500000Error: C::f: x.cc: 2: , upper=2.500000\n");
}

// These strings are public and form part of the printed text, so a change to one alters the
// messages.
TEST(TulvMessage, Constants) {
    EXPECT_EQ(TulvMessage::ERROR_LEADER, "Error");
    EXPECT_EQ(TulvMessage::WARNING_LEADER, "Warning");
    EXPECT_EQ(TulvMessage::INFO_LEADER, "Info");
    EXPECT_EQ(TulvMessage::DEBUG_LEADER, "Debug");
    EXPECT_EQ(TulvMessage::SCOPE, "::");
    EXPECT_EQ(TulvMessage::SEPARATOR, ": ");
}
