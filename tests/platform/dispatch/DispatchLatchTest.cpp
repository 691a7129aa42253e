// The one-way gate: one signal releases every waiter, before or after it.
// Time-outs here are short real waits for threads nobody signals.

#include "platform/dispatch/DispatchLatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(DispatchLatch, OneSignalReleasesEveryWaiterAndStaysOpen) {
    platform::DispatchLatch latch;
    EXPECT_FALSE(latch.isOpen());
    EXPECT_FALSE(latch.waitFor(10ms)) << "closed: the bound passes";

    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (latch.waitFor(10s)) ++released;
        });
    latch.signal();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 4);

    latch.signal();
    EXPECT_TRUE(latch.isOpen());
    EXPECT_TRUE(latch.waitFor(0ms)) << "a waiter after the signal passes at once";
}

}  // namespace
