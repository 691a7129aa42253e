// A wait on another thread's answer that gives up after a bound of the
// process clock: driven here by a manual clock, the waiter on a thread of
// its own.

#include "ManualTime.h"

#include "platform/dispatch/BoundedWait.h"

#include <atomic>
#include <future>
#include <thread>

namespace dispatch_test {
namespace {

using platform::BoundedWait;

class BoundedWaitTest : public ManualTime {
protected:
    // wait() on another thread; the future holds its answer.
    std::future<bool> waitOnAnotherThread(const std::shared_ptr<BoundedWait>& wait) {
        return std::async(std::launch::async, [wait] { return wait->wait(); });
    }
    static bool ready(std::future<bool>& answer) {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
};

TEST_F(BoundedWaitTest, AnAnswerBeforeTheBoundEndsTheWaitWithTrue) {
    auto wait = BoundedWait::make(2min);
    auto answer = waitOnAnotherThread(wait);
    clock->advance(1min);
    wait->signal();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    clock->advance(5min);  // the bound passing later changes nothing
    EXPECT_TRUE(wait->wait());
}

TEST_F(BoundedWaitTest, WithoutAnAnswerTheWaitEndsAtTheBoundWithFalse) {
    auto wait = BoundedWait::make(2min);
    auto answer = waitOnAnotherThread(wait);
    clock->advance(2min - 1ms);
    EXPECT_FALSE(ready(answer));
    clock->advance(1ms);
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(answer.get());
    wait->signal();  // a late answer changes nothing
    EXPECT_FALSE(wait->wait());
}

TEST_F(BoundedWaitTest, AClaimBeforeTheBoundHoldsTheWaitForItsAnswer) {
    struct Case {
        const char* name;
        platform::Duration claimAt;
        bool claimed;
        bool answered;
    };
    const Case cases[] = {
        {"claimed in time", 1min, true, true},
        {"claimed too late", 3min, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wait = BoundedWait::make(2min);
        auto answer = waitOnAnotherThread(wait);
        clock->advance(c.claimAt);
        if (!c.claimed) {
            // The bound's end runs on another queue: let it have run.
            ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        }
        EXPECT_EQ(wait->claim(), c.claimed);
        EXPECT_FALSE(wait->claim()) << "only the first claim succeeds";
        clock->advance(5min);
        if (c.claimed) {
            EXPECT_FALSE(ready(answer)) << "a claimed wait waits for the answer";
        }
        wait->signal();
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answered);
        EXPECT_EQ(wait->wait(), c.answered) << "asked again, the same answer";
    }
}

}  // namespace
}  // namespace dispatch_test
