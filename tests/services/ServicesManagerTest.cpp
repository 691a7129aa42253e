// The services manager: location switched on, off and refused, with the
// automatic time zone and the time-zone notification that follow; the
// diagnostics answers read from the machine's settings at every call.

#include "services/ServicesManager.h"

#include "FakeLocationSetting.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using platform::Value;

namespace {

// Keeps each posted notification as one line of text, in posting order, so that a test can compare
// name and state together. State 1 for "corvane.timezone.prefschanged" becomes
// "corvane.timezone.prefschanged 1", while a plain notification is its name alone.
class RecordingPoster : public HXDistributedNotificationPosting {
public:
    void postNotification(const std::string& name) override { add(name); }
    void postStateNotification(const std::string& name, std::uint64_t state) override {
        add(name + " " + std::to_string(state));
    }
    // Returns a copy made under the lock, so a caller can look through it without holding the
    // mutex while more lines are added.
    std::vector<std::string> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(line));
    }
    // Mutable so that the const posted() can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> posted_;
};

class ServicesManagerTest : public ::testing::Test {
protected:
    // Builds a manager over the fixture's fakes. They are shared, so the location state and
    // recorded calls carry over from one manager to the next in a test. The lambdas capture the
    // fixture and look up its members when called. With withDaemon false the daemon service is
    // left unassigned, which is how a machine without one is played.
    std::shared_ptr<ServicesManager> make(bool withDaemon = true) {
        ServicesManager::Services services;
        services.location = location;
        if (withDaemon) services.daemon = [this] { return daemon; };
        services.notifications = [this] { return poster; };
        return std::make_shared<ServicesManager>(std::move(services));
    }
    // Gives the captured log lines that contain the text, in log order. Comparing the whole list
    // with one expected line therefore also proves that nothing else on that subject was logged
    // since the last clear.
    std::vector<std::string> lines(const std::string& containing) const {
        std::vector<std::string> found;
        for (const auto& text : log.texts())
            if (text.find(containing) != std::string::npos) found.push_back(text);
        return found;
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<FakeLocationSetting> location = std::make_shared<FakeLocationSetting>();
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
    std::shared_ptr<RecordingPoster> poster = std::make_shared<RecordingPoster>();
};

TEST_F(ServicesManagerTest, ASwitchThePlatformTakesAsksForTheTimeZoneAndPostsTheStateWord) {
    struct Case {
        const char* what;
        bool before;
        bool wanted;
        std::string logged;
        std::string posted;
    };
    // The third row starts and ends off. It still expects the log line, the time-zone request and
    // the notification with 0, so a switch to the value already held is not skipped.
    const std::vector<Case> cases = {
        {"on from off", false, true, "ServicesManager: Enabled Location Services", "corvane.timezone.prefschanged 1"},
        {"off from on", true, false, "ServicesManager: Disabled Location Services", "corvane.timezone.prefschanged 0"},
        {"off when already off", false, false, "ServicesManager: Disabled Location Services",
         "corvane.timezone.prefschanged 0"},
    };
    for (const Case& c : cases) {
        // Sets the fake directly, so the starting state itself causes no log line, request or
        // notification.
        location->state = c.before;
        daemon->calls.clear();
        log.clear();
        auto manager = make();
        // The poster is shared by all rows and has no way to clear it, so each row counts from
        // where the previous one ended.
        const auto postedBefore = poster->posted().size();
        manager->setCoreLocationEnabled(c.wanted);
        EXPECT_EQ(manager->coreLocationEnabled(), c.wanted) << c.what;
        // The request is the same in both directions: the automatic time zone is asked for when
        // location goes off, too.
        EXPECT_EQ(daemon->calls.lines(), std::vector<std::string>{"setAutoTimeZoneEnabled"}) << c.what;
        EXPECT_EQ(lines("Location Services"), std::vector<std::string>{c.logged}) << c.what;
        EXPECT_EQ(lines("auto timezone"), std::vector<std::string>{"Set auto timezone enabled"}) << c.what;
        // This has to stop the test on failure, because the next line calls back(), which is
        // undefined on an empty list.
        ASSERT_EQ(poster->posted().size(), postedBefore + 1) << c.what;
        EXPECT_EQ(poster->posted().back(), c.posted) << c.what;
    }
}

TEST_F(ServicesManagerTest, ASwitchThePlatformDoesNotTakeLogsOnceAndNeitherAsksForTheTimeZoneNorPosts) {
    struct Case {
        const char* what;
        bool refuses;
        bool timesOut;
        bool wanted;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"refused on", true, false, true, "ServicesManager: Failed to enable Location Services"},
        {"refused off", true, false, false, "ServicesManager: Failed to disable Location Services"},
        {"no answer within the bound", false, true, true, "ServicesManager: Failed to enable Location Services"},
    };
    for (const Case& c : cases) {
        // Starts from the opposite of what is wanted, so an unchanged state can be told from a
        // successful switch. For "refused on" the state starts false, true is asked for, and false
        // must remain.
        location->state = !c.wanted;
        location->refuses = c.refuses;
        location->timesOut = c.timesOut;
        log.clear();
        auto manager = make();
        manager->setCoreLocationEnabled(c.wanted);
        EXPECT_EQ(manager->coreLocationEnabled(), !c.wanted) << c.what;
        // A refusal and a missing answer end in the same single failure line, which depends only
        // on the direction asked for.
        EXPECT_EQ(lines("Location Services"), std::vector<std::string>{c.logged}) << c.what;
        EXPECT_TRUE(daemon->calls.lines().empty()) << c.what;
        // Nothing is cleared between rows, so this covers the earlier rows as well as the current
        // one.
        EXPECT_TRUE(poster->posted().empty()) << c.what;
        location->refuses = false;
        location->timesOut = false;
    }
}

