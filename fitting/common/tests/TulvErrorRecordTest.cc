/*
 * Checks which messages an error record keeps, using two nested records, a second thread and
 * messages sent before and after the records live. Standard error is captured throughout, to show
 * that keeping a message does not stop it from being printed.
 */
#include "fitting/common/TulvErrorRecord.hh"
#include "fitting/common/TulvMessage.hh"

#include <gtest/gtest.h>

#include <thread>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(TulvErrorRecord, KeepsTheErrorsOfItsThreadWhileItLives) {
    TulvMessage msg;
    const std::string A = "A", B = "B", C = "C";
    CaptureStderr();
    msg.errorMessage(A, "f()", "before any record\n");
    std::string outerText, innerText;
    {
        TulvErrorRecord outer;
        msg.errorMessage(A, "f()", "missing \"%s\"\n", "lower bounds");
        msg.warningMessage(A, "f()", "a warning is not an error\n");
        {
            TulvErrorRecord inner;
            msg.errorMessage(B, "g()", "file.cc", 12, "number %d\n", 3);
            // The new thread has its own empty stack of records, so neither record here sees this
            // error. Joining at once keeps the captured references valid.
            std::thread([&] { msg.errorMessage(C, "h()", "another thread\n"); }).join();
            // Copied out, because the kept string ends with its record.
            innerText = inner.text();
        }
        msg.errorMessage("plain %s\n", "text");
        outerText = outer.text();
    }
    msg.errorMessage(A, "f()", "after the record\n");
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(innerText, "B::g(): number 3");
    EXPECT_EQ(outerText, "A::f(): missing \"lower bounds\"; B::g(): number 3; plain text");
    // Everything still reaches standard error as before.
    for (const char* line : {"before any record", "a warning is not an error", "another thread", "number 3",
                             "plain text", "after the record"})
        EXPECT_NE(err.find(line), std::string::npos) << line;
}
