/*
 * Tests the queue of convergence snapshots, the fit command flags, starting and cancelling
 * threads, and the basics of a fitting method. Snapshots carry an iteration number, which shows
 * which entries survived and in what order they come out. The queue is tried first from one
 * thread, then with blocked readers, then with a producer and a consumer running together. Small
 * subclasses stand in for real thread jobs and methods.
 */
#include "fitting/framework/ThreadBase.hh"
#include "fitting/framework/TulvConvergenceStat.hh"
#include "fitting/framework/TulvFitCommand.hh"
#include "fitting/framework/TulvMethod.hh"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// The iteration number is the only content, so a test can tell snapshots apart. The tests hand the
// new object to push and never delete it themselves.
TulvParamSet* snapshot(Int4 iteration) {
    TulvParamSet* p = new TulvParamSet();
    p->add("iteration count", iteration);
    return p;
}

TEST(TulvConvergenceStat, CapacityRule) {
    EXPECT_THROW(TulvConvergenceStat(0), std::invalid_argument);
    EXPECT_THROW(TulvConvergenceStat(1), std::invalid_argument);
    EXPECT_EQ(50u, TulvConvergenceStat().capacity());
    TulvConvergenceStat q(3);
    TulvConvergenceStat::Snapshot lentA;
    // Four pushes at capacity 3 must leave two entries, iterations 2 and 3, so both 0 and 1 have
    // been dropped by then. The reference to iteration 0 is taken right after its push, while it
    // is still the latest.
    for (Int4 i = 0; i < 4; ++i) {
        q.push(snapshot(i));
        if (i == 0) lentA = q.referLatestStat();
    }
    EXPECT_EQ(2u, q.size());
    EXPECT_EQ(2, q.referEarliestStat()->getInt4("iteration count"));
    EXPECT_EQ(3, q.referLatestStat()->getInt4("iteration count"));
    // Dropped from the queue, the lent snapshot is still whole.
    EXPECT_EQ(0, lentA->getInt4("iteration count"));
    // Positions count from the earliest entry, and one past the end gives null instead of
    // throwing.
    EXPECT_EQ(q.at(0), q.referEarliestStat());
    EXPECT_EQ(q.at(1), q.referLatestStat());
    EXPECT_EQ(nullptr, q.at(2));
    TulvConvergenceStat::Snapshot popped = q.pop();
    EXPECT_EQ(2, popped->getInt4("iteration count"));
    EXPECT_EQ(1u, q.size());
    EXPECT_FALSE(q.empty());
}

// Both readers start on an empty queue and must be released by the same push. Looking at the
// latest entry does not remove it, so each of them sees iteration 7.
TEST(TulvConvergenceStat, ReadersWaitForAPush) {
    TulvConvergenceStat q(5);
    std::atomic<int> woken(0);
    std::thread a([&] {
        if (q.referLatestStat()->getInt4("iteration count") == 7) ++woken;
    });
    std::thread b([&] {
        if (q.referLatestStat()->getInt4("iteration count") == 7) ++woken;
    });
    // Gives both threads time to block. A reader that starts later still passes, because it finds
    // the entry already there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, woken.load());
    EXPECT_TRUE(q.empty());
    q.push(snapshot(7));
    a.join();
    b.join();
    EXPECT_EQ(2, woken.load());
}

TEST(TulvConvergenceStat, ProducerAndConsumerKeepOrder) {
    // Capacity is twice the 500 entries at which the producer pauses, so no entry should be
    // dropped and all 2000 must arrive in sequence.
    TulvConvergenceStat toReport(1000);
    const Int4 n = 2000;
    std::thread producer([&] {
        for (Int4 i = 0; i < n; ++i) {
            toReport.push(snapshot(i));
            // The capacity rule drops old ones when the consumer lags; keep it from lagging.
            while (toReport.size() > 500) std::this_thread::yield();
        }
    });
    Int4 expected = 0;
    bool ordered = true;
    // There is no check for an empty queue here: the loop relies on pop waiting until the producer
    // has delivered.
    for (Int4 i = 0; i < n; ++i) ordered = ordered && toReport.pop()->getInt4("iteration count") == expected++;
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(toReport.empty());
}

