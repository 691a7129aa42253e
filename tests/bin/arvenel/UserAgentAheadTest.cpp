// The trampoline step a user's run begins as the process starts: its agent
// goes to the first factory call for that user only, once; other runs begin
// nothing and the factory makes its agent as before. A step that does not end
// is given up after its bound, on a manual clock.

#include "bin/arvenel/UserAgentAhead.h"

#include "app/entry/PelwickAppDelegate.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The bound of a step under way runs on a manual clock.
class UserAgentAhead : public ::testing::Test {
protected:
    void SetUp() override {
        // The main run loop is first reached here, on the test's own thread, before a test can
        // begin a step.
        platform::RunLoop::main();
        platform::Clock::install(clock);
    }
    // Work still queued on the main loop runs out while the manual clock is in place; only then is
    // the clock taken away.
    void TearDown() override {
        platform::RunLoop::main().runUntilIdle();
        platform::Clock::install(nullptr);
    }
    // Time on this clock moves only by advance(), so a slow machine cannot use up a step's bound.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

TEST_F(UserAgentAhead, OnlyAUsersOwnRunBeginsTheStep) {
    struct Case {
        const char* name;
        std::uint32_t programUser;
        bool begins;
    };
    const Case cases[] = {
        {"the setup user's run", PelwickAppDelegate::kSetupUserUID, false},
        {"root's run (a debug run)", 0, false},
        {"a user's own run", 501, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> made{0};
        auto agent = std::make_shared<fakes::FakeUserAgent>();
        // The leading :: names the class under test; the bare name is the fixture here.
        auto ahead = ::UserAgentAhead::begin(c.programUser, [&made, agent](std::uint32_t) {
            ++made;
            return agent;
        });
        std::atomic<int> madeInPlace{0};
        // This is the factory to fall back on. For 501 it stays unused and the agent made ahead is
        // returned (made 1, madeInPlace 0); for 0 and the setup user it makes the agent (made 0,
        // madeInPlace 1).
        auto factory = ahead->factory([&madeInPlace](std::uint32_t) {
            ++madeInPlace;
            return std::make_shared<fakes::FakeUserAgent>();
        });
        auto first = factory(c.programUser);
        EXPECT_EQ(first == agent, c.begins);
        EXPECT_EQ(made.load(), c.begins ? 1 : 0);
        EXPECT_EQ(madeInPlace.load(), c.begins ? 0 : 1);
    }
}

TEST_F(UserAgentAhead, TheAgentGoesOnceAndOnlyToItsUser) {
    auto agent = std::make_shared<fakes::FakeUserAgent>();
    std::atomic<std::uint32_t> askedFor{0};
    auto ahead = ::UserAgentAhead::begin(501, [&askedFor, agent](std::uint32_t uid) {
        askedFor = uid;
        return agent;
    });
    // Asking for the wrong user uses nothing up: the next take for 501 still gets the agent.
    EXPECT_FALSE(ahead->take(502).has_value()) << "another user's agent is not the one made ahead";
    auto taken = ahead->take(501);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, agent);
    EXPECT_EQ(askedFor.load(), 501u);
    EXPECT_FALSE(ahead->take(501).has_value()) << "the agent made ahead is given once";
}

TEST_F(UserAgentAhead, TakingWaitsForTheStepUnderWay) {
    std::promise<void> release;
    // A shared_future can be copied into the step's lambda, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    auto agent = std::make_shared<fakes::FakeUserAgent>();
    auto ahead = ::UserAgentAhead::begin(501, [released, agent](std::uint32_t) {
        // A bounded wait: the test releases it at once below.
        released.wait_for(20s);
        return agent;
    });
    // take() blocks until the step ends, so it runs on its own thread while the test moves the
    // clock.
    auto taking = std::async(std::launch::async, [ahead] { return ahead->take(501); });
    clock->advance(::UserAgentAhead::kStepWait - 1ms);
    // These 50 ms are real time, which the manual clock does not see, so a timeout here means
    // take() is still blocked.
    EXPECT_EQ(taking.wait_for(50ms), std::future_status::timeout) << "the step is still under way, within its bound";
    release.set_value();
    ASSERT_EQ(taking.wait_for(20s), std::future_status::ready);
    auto taken = taking.get();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, agent);
}

TEST_F(UserAgentAhead, AStepThatOutlastsItsBoundIsGivenUp) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto ahead = ::UserAgentAhead::begin(501, [released](std::uint32_t) {
        released.wait_for(20s);
        return std::make_shared<fakes::FakeUserAgent>();
    });
    auto taking = std::async(std::launch::async, [ahead] { return ahead->take(501); });
    clock->advance(::UserAgentAhead::kStepWait);
    ASSERT_EQ(taking.wait_for(20s), std::future_status::ready) << "the bound ends the wait";
    auto taken = taking.get();
    // A step given up answers with an optional that holds a null agent; an empty optional would
    // mean there was no step to take.
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, nullptr) << "no agent: the run goes on as after a failed step";
    // Lets the step's lambda end now and not after its 20 real seconds.
    release.set_value();
    EXPECT_FALSE(ahead->take(501).has_value()) << "the step is given once, even when it was given up";
}

TEST_F(UserAgentAhead, AStepThatFailedFailsWhereTheAgentIsTaken) {
    auto empty = ::UserAgentAhead::begin(501, [](std::uint32_t) { return std::shared_ptr<HXUAProtocol>(); });
    auto none = empty->take(501);
    ASSERT_TRUE(none.has_value()) << "a step that bound nothing still answers, with no agent";
    EXPECT_EQ(*none, nullptr);

    auto throwing = ::UserAgentAhead::begin(501, [](std::uint32_t) -> std::shared_ptr<HXUAProtocol> {
        throw std::runtime_error("no trampoline");
    });
    // The exception thrown in the step does not come out of begin(); it is kept and thrown to
    // whoever takes the agent.
    EXPECT_THROW(throwing->take(501), std::runtime_error);
}

}  // namespace
