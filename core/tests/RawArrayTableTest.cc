/*
 * Exercises a process-wide table that maps the start address of a raw array to its element count
 * and its holder, script or object. Made enters an array, Count looks it up, and ReleaseByScript
 * or Forget takes it out. Entries outlive the arrays they describe, so both tests remove what they
 * entered.
 */
#include "core/RawArrayTable.hh"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(RawArrayTable, KnowsCountAndHolderUntilReleased) {
    double script[3] = {0, 0, 0};
    double object[2] = {0, 0};
    double stranger = 0;
    RawArrayTable::Made(script, 3, RawArrayTable::kScript);
    RawArrayTable::Made(object, 2, RawArrayTable::kObject);
    EXPECT_EQ(RawArrayTable::Count(script), 3);
    EXPECT_EQ(RawArrayTable::Count(object), 2);
    EXPECT_EQ(RawArrayTable::Count(&stranger), -1);
    EXPECT_EQ(RawArrayTable::Count(script + 1), -1);  // only where an array starts

    // A refused release must leave the entry untouched, hence the count of 2 checked again right
    // after.
    EXPECT_EQ(RawArrayTable::ReleaseByScript(object), RawArrayTable::kHeldByObject);
    EXPECT_EQ(RawArrayTable::Count(object), 2);
    EXPECT_EQ(RawArrayTable::ReleaseByScript(&stranger), RawArrayTable::kUnknown);
    EXPECT_EQ(RawArrayTable::ReleaseByScript(script), RawArrayTable::kReleased);
    EXPECT_EQ(RawArrayTable::ReleaseByScript(script), RawArrayTable::kUnknown);  // a second free
    EXPECT_EQ(RawArrayTable::Count(script), -1);

    RawArrayTable::Forget(object);
    EXPECT_EQ(RawArrayTable::Count(object), -1);
    RawArrayTable::Made(nullptr, 4, RawArrayTable::kScript);
    EXPECT_EQ(RawArrayTable::Count(nullptr), -1);
}

TEST(RawArrayTable, ThreadsShareOneTable) {
    std::vector<std::vector<int>> arrays(8, std::vector<int>(16));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < arrays.size(); ++t) {
        threads.emplace_back([&arrays, t] {
            for (int k = 0; k < 1000; ++k) {
                // Array t gets the count t + 1, so 1 to 8, and an entry mixed up with another
                // thread's shows a wrong number.
                RawArrayTable::Made(arrays[t].data(), t + 1, RawArrayTable::kScript);
                if (RawArrayTable::Count(arrays[t].data()) != static_cast<Int8>(t + 1)) return;
                RawArrayTable::ReleaseByScript(arrays[t].data());
            }
            // The loop ends with the entry released; this one stays for the main thread to check
            // after the join.
            RawArrayTable::Made(arrays[t].data(), t + 1, RawArrayTable::kScript);
        });
    }
    for (auto& th : threads) th.join();
    for (size_t t = 0; t < arrays.size(); ++t) {
        EXPECT_EQ(RawArrayTable::Count(arrays[t].data()), static_cast<Int8>(t + 1)) << "array " << t;
        RawArrayTable::Forget(arrays[t].data());
    }
}