TEST(TulvFitCommand, OneBitAtATime) {
    TulvFitCommand c;
    EXPECT_FALSE(c.checkContinue() || c.checkSuspend() || c.checkStop());
    c.setStop();
    EXPECT_TRUE(c.checkStop());
    // Asked twice on purpose: reading the command must not clear it.
    EXPECT_TRUE(c.checkStop());
    c.setContinue();
    EXPECT_FALSE(c.checkStop());
    EXPECT_TRUE(c.checkContinue());
    c.setSuspend();
    EXPECT_TRUE(c.checkSuspend());
    EXPECT_FALSE(c.checkContinue());
}

// Run counts itself and then loops until release is set, so release must be set before Join or
// before a direct call of Run. Both members are atomic because the test thread and the worker
// share them.
struct Counter : public ThreadBase {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    void Run() override {
        ++runs;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Waits in a plain cancellation point, with no scoped locals for the
// cancellation's unwinding to leave behind.
struct Sleeper : public ThreadBase {
    void Run() override {
        for (;;) pause();
    }
};

TEST(ThreadBase, StartJoinCancel) {
    Counter c;
    EXPECT_EQ(0, c.Start());
    c.release = true;
    EXPECT_EQ(0, c.Join());
    EXPECT_EQ(1, c.runs.load());
    Counter direct;
    direct.release = true;
    direct.Run();
    EXPECT_EQ(1, direct.runs.load());

    // A thread runs on its object: the cancelled one may still be unwinding
    // when the test ends, so its object lives to the end of the process.
    static Sleeper blocked;
    EXPECT_EQ(0, blocked.Start());
    EXPECT_EQ(0, blocked.Cancel());
    const auto t0 = std::chrono::steady_clock::now();
    // Sleeper's loop has no exit of its own, so only the cancellation can let Join return; the one
    // second limit catches a Join that waits on the thread regardless.
    EXPECT_EQ(0, blocked.Join());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

// The least that makes TulvMethod concrete. The named constructor sets a likelihood of 2.5 so that
// the test can see it carried over by a copy, while the default one leaves the base class values
// to be checked.
struct Named : public TulvMethod {
    explicit Named(const std::string& n) : TulvMethod(n) { likelihood = 2.5; }
    Named() {}
    Double likehood() override { return likelihood; }
    TulvParamSet setDefaultParam(ElementContainer&) override { return TulvParamSet(); }
    Bool checkParam(ElementContainer&, TulvDomain&, TulvParamSet&) override { return true; }
    void toInnerForm(ElementContainer&, TulvDomain&, TulvParamSet&) override {}
    void fit() override {}
    void eval() override {}
    std::vector<std::vector<Double> > getTrend() override { return {}; }
    void toElementContainer(ElementContainer&, ElementContainer&) const override {}
    TulvParamSet getFittedParam() const override { return TulvParamSet(); }
    void getParamDescription() const override {}
    Bool differentiable() const override { return false; }
    Bool isMultiThreaded() const override { return false; }
    TulvParamSet* getLatestConvergenceStat() const override { return nullptr; }
};

TEST(TulvMethod, NameLikelihoodAndTypes) {
    Named d;
    EXPECT_EQ("", d.getMethodName());
    EXPECT_EQ(0.0, d.getLikehood());
    EXPECT_FALSE(d.isFitting());
    Named n("smooth");
    Named copy(n);
    EXPECT_EQ("smooth", copy.getMethodName());
    EXPECT_EQ(2.5, copy.getLikehood());
    // Name and symbol are separate strings, and each is pinned exactly as it is spelled.
    EXPECT_EQ("unkown", UNKNOWN_METHOD_TYPE.name);
    EXPECT_EQ("unknown", UNKNOWN_METHOD_TYPE.symbol);
    EXPECT_EQ(EQUAL_SPACING_ID, EQUAL_SPACING.value);
    EXPECT_EQ("DECONVFFT", DECONVOLUTION_BY_FFT.symbol);
    EXPECT_EQ(5, static_cast<int>(MULTIDATA_LEVMAR.value));
}

}  // namespace
