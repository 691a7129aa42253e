/*
 * Checks how LaunchPreferencesHandler keeps the relaunch flag and the launch counter in the login
 * window's preference domain. The handler increments and resets the counter itself, while flag
 * writes go through a user agent on a queue and report back by a completion. RecordingUserAgent
 * notes each preference call and carries it out on the same temporary domain, so a test can
 * compare the calls, the stored file and the log. Asynchronous operations have to be awaited
 * before the file is read.
 */
#include "app/system/LaunchPreferencesHandler.h"

#include "app/system/RecordingUserAgent.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Sync.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::Value;

// Made up of the home directory given in SetUp and the handler's application ID, so it has to
// change along with either of them.
constexpr const char* kDomainFile = "/home/tester/.config/arvenel/preferences/corvane.loginwindow.plist";
// These three follow the format RecordingUserAgent builds: operation, domain, key, and for a write
// the value.
const std::string kWriteTrue = "write corvane.loginwindow MiniDrummetLaunch=true";
const std::string kWriteFalse = "write corvane.loginwindow MiniDrummetLaunch=false";
const std::string kClearCount = "clear corvane.loginwindow MiniDrummetLaunchCount";

class LaunchPreferencesHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Preference state belongs to the process, so it is reset before and after each test to
        // keep a home directory or value from reaching the next one.
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
    }
    void TearDown() override { platform::Preferences::resetProcessState(); }

    // Runs one of the asynchronous operations and waits (bounded: the queue
    // is a real thread) for its completion.
    template <typename Operation>
    void await(Operation&& operation) {
        platform::DispatchSemaphore done;
        // The operation receives the completion to hand on to the handler. A completion that does
        // not run shows up as a failed wait instead of a hanging test.
        operation([&done] { done.signal(); });
        ASSERT_TRUE(done.waitFor(10s));
    }

    // The domain as stored on disk.
    Value storedDomain() const {
        // A domain not yet written counts as empty, so flag() and counter() then answer nullopt.
        // Reading the file itself, not a Preferences object, shows what was really synchronised.
        if (!root.exists(kDomainFile)) return Value::dictionary();
        return platform::plist::parse(root.read(kDomainFile)).value_or(Value());
    }
    // Keeps an absent flag (nullopt) apart from one stored as false; clearing the flag stores
    // false and does not remove the key.
    std::optional<bool> flag() const {
        const Value domain = storedDomain();
        const Value* v = domain.find("MiniDrummetLaunch");
        return v ? v->boolValue() : std::nullopt;
    }
    std::optional<std::int64_t> counter() const {
        const Value domain = storedDomain();
        const Value* v = domain.find("MiniDrummetLaunchCount");
        return v ? v->integerValue() : std::nullopt;
    }
    void storeCounter(std::int64_t n) {
        platform::Preferences preferences("corvane.loginwindow");
        preferences.set("MiniDrummetLaunchCount", Value(n));
        ASSERT_TRUE(preferences.synchronize());
    }
    bool logged(const std::string& part) const {
        auto texts = log.texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<RecordingUserAgent> agent = std::make_shared<RecordingUserAgent>();
    // Declared last and so destroyed first, while the agent, the log and the temporary root still
    // exist.
    LaunchPreferencesHandler handler;
};

TEST_F(LaunchPreferencesHandlerTest, TheCounterCountsFromNothingAndIsStoredAtOnce) {
    EXPECT_EQ(LaunchPreferencesHandler::miniDrummetRelaunchMaxCount(), 3);
    EXPECT_EQ(handler.loginWindowApplicationID(), "corvane.loginwindow");

    EXPECT_EQ(handler.getMiniDrummetRelaunchCount(), 0);
    handler.incrementMiniDrummetRelaunchCounter();
    EXPECT_EQ(counter(), 1) << "synchronised with the increment";
    handler.incrementMiniDrummetRelaunchCounter();
    // Three calls give five lines. The getter logs one for the missing counter; each increment
    // reads through the same path first, so it logs the read and then the change.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "MiniDrummetRelaunchCounter does not exist, returning 0",
                               "MiniDrummetRelaunchCounter does not exist, returning 0",
                               "Incremented MiniDrummetLaunchCount from 0 to 1",
                               "Read MiniDrummetLaunchCount: 1",
                               "Incremented MiniDrummetLaunchCount from 1 to 2",
                           }));
    EXPECT_EQ(counter(), 2);

    log.clear();
    handler.resetMiniDrummetRelaunchCounter();
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Reset MiniDrummetLaunchCount to nil"});
    EXPECT_EQ(counter(), std::nullopt);
    EXPECT_EQ(handler.getMiniDrummetRelaunchCount(), 0);
}

TEST_F(LaunchPreferencesHandlerTest, ThePerUserRunIsLaunchedAtMostThreeTimes) {
    // What each launch of the per-user run does once the regulatory panes are
    // done: count the launch, then keep or clear the flag.
    auto launch = [&] {
        // The launch is counted before the comparison. With a maximum of 3, the first two launches
        // see 1 and 2 and set the flag again; the third sees 3 and clears it.
        handler.incrementMiniDrummetRelaunchCounter();
        if (handler.getMiniDrummetRelaunchCount() >= LaunchPreferencesHandler::miniDrummetRelaunchMaxCount()) {
            await([&](auto done) { handler.clearMiniDrummetLaunchWithUserAgent(agent, done); });
        } else {
            await([&](auto done) { handler.setMiniDrummetLaunchWithUserAgent(agent, done); });
        }
    };
    launch();
    EXPECT_EQ(flag(), true);
    EXPECT_EQ(counter(), 1);
    launch();
    EXPECT_EQ(flag(), true);
    EXPECT_EQ(counter(), 2);
    launch();
    EXPECT_EQ(flag(), false) << "the third launch is the last";
    EXPECT_EQ(counter(), std::nullopt) << "the agent removed the counter with the flag";
    // The increments are missing from this list because the handler writes the counter itself.
    // Clearing takes two calls, the flag first and then the counter.
    EXPECT_EQ(agent->preferenceCalls(), (std::vector<std::string>{kWriteTrue, kWriteTrue, kWriteFalse, kClearCount}));
    EXPECT_TRUE(logged("Successfully set MiniDrummetLauch pref to false"));
}