TEST_F(ServicesManagerTest, TwoSwitchesPostTwiceAndADaemonThatFailsLeavesTheSwitchStanding) {
    // The daemon is called but reports failure. That costs only a log line: the notification is
    // still posted and location stays on.
    daemon->answer = false;
    auto manager = make();
    manager->setCoreLocationEnabled(true);
    manager->setCoreLocationEnabled(true);
    // Asking twice for the same value gives two notifications, so repeats are not merged.
    EXPECT_EQ(poster->posted(),
              (std::vector<std::string>{"corvane.timezone.prefschanged 1", "corvane.timezone.prefschanged 1"}));
    EXPECT_EQ(lines("auto timezone"),
              (std::vector<std::string>{"Failed to set auto timezone enabled", "Failed to set auto timezone enabled"}));
    EXPECT_TRUE(manager->coreLocationEnabled());

    // Without a daemon at all, the same failure line and the switch stands.
    log.clear();
    // This manager shares the location fake with the one above and so starts with location on.
    // Ending with it off shows that the switch went through without a daemon.
    auto alone = make(false);
    alone->setCoreLocationEnabled(false);
    EXPECT_EQ(lines("auto timezone"), std::vector<std::string>{"Failed to set auto timezone enabled"});
    EXPECT_FALSE(alone->coreLocationEnabled());
}

TEST_F(ServicesManagerTest, AnAnswerAfterTheManagerIsGoneDoesNothing) {
    // The fake now keeps its reply until releaseHeld(), which lets the test destroy the manager
    // while a switch is still waiting.
    location->holdReplies = true;
    auto manager = make();
    manager->setCoreLocationEnabled(true);
    // Drops the test's only reference. The held reply must neither keep the manager working nor
    // use it once it is gone, so releasing it leads to no request and no notification.
    manager.reset();
    location->releaseHeld();
    EXPECT_TRUE(daemon->calls.lines().empty());
    EXPECT_TRUE(poster->posted().empty());
}

