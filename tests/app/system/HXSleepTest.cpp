/*
 * Drives an HXSleep against a PowerManagement service made for each test and checks what comes
 * out: posted notifications, log lines and the service's own counters. The power messages are
 * handled on the watcher's thread while the test runs on another, so a test first waits for the
 * registration, then fires a message, then waits for its notice before comparing. SleepObserver
 * collects the notices under a lock. The failure tests build a service with one fact turned off,
 * and the last test uses the process-wide instances instead of its own.
 */
#include "app/system/HXSleep.h"

#include "platform/log/Log.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/power/PowerManagement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::NotificationCenter;
using platform::power::PowerFacts;
using platform::power::PowerManagement;

// Generous: these waits are for a real thread, and end as soon as it acts.
constexpr auto kBound = 10s;

// Records the notifications an HXSleep posts, with the thread each came on.
class SleepObserver {
public:
    // Both names share one callback, so names_ keeps the order of arrival across sleep and wake
    // notices. The sender narrows the registration to one HXSleep, which matters when the center
    // is the shared default one.
    SleepObserver(NotificationCenter& center, const void* sender) {
        for (const char* name : {HXSleep_SystemWillSleep_Notification, HXSleep_SystemWakingUp_Notification}) {
            tokens_.push_back(center.addObserver(name, sender, nullptr, [this](const platform::Notification& n) {
                std::lock_guard lock(mutex_);
                names_.push_back(n.name);
                threads_.push_back(std::this_thread::get_id());
                arrived_.notify_all();
            }));
        }
    }

    // The predicate is checked before the first wait, so a notice that came before this call
    // counts too. True means at least this many have arrived; a test that needs an exact number
    // compares names() afterwards.
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, kBound, [&] { return names_.size() >= count; });
    }
    // Answers a copy made under the lock, because the watcher thread may append while the test
    // compares.
    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> names_;
    std::vector<std::thread::id> threads_;
    // Declared last so that the tokens are destroyed first, while the mutex and vectors used by
    // the callback still exist.
    std::vector<platform::NotificationToken> tokens_;
};

// The pointer to member lets one helper set whichever boolean fact a test needs. For example,
// factsWith(&PowerFacts::available, false) leaves the other facts at their defaults, so a failure
// can be traced to that one fact.
PowerFacts factsWith(bool PowerFacts::*fact, bool value) {
    PowerFacts facts;
    facts.*fact = value;
    return facts;
}

class HXSleepTest : public ::testing::Test {
protected:
    // Starts the watcher and waits until it listens.
    void startWatching() {
        sleep.watchForSleep();
        // The watcher registers from its own thread, so without this wait a test could fire a
        // message before anything listens for it.
        ASSERT_TRUE(power->waitForRegistrations(1, kBound));
    }

    // Declared before `sleep`, whose destruction joins the watcher: what the
    // watcher touches outlives it.
    std::shared_ptr<PowerManagement> power = PowerManagement::make();
    NotificationCenter center;
    // At this point `sleep` is not yet constructed. That is fine because only its address is used,
    // as the sender to match.
    SleepObserver observer{center, &sleep};
    HXSleep sleep{*power, center};
};

TEST_F(HXSleepTest, WakeIsReportedOncePerWakeFromTheWatcherThread) {
    startWatching();
    power->fireWake();
    ASSERT_TRUE(observer.waitForCount(1));
    power->fireWake();
    ASSERT_TRUE(observer.waitForCount(2));

    EXPECT_EQ(observer.names(), (std::vector<std::string>{HXSleep_SystemWakingUp_Notification,
                                                          HXSleep_SystemWakingUp_Notification}));
    // A name and its thread are stored under the same lock, so index 0 in both lists belongs to
    // the first wake.
    const auto threads = observer.threads();
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[1]) << "one watcher thread";
}

TEST_F(HXSleepTest, SleepIsAllowedBeforeTheWillSleepNoticeIsPosted) {
    startWatching();
    // Shared with the observer, which may still be returning on the watcher
    // thread when the test ends.
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<platform::power::PowerMessageID> ids;  // set before the notice is examined
        // Empty until the notice has been examined. The wait tests for a value rather than for
        // true, so a wrong order ends the wait at once with false and fails the expectation
        // instead of running into the bound.
        std::optional<bool> allowedBeforeNotice;
    };
    auto seen = std::make_shared<Seen>();
    auto token = center.addObserver(HXSleep_SystemWillSleep_Notification, &sleep, nullptr,
                                    [seen, power = power](const platform::Notification&) {
                                        std::lock_guard lock(seen->mutex);
                                        seen->allowedBeforeNotice = power->isAnswered(seen->ids.at(0));
                                        seen->changed.notify_all();
                                    });
    // Held across fireSleep so that the callback blocks on the watcher thread until the ids are
    // stored and wait_for gives the mutex up. Without it the callback could reach ids.at(0) on an
    // empty vector, which throws.
    std::unique_lock lock(seen->mutex);
    seen->ids = power->fireSleep();
    ASSERT_TRUE(seen->changed.wait_for(lock, kBound, [&] { return seen->allowedBeforeNotice.has_value(); }));
    EXPECT_TRUE(*seen->allowedBeforeNotice);
    EXPECT_EQ(observer.names(), (std::vector<std::string>{HXSleep_SystemWillSleep_Notification}));
}

