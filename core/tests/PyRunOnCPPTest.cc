/*
 * Runs Python source through the runner, as one string or as a list of lines, and expects 0 on
 * success and -1 on failure. Results are checked by running Python assert statements, whose
 * failure also comes back as -1. The last two tests follow the interpreter's lifetime: a runner
 * leaves one it found running, and one started by a runner ends with the last of them. Python.h
 * comes first because it may set macros that affect the standard headers.
 */
#include <Python.h>

#include "core/PyRunOnCPP.hh"
#include "core/tests/TestSupport.hh"

#include <gtest/gtest.h>

#include <memory>

using kolta_test::Captured;

namespace {

// The capture works on the file descriptor, so it also catches the tracebacks that Python itself
// writes.
std::string CapturedErr(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(PyRunOnCPP, NamesStayForLaterCalls) {
    PyRunOnCPP r;
    EXPECT_EQ(r.PyRun(std::vector<std::string>{"x = 2", "y = x * 3"}), 0);
    EXPECT_EQ(r.PyRun("assert y == 6"), 0);
    EXPECT_EQ(r.PyRun("a = 1; b = a + y"), 0);
    EXPECT_EQ(r.PyRun("assert b == 7"), 0);
    // A second runner shares the same main module.
    PyRunOnCPP other;
    EXPECT_EQ(other.PyRun("assert (x, y, b) == (2, 6, 7)"), 0);
}

TEST(PyRunOnCPP, CompoundStatementsNeedOneLinePerElement) {
    PyRunOnCPP r;
    Int4 rc = 1;
    // The elements run together as one text, one line each, so the indented second element becomes
    // the body of the loop.
    std::string out = Captured([&] { rc = r.PyRun(std::vector<std::string>{"for i in range(2):", "    print(i)"}); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "0\n1\n");
}

TEST(PyRunOnCPP, EmptyScriptsRunNothing) {
    PyRunOnCPP r;
    EXPECT_EQ(r.PyRun(std::vector<std::string>{}), 0);
    EXPECT_EQ(r.PyRun(std::string()), 0);
}

TEST(PyRunOnCPP, FailuresReturnMinusOneAndLeaveTheRunnerUsable) {
    struct Case {
        // The NUL row gives its length, 21 (10 characters, the NUL, 10 more), because building the
        // string from the bare literal would stop at the NUL.
        std::vector<std::string> script;
        const char* shownOnStderr;
    } cases[] = {
        {{"raise ValueError('bad value')"}, "ValueError: bad value"},
        {{"assert 1 == 2"}, "AssertionError"},
        {{"x = ("}, "SyntaxError"},
        {{"if True:", "pass"}, "IndentationError"},
        {{"undefined_name_here + 1"}, "NameError"},
        // A NUL would otherwise cut the text short and run only its first part.
        {{std::string("marker = 1\0marker = 2", 21), "marker = 3"}, "null bytes"},
    };
    PyRunOnCPP r;
    for (const Case& k : cases) {
        Int4 rc = 0;
        std::string err = CapturedErr([&] { rc = r.PyRun(k.script); });
        EXPECT_EQ(rc, -1) << k.shownOnStderr;
        EXPECT_NE(err.find(k.shownOnStderr), std::string::npos) << err;
        // An error left pending by the failed script would upset this harmless one.
        EXPECT_EQ(r.PyRun("ok = 1"), 0) << "after " << k.shownOnStderr;
    }
    // Shows that nothing of the NUL script ran, neither the part before the NUL nor the element
    // after it.
    EXPECT_EQ(r.PyRun("assert 'marker' not in globals()"), 0);
}

TEST(PyRunOnCPP, LeavesARunningInterpreterAlone) {
    ASSERT_TRUE(Py_IsInitialized());
    {
        PyRunOnCPP r;
        // This runner found an interpreter already running, so its end must leave both the
        // interpreter and this name in place.
        EXPECT_EQ(r.PyRun("kept_after_runner = 5"), 0);
    }
    ASSERT_TRUE(Py_IsInitialized());
    PyRunOnCPP again;
    EXPECT_EQ(again.PyRun("assert kept_after_runner == 5"), 0);
}

TEST(PyRunOnCPP, EndsTheInterpreterItStartedWithTheLastRunner) {
    // The test program runs an interpreter of its own; stand it down so that
    // the runners start theirs, and bring it back afterwards.
    ASSERT_EQ(Py_FinalizeEx(), 0);
    {
        std::unique_ptr<PyRunOnCPP> first(new PyRunOnCPP());
        EXPECT_TRUE(Py_IsInitialized());
        PyRunOnCPP second;
        EXPECT_EQ(first->PyRun("shared = 41"), 0);
        // The runner that started the interpreter goes first. The interpreter must last as long as
        // any runner does, so the second can still read the shared name.
        first.reset();
        ASSERT_TRUE(Py_IsInitialized()) << "the first runner ended an interpreter still in use";
        EXPECT_EQ(second.PyRun("assert shared == 41"), 0);
    }
    EXPECT_FALSE(Py_IsInitialized());

    // A runner made now starts a fresh interpreter.
    {
        PyRunOnCPP fresh;
        EXPECT_TRUE(Py_IsInitialized());
        // The names of the ended interpreter are gone with it.
        EXPECT_EQ(fresh.PyRun("assert 'shared' not in globals()"), 0);
    }
    EXPECT_FALSE(Py_IsInitialized());
    // Gives the remaining tests their interpreter back; the 0 skips the installation of Python's
    // signal handlers.
    Py_InitializeEx(0);
}