TEST_F(ServicesManagerTest, TheDiagnosticsAnswersFollowTheMachinesSettingsAtEveryCall) {
    // One manager serves all rows, so a value remembered from an earlier row would show up as a
    // wrong answer in a later one.
    auto manager = make();
    struct Case {
        const char* what;
        const char* stored;   // the machine domain, as a property list body (nothing: no file)
        const char* forced;   // the managed domain's body (nothing: not managed)
        bool seed;
        // In the order the rows give them: AutoSubmit on, AutoSubmit present, ThirdPartyDataSubmit
        // on, ThirdPartyDataSubmit present, and whether the choice is locked.
        bool enabled, set, thirdEnabled, thirdSet, locked;
    };
    // "Set" asks whether the key is there, "enabled" whether it holds a true boolean. A stored
    // false is set but not on, and so is the string "yes". In the last row the managed true wins
    // over the stored false, giving enabled, set and locked.
    const std::vector<Case> cases = {
        {"never set", nullptr, nullptr, false, false, false, false, false, false},
        {"both set on", "<key>AutoSubmit</key><true/><key>ThirdPartyDataSubmit</key><true/>", nullptr, false, true,
         true, true, true, false},
        {"set off counts as set", "<key>AutoSubmit</key><false/>", nullptr, true, false, true, false, false, false},
        {"a wrong type is set but not on", "<key>ThirdPartyDataSubmit</key><string>yes</string>", nullptr, false,
         false, false, false, true, false},
        {"forced by management", "<key>AutoSubmit</key><false/>", "<key>AutoSubmit</key><true/>", true, true, true,
         false, false, true},
    };
    // Wraps bare key and value elements in a complete property list. The argument must not be
    // null, which the callers check first.
    auto body = [](const char* keys) {
        return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)") + keys +
               "</dict></plist>";
    };
    for (const Case& c : cases) {
        // Both files are removed first so that a row without one does not read the file of the row
        // before. Removing a file that does not exist is not an error.
        std::filesystem::remove(root / "/var/lib/arvenel/preferences/corvane.SubmitDiagInfo.plist");
        std::filesystem::remove(root / "/var/lib/arvenel/managed-preferences/corvane.SubmitDiagInfo.plist");
        if (c.stored) root.write("/var/lib/arvenel/preferences/corvane.SubmitDiagInfo.plist", body(c.stored));
        if (c.forced) root.write("/var/lib/arvenel/managed-preferences/corvane.SubmitDiagInfo.plist", body(c.forced));
        // Written for every row, with false as well as true, so the seed answer has to follow the
        // file in both directions.
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(Value::dictionary({{"SeedBuild", c.seed}})));
        EXPECT_EQ(manager->corvaneDiagnosticsCurrentlyEnabled(), c.enabled) << c.what;
        EXPECT_EQ(manager->corvaneDiagnosticsCurrentlySet(), c.set) << c.what;
        EXPECT_EQ(manager->thirdPartyDiagnosticsCurrentlyEnabled(), c.thirdEnabled) << c.what;
        EXPECT_EQ(manager->thirdPartyDiagnosticsCurrentlySet(), c.thirdSet) << c.what;
        EXPECT_EQ(manager->diagnosticsLocked(), c.locked) << c.what;
        EXPECT_EQ(manager->isSeedBuild(), c.seed) << c.what;
    }
}

TEST_F(ServicesManagerTest, AFreshInstanceHoldsNoChoiceAndAppliesNothing) {
    auto manager = make();
    EXPECT_FALSE(manager->sendDiagnosticsToCorvane());
    EXPECT_FALSE(manager->shouldSetSendDiagnosticsToCorvane());
    EXPECT_FALSE(manager->sendThirdPartyDiagnosticsToCorvane());
    EXPECT_FALSE(manager->usingExpressSetupValues());
    // With no choice made there is nothing to apply, and that counts as success.
    EXPECT_TRUE(manager->applySettings());
    // Two calls must give the same instance.
    EXPECT_EQ(ServicesManager::sharedManager(), ServicesManager::sharedManager());
}

}  // namespace
