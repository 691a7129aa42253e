#pragma once
// What the application delegate's tests share:
//
// - FakeDelegateDaemon, FakeDelegateAnalytics, FakeUserAgent: the shared
//   fakes of the daemon client, the analytics collector and the agent client
//   (support/fakes/).
// - RecordingDistributedNotifications: the names posted between processes.
// - FakeDelegatePlatform: the operating system as the delegate sees it. Set
//   the answers (uid, arguments, internal build, flags, key-store state, ...)
//   before making the delegate; every Platform member it fills records its
//   call in calls() (see the member comments for the exact lines). Make it
//   with FakeDelegatePlatform::make(): the functions of platform() hold it
//   alive, so work the delegate left on a queue never outlives it.
// - DelegateTest: a fixture with a fresh machine root, a toolkit test driver
//   (one 1920 x 1080 screen, manual clock), a log capture and a fake
//   platform; makeDelegate() runs the initialiser (PelwickAppDelegate::create).
//
// Answers are read on any thread but must be set before the delegate runs;
// the recordings are guarded and may be read while other threads add to them.

#include "app/entry/PelwickAppDelegate.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "platform/log/Log.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeSystemAdministration.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Runs the main queue until `done` holds, waiting (bounded, real time) for
// work on other threads, such as the flow controller's, which does not follow
// the test's clock.
using testing_support::pumpUntil;
using testing_support::CallRecorder;
using fakes::FakeUserAgent;
using FakeDelegateDaemon = fakes::FakeSystemAdministration;
using FakeDelegateAnalytics = fakes::FakeAnalyticsManager;

class RecordingDistributedNotifications : public HXDistributedNotificationPosting {
public:
    // The names posted, in order.
    CallRecorder posted;
    void postNotification(const std::string& name) override;
    void postStateNotification(const std::string& name, std::uint64_t state) override {
        posted.add(name + " " + std::to_string(state));
    }
};

class FakeDelegatePlatform : public std::enable_shared_from_this<FakeDelegatePlatform> {
public:
    static std::shared_ptr<FakeDelegatePlatform> make();

    // --- answers (set before making the delegate)
    std::uint32_t uid = 501;
    std::vector<std::string> arguments;
    bool internalBuild = false;
    // Feature flags of the domain "Arvenel" that are on.
    std::set<std::string> featureFlags;
    std::string buildVersion = "24A335";
    std::int64_t pid = 4242;
    // Key store: checkOwner's answer (0 = owner exists) and the security status
    // with its two flags.
    std::uint32_t ownerStatus = 0;
    std::uint32_t securityStatus = 0;
    std::uint8_t provisioned = 0;
    std::uint8_t initialized = 0;
    // The device-locating service's answer to clearing its accounts.
    std::optional<platform::Error> clearAccountsError;
    // The erase service's answer to writing its boot record.
    std::optional<platform::Error> eraseRecordError;
    // The payment service's two flags.
    bool secureElementFirst = false;
    bool secureElementSecond = false;
    // The login service.
    platform::Value upgradeDictionary;
    bool screenLockEnabled = false;
    std::map<std::string, platform::Secret> oneTimeSetupItems;
    std::optional<std::string> shortName = std::string("tester");
    // The workspace: the error openApplication answers (else the pid below).
    std::optional<platform::Error> openApplicationError;
    std::int64_t openedPID = 777;
    std::string consolePath = "/Applications/Utilities/Console.app";
    std::string terminalPath = "/Applications/Utilities/Terminal.app";

    // Collaborators. Set `daemon` to nullptr for a machine without the daemon
    // client (its factory is then left empty); the same for `analytics`.
    std::shared_ptr<FakeDelegateDaemon> daemon = std::make_shared<FakeDelegateDaemon>();
    std::shared_ptr<FakeDelegateAnalytics> analytics = std::make_shared<FakeDelegateAnalytics>();
    std::shared_ptr<FakeUserAgent> userAgent = std::make_shared<FakeUserAgent>();
    std::shared_ptr<RecordingDistributedNotifications> notifications =
        std::make_shared<RecordingDistributedNotifications>();
    // Whether makeDrummetManager is filled (a FrankenDrummetManager over the
    // daemon and the notifications).
    bool withDrummetManager = true;
    // Called by configureWindowController after it is recorded (optional).
    std::function<void(PelwickWindowController&)> onConfigureWindowController;

    // --- recordings: one line per call of a Platform member
    //   "exitProcess <status>", "waitForMachineToGoDown", "checkOwner",
    //   "securityStatus", "clearDeviceLocatorAccounts", "writeEraseTemplateBootRecord",
    //   "secureElementAvailability", "requestNearFieldRegistrationInfo",
    //   "setAccentColor <n>", "sendAnalyticsEvent <name> <payload description>",
    //   "perUserUpgradeDictionary", "lockScreen", "takeOneTimeSetupItem <name>",
    //   "progress <phase> make|show|set <percent> <animated 0/1>|done|abort",
    //   "postSystemNotification <name>", "observe <name>", "openApplication <path>",
    //   "sleep <ms>", "makeDrummetManager", "configureWindowController".
    // (realUserID, isInternalBuild, arvenelFeatureEnabled, systemBuildVersion,
    // processID, screenLockEnabled and currentUserShortName are not recorded.)
    CallRecorder calls;

    // Delivers a distributed notification to its current observers (call on
    // the main thread, as the platform's main-queue delivery would).
    void deliverDistributedNotification(const std::string& name);
    std::size_t observerCount(const std::string& name) const;

    PelwickAppDelegate::Platform platform();

private:
    FakeDelegatePlatform() = default;

    struct Observer {
        std::string name;
        std::function<void()> handler;
    };
    mutable std::mutex observersMutex_;
    std::vector<std::weak_ptr<Observer>> observers_;
};

// A fresh root, toolkit, log capture and fake platform per test. The
// process-wide preference state and the shared log manager are reset before
// and after, so registered defaults and build facts do not leak between tests.
class DelegateTest : public ::testing::Test {
protected:
    DelegateTest();
    ~DelegateTest() override;

    // Runs the initialiser over the fake platform; nothing when it said the
    // process must not go on.
    std::shared_ptr<PelwickAppDelegate> makeDelegate();
    // Marks the machine's build as carrying internal content for the program
    // (the debug values and the debug launch arguments need it too).
    void makeInternalBuild();
    // Writes the machine-wide debug values file as root installs it; false
    // when the test does not run as root (only root can own it), so:
    //   if (!writeDebugValues(...)) GTEST_SKIP() << "needs root";
    bool writeDebugValues(const platform::Value& dictionary);
    bool logged(const std::string& text) const { return capture.contains(text); }
    std::size_t loggedCount(const std::string& text) const { return testing_support::loggedCount(capture, text); }
    // Every captured line, in order, for checks of sequence.
    std::vector<std::string> logLines() const { return capture.texts(); }

    testing_support::TempRoot root;
    platform::ui::UITestDriver driver;
    platform::log::Capture capture;
    std::shared_ptr<FakeDelegatePlatform> fake = FakeDelegatePlatform::make();
};