TEST_F(HXSleepTest, AnIdleSleepQuestionIsAllowedWithoutANotice) {
    startWatching();
    auto question = power->fireIdleSleepQuestion();
    EXPECT_TRUE(power->waitForAnswers(question, kBound));
    // Messages are handled in order: once the wake is seen, any notice for
    // the question would have been seen first.
    power->fireWake();
    ASSERT_TRUE(observer.waitForCount(1));
    EXPECT_EQ(observer.names(), (std::vector<std::string>{HXSleep_SystemWakingUp_Notification}));
}

TEST_F(HXSleepTest, WatchingTwiceStartsOneWatcher) {
    startWatching();
    // The first watcher is already registered, so a second one would raise the registration count
    // above 1 and could post its own notice for the single wake below.
    sleep.watchForSleep();
    power->fireWake();
    ASSERT_TRUE(observer.waitForCount(1));
    EXPECT_EQ(power->registrationCount(), 1u);
    EXPECT_EQ(observer.names().size(), 1u);
}

TEST_F(HXSleepTest, SleepNowPutsTheMachineToSleepAndTheWatcherSeesIt) {
    startWatching();
    platform::log::Capture log;
    // No sleep message is fired by the test: the request made here is what leads to the notice
    // awaited below.
    sleep.sleepNow();
    EXPECT_EQ(power->sleepRequestCount(), 1);
    EXPECT_TRUE(power->isAsleep());
    ASSERT_TRUE(observer.waitForCount(1));
    EXPECT_EQ(observer.names(), (std::vector<std::string>{HXSleep_SystemWillSleep_Notification}));
    EXPECT_TRUE(log.texts().empty()) << "success logs nothing";
}

TEST(HXSleepFailureTest, EachFailedStepOfSleepNowLogsOneLine) {
    struct Case {
        PowerFacts facts;
        std::string line;
    };
    // In each row one step fails and the steps before it succeed. Exactly one line is expected, so
    // sleepNow has to stop at the first failure. The request count stays 0 even in the last row,
    // where the request is made but refused.
    const Case cases[] = {
        {factsWith(&PowerFacts::available, false), "Opening the power-management service port failed: 1"},
        {factsWith(&PowerFacts::rootDomainPresent, false), "Finding the power-management connection failed."},
        {factsWith(&PowerFacts::sleepSupported, false), "Requesting system sleep failed: 3"},
    };
    for (const Case& c : cases) {
        auto power = PowerManagement::make(c.facts);
        NotificationCenter center;
        HXSleep sleep(*power, center);
        platform::log::Capture log;
        sleep.sleepNow();
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
        EXPECT_EQ(power->sleepRequestCount(), 0);
    }
}

TEST(HXSleepFailureTest, AFailedRegistrationIsLoggedAndEndsTheWatcher) {
    auto power = PowerManagement::make(factsWith(&PowerFacts::available, false));
    NotificationCenter center;
    platform::log::Capture log;
    {
        // The inner scope destroys the HXSleep before the log is read. The join makes sure the
        // watcher's line is already captured, and it also shows that the destructor returns
        // although no power message ever arrives.
        HXSleep sleep(*power, center);
        sleep.watchForSleep();
    }  // joins the watcher, which has ended by itself
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Registration for system power messages failed."});
}

TEST(HXSleepFailureTest, StartPreventingSleepTurnsOffIdleSleep) {
    auto power = PowerManagement::make();
    NotificationCenter center;
    HXSleep sleep(*power, center);
    // Works without a watcher: watchForSleep is not called here.
    sleep.startPreventingSleep();
    EXPECT_TRUE(power->idleSleepDisabled());
}

TEST(HXSleepSharedTest, TheSharedInstanceWatchesTheMachineOnce) {
    PowerManagement& machine = PowerManagement::shared();
    // The service is shared by the whole process, so the test counts from what is already
    // registered. The expected rise by one needs the call below to be the first use of sharedSleep
    // in the process.
    const std::size_t before = machine.registrationCount();
    HXSleep& shared = HXSleep::sharedSleep();
    EXPECT_EQ(&HXSleep::sharedSleep(), &shared);
    ASSERT_TRUE(machine.waitForRegistrations(before + 1, kBound));

    SleepObserver observer(NotificationCenter::defaultCenter(), &shared);
    machine.fireWake();
    ASSERT_TRUE(observer.waitForCount(1));
    EXPECT_EQ(observer.names(), (std::vector<std::string>{HXSleep_SystemWakingUp_Notification}));
    EXPECT_EQ(&HXSleep::sharedSleep(), &shared);
    EXPECT_EQ(machine.registrationCount(), before + 1) << "one watcher, however often it is asked for";
}

}  // namespace