TEST_F(LaunchPreferencesHandlerTest, ALaunchReasonRecordsItAndClearsTheCounterOnlyWhenItChanged) {
    struct Case {
        std::uint64_t previous;
        HXMiniDrummetLaunchReason reason;
        bool counterKept;
    };
    // In the first row the record already holds the requested reason, so the counter of 2
    // survives. The other two rows change the reason, from no reason or from a different one, and
    // the count starts afresh.
    const Case cases[] = {
        {14, HXMiniDrummetLaunchReason::Wareport, true},
        {0, HXMiniDrummetLaunchReason::Wareport, false},
        {14, HXMiniDrummetLaunchReason::Bastil, false},
    };
    for (const Case& c : cases) {
        auto recorder = std::make_shared<RecordingUserAgent>();
        // Stored again for each row, since a changed reason removes the counter. The recorder is
        // new for each row too, so its list of calls starts empty.
        storeCounter(2);
        HXPerUserState state;
        state.setMiniDrummetLaunchReason(c.previous);
        await([&](auto done) { handler.setMiniDrummetLaunchWithUserAgent(recorder, c.reason, state, done); });

        EXPECT_EQ(state.miniDrummetLaunchReason(), static_cast<std::uint64_t>(c.reason));
        EXPECT_EQ(recorder->storedRecord(), state.dictionaryRepresentation()) << "the record went to the agent";
        EXPECT_EQ(flag(), true);
        EXPECT_EQ(counter(), c.counterKept ? std::optional<std::int64_t>(2) : std::nullopt) << c.previous;
        // The record goes to the agent before the flag, and the counter is removed last.
        std::vector<std::string> expected{"record", kWriteTrue};
        if (!c.counterKept) expected.push_back(kClearCount);
        EXPECT_EQ(recorder->preferenceCalls(), expected);
    }
}

TEST_F(LaunchPreferencesHandlerTest, AnAgentErrorIsLoggedAsAFaultAndTheCompletionStillRuns) {
    storeCounter(3);
    agent->preferenceError = platform::Error("corvane.test", 4);
    await([&](auto done) { handler.clearMiniDrummetLaunchWithUserAgent(agent, done); });
    // A clear normally makes two calls. The failed flag write ends it before the counter removal,
    // which is why the counter is still 3 below.
    EXPECT_EQ(agent->preferenceCalls(), std::vector<std::string>{kWriteFalse}) << "stops at the first error";
    // Matched only up to the dashes, so the test does not depend on how the error itself is
    // printed.
    EXPECT_TRUE(logged("Log fault in function: HXLogFault(_:), at line: 15. Error setting launch pref to: false -- "));
    EXPECT_FALSE(logged("Successfully"));
    EXPECT_EQ(counter(), 3);

    log.clear();
    await([&](auto done) { handler.setMiniDrummetLaunchWithUserAgent(nullptr, done); });
    EXPECT_TRUE(logged("Error setting launch pref to: true -- nil")) << "no agent: nothing written";
}

TEST_F(LaunchPreferencesHandlerTest, FlagWritesReachTheAgentInTheOrderTheyWereAsked) {
    // Holding the replies stalls the queue inside the set, which gives the clear time to overtake
    // it if the handler did not wait for the answer.
    agent->holdReplies(true);
    std::mutex mutex;
    std::vector<std::string> completed;
    platform::DispatchSemaphore bothDone;
    handler.setMiniDrummetLaunchWithUserAgent(agent, [&] {
        std::lock_guard lock(mutex);
        completed.push_back("set");
    });
    handler.clearMiniDrummetLaunchWithUserAgent(agent, [&] {
        {
            std::lock_guard lock(mutex);
            completed.push_back("clear");
        }
        // Only the clear signals, because it has to finish last. Its lock is released first, so
        // the woken test does not have to wait for it.
        bothDone.signal();
    });

    ASSERT_TRUE(agent->waitForHeldReplies(1));
    EXPECT_EQ(agent->preferenceCalls(), std::vector<std::string>{kWriteTrue}) << "the clear waits for the set";
    agent->releaseOneReply();
    ASSERT_TRUE(agent->waitForHeldReplies(1));  // the clear's flag write
    agent->releaseOneReply();
    ASSERT_TRUE(agent->waitForHeldReplies(1));  // the clear's counter removal
    agent->releaseOneReply();
    ASSERT_TRUE(bothDone.waitFor(10s));

    EXPECT_EQ(agent->preferenceCalls(), (std::vector<std::string>{kWriteTrue, kWriteFalse, kClearCount}));
    EXPECT_EQ(flag(), false) << "the later request wins";
    std::lock_guard lock(mutex);
    EXPECT_EQ(completed, (std::vector<std::string>{"set", "clear"}));
}

}  // namespace
