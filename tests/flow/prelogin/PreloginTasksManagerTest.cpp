/*
 * Runs the real PreloginTasksManager inside a per-user state object and checks how it signals the
 * first phase and how it finishes its task list. The state object's factory makes the manager, and
 * the tests fetch it back from there. A fake agent holds the reply to the signal, which lets a
 * test read the captured log between the request and the answer. The list test starts on the main
 * thread and then has to drive that thread's queue, because the completion arrives there.
 */
#include "flow/prelogin/PreloginTasksManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/log/Log.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using fakes::FakeUserAgent;

// Keeps the phase-1 reply until the test lets it go.
class PhaseOneAgent : public FakeUserAgent {
public:
    // Counted apart from the held reply, so a test can also show that no signal was sent.
    std::atomic<int> signals{0};
    void signalPhase1CompleteWithCompletionHandler(std::function<void(bool)> completion) override {
        ++signals;
        std::lock_guard lock(mutex_);
        held_ = std::move(completion);
    }
    // A signal must have come first: without one the held function is empty, and calling it throws
    // std::bad_function_call.
    void reply(bool success) {
        std::function<void(bool)> completion;
        {
            // The reply is moved out under the lock and called after the lock is released, so a
            // completion that signals again would not block on the mutex.
            std::lock_guard lock(mutex_);
            completion = std::move(held_);
        }
        completion(success);
    }

private:
    std::mutex mutex_;
    std::function<void(bool)> held_;
};

class PreloginTasksManagerTest : public ::testing::Test {
protected:
    PreloginTasksManagerTest() { HXLogManager::resetSharedManagerForTesting(); }
    ~PreloginTasksManagerTest() override {
        // Work still queued runs here, while root and capture exist; members are destroyed only
        // after this body.
        platform::RunLoop::main().runUntilIdle();
        HXLogManager::resetSharedManagerForTesting();
    }

    // The per-user run's state object, which makes the manager and gives it itself.
    std::shared_ptr<SetupStateManager> makeState(std::shared_ptr<HXUAProtocol> agent) {
        SetupStateManagerFactories factories;
        // With a null agent the factory stays unset, which is how a run without an agent is made.
        if (agent) factories.userAgent = [agent](std::uint32_t) { return agent; };
        factories.preloginTasksManager = [] { return std::make_shared<PreloginTasksManager>(); };
        return SetupStateManager::create(HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, 501, std::move(factories));
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

TEST_F(PreloginTasksManagerTest, PhaseOneIsSignalledAndLoggedWhenTheAgentAnswers) {
    auto agent = std::make_shared<PhaseOneAgent>();
    auto state = makeState(agent);
    auto tasks = state->preloginTasksManager();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->setupStateManager(), state.get());

    tasks->phase1Complete();
    EXPECT_EQ(agent->signals.load(), 1);
    // The request is out but unanswered, so a line logged at sending time would be caught here.
    EXPECT_FALSE(capture.contains("signaled phase1 completed."));

    agent->reply(false);  // the answer itself does not matter
    EXPECT_TRUE(capture.contains("signaled phase1 completed."));
}

TEST_F(PreloginTasksManagerTest, WithoutAnAgentOrStateNothingIsSentOrLogged) {
    auto state = makeState(nullptr);
    state->preloginTasksManager()->phase1Complete();

    // Made without a state object, so phase1Complete has to cope with a missing owner as well as
    // with the missing agent above.
    PreloginTasksManager orphan;
    orphan.phase1Complete();

    EXPECT_FALSE(capture.contains("signaled phase1 completed."));
}

TEST_F(PreloginTasksManagerTest, TasksBeforeFirstLoginFinishOnTheMainQueue) {
    auto agent = std::make_shared<PhaseOneAgent>();
    auto state = makeState(agent);
    auto tasks = state->preloginTasksManager();
    std::atomic<int> completions{0};
    std::atomic<bool> onMain{false};

    // Called on the main thread, the list moves to a worker thread: it waits for other processes.
    tasks->runPreloginTasksWithCompletion([&] {
        ++completions;
        onMain = platform::RunLoop::isMainThread();
    });
    // Reliable without a wait: the completion needs the main queue, and this thread does not drive
    // it before pumpUntil.
    EXPECT_EQ(completions.load(), 0) << "the completion must not run inside the call";

    ASSERT_TRUE(testing_support::pumpUntil([&] { return completions > 0; }));
    // Drains the queue so that a second completion would show in the count.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions.load(), 1);
    EXPECT_TRUE(onMain.load());
    EXPECT_EQ(agent->signals.load(), 0) << "the list does not signal the first phase";
}

}  // namespace
