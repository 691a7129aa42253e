#pragma once
// A fixture that installs a manual clock for each test and leaves the main
// queue empty and the steady clock in place afterwards.

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace dispatch_test {

using namespace std::chrono_literals;

class ManualTime : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        platform::Clock::install(clock);
        start = clock->now();
    }
    void TearDown() override {
        platform::RunLoop::main().runUntilIdle();
        platform::Clock::install(nullptr);
    }
    // Time passed on the manual clock since the test began.
    platform::Duration elapsed() const { return clock->now() - start; }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::TimePoint start;
};

}  // namespace dispatch_test
