#include "fitting/framework/ThreadBase.hh"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Runs until asked to stop; tells the test, outside the object, when its
// Run has returned, and writes its own member on the way out, so a thread
// that outlives its object writes freed memory (which ASan reports).
struct Worker : public ThreadBase {
    explicit Worker(std::atomic<int>* endedRuns) : endedRuns(endedRuns) {}
    ~Worker() override { endThread(); }
    void Run() override {
        refuseSecondRun("Worker::Run()");
        ++started;
        while (!stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lastWord = 1;
        ++*endedRuns;
    }
    Bool cancelByForce() const override { return false; }
    void ask() { requestStop(); }

    std::atomic<int>* endedRuns;
    std::atomic<int> started{0};
    int lastWord = 0;
};

struct NotReady : public ThreadBase {
    void Run() override { ++runs; }
    void checkStart() override { throw std::runtime_error("NotReady::Run(): data must come first"); }
    std::atomic<int> runs{0};
};

void waitUntil(const std::atomic<int>& v, int want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (v.load() < want && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ThreadBase, CallsWithoutAThreadDoNothing) {
    std::atomic<int> ended{0};
    for (const char* call : {"Cancel", "Detach", "Join", "Cancel then Join"}) {
        Worker w(&ended);
        const std::string c = call;
        if (c == "Cancel" || c == "Cancel then Join") {
            EXPECT_EQ(0, w.Cancel()) << c;
        }
        if (c == "Detach") {
            EXPECT_EQ(0, w.Detach()) << c;
        }
        if (c == "Join" || c == "Cancel then Join") {
            EXPECT_EQ(0, w.Join()) << c;
        }
        // Nothing was left cancelled: a later thread starts and is joined.
        EXPECT_EQ(0, w.Start()) << c;
        w.ask();
        EXPECT_EQ(0, w.Join()) << c;
        EXPECT_EQ(1, w.started.load()) << c;
    }
    EXPECT_EQ(4, ended.load());
}

TEST(ThreadBase, ASecondStartWhileTheFirstRunsIsRefused) {
    std::atomic<int> ended{0};
    Worker w(&ended);
    ASSERT_EQ(0, w.Start());
    waitUntil(w.started, 1);
    EXPECT_EQ(EBUSY, w.Start());
    // Run called directly would share the running thread's members.
    EXPECT_THROW(w.Run(), std::runtime_error);
    w.ask();
    EXPECT_EQ(0, w.Join());
    EXPECT_EQ(1, w.started.load());
    // Once ended, the object takes a new thread.
    ASSERT_EQ(0, w.Start());
    w.ask();
    w.Join();
    EXPECT_EQ(2, w.started.load());
    EXPECT_EQ(2, ended.load());
}

// However the thread was left (running, detached, cancelled), the object
// waits for its Run before its memory goes.
TEST(ThreadBase, TheObjectEndsItsThreadBeforeItGoes) {
    for (const char* how : {"running", "detached", "cancelled"}) {
        std::atomic<int> ended{0};
        std::unique_ptr<Worker> w(new Worker(&ended));
        ASSERT_EQ(0, w->Start());
        waitUntil(w->started, 1);
        const std::string h = how;
        if (h == "detached") {
            EXPECT_EQ(0, w->Detach());
        }
        if (h == "cancelled") {
            EXPECT_EQ(0, w->Cancel());
            // Join after Cancel returns at once.
            EXPECT_EQ(0, w->Join());
        }
        w.reset();
        EXPECT_EQ(1, ended.load()) << how;
    }
}

TEST(ThreadBase, StartRefusedBeforeAnyThreadExists) {
    NotReady n;
    EXPECT_THROW(n.Start(), std::runtime_error);
    EXPECT_EQ(0, n.Join());
    EXPECT_EQ(0, n.Cancel());
    EXPECT_EQ(0, n.runs.load());
}

}  // namespace
