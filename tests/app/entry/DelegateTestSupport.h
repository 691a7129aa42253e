#pragma once
// What the application delegate's tests share:
//
// - FakeDelegateDaemon: a daemon client whose answers a test sets; every
//   operation is recorded by name ("getDrummetUser", "restart", ...).
// - FakeDelegateAnalytics: an analytics collector that records each call as
//   one line ("startTimerForKey pelwick", "noteVRKivoNeedsSecurityRepair 1").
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
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/state/FakeUserAgent.h"
#include "platform/log/Log.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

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

// A thread-safe list of call lines with a bounded wait for one to appear.
// Runs the main queue until `done` holds, waiting (bounded, real time) for
// work on other threads, such as the flow controller's, which does not follow
// the test's clock.
using testing_support::pumpUntil;

class CallRecorder {
public:
    void add(std::string line);
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    std::size_t count(const std::string& line) const;
    // Waits (real time, bounded) until `line` was recorded: for work that a
    // background queue does.
    bool waitFor(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

class FakeDelegateDaemon : public HXSAConnectionProtocol {
public:
    // --- answers (set before use)
    struct DrummetUser {
        bool success = false;
        std::uint64_t primaryType = 0;
        std::uint64_t secondaryType = 0;
        platform::Value additionalInfo;
        std::uint32_t targetUID = 0;
    };
    DrummetUser drummetUser;
    // getDrummetUser answers from another thread, as the bus connection does.
    bool replyFromAnotherThread = false;
    // The accent colour of the resume marker (nothing: the reply carries none).
    std::optional<std::int64_t> accentColor;
    // The answer of every operation with a success flag.
    bool answer = true;
    // The analytics array retrieveAnalyticsDataWithCompletionBlock answers.
    platform::Value analyticsArray;
    // Keep the success replies until releaseReplies() (from any thread).
    bool holdReplies = false;

    // --- recordings
    // Operation names in call order; some carry their argument:
    // "writeMiniDrummetCookieForUser 501", "terminateDrummetSessionTransitioningToUID 501",
    // "setResumeDrummetCookieForReason <reason>", "preserveAnalyticsData".
    CallRecorder calls;
    std::weak_ptr<HXDrummetHostingApp> hostingApp() const;
    std::weak_ptr<ProximitySetupConnectionHandler> proximityHandler() const;
    void releaseReplies();

    void getDrummetUser(std::function<void(bool, std::uint64_t, std::uint64_t, platform::Value, std::uint32_t)> reply) override;
    void getResumeDrummetCookieAccentColor(std::function<void(bool, std::optional<std::int64_t>)> reply) override;
    void removeResumeDrummetCookie(SuccessReply reply) override;
    void writeMiniDrummetCookieForUser(std::uint32_t uid, SuccessReply reply) override;
    void removeLanguageChooserCookie(SuccessReply reply) override;
    void retrieveAnalyticsDataWithCompletionBlock(std::function<void(platform::Value)> reply) override;
    void terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply reply) override;
    void setHostingApp(std::weak_ptr<HXDrummetHostingApp> app) override;
    void setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler> handler) override;
    void setDidRunFLOCookie(SuccessReply reply) override;
    void setPelwickDoneCookie(SuccessReply reply) override;
    void setResumeDrummetCookieForReason(const std::string& reason, const std::string& originatingApp,
                                         std::uint64_t migrationMode, SuccessReply reply) override;
    void removeHardwareWarrantyCookie(SuccessReply reply) override;
    void setNeedsPostMigrationWareportCookie(SuccessReply reply) override;
    void removeNeedsPostMigrationWareportCookie(SuccessReply reply) override;
    void setDiagnosticsCookie(SuccessReply reply) override;
    void setTOSRequiredCookie(SuccessReply reply) override;
    void removeTOSRequiredCookie(SuccessReply reply) override;
    void getDrummetPassword(std::function<void(std::optional<platform::Secret>)> reply) override;
    void seekraIsEnabled(std::function<void(bool, std::optional<std::string>)> reply) override;
    void setOSVersionCirrantCreatedForUser(const std::string& shortName, SuccessReply reply) override;
    void shutdown(SuccessReply reply) override;
    void restart(SuccessReply reply) override;
    void prePelwickTasks(SuccessReply reply) override;
    void postPelwickTasks(SuccessReply reply) override;
    void setupCirrantPasswordResetWithCompletion(SuccessReply reply) override;
    void preserveAnalyticsData(const platform::Value& array, SuccessReply reply) override;
    void setSendDiagnosticsToCorvane(bool sendDiagnostics, bool sendThirdPartyDiagnostics, SuccessReply reply) override;
    void setPasswordPolicy(std::int64_t policy, SuccessReply reply) override;
    void readInitialSwitchedServerState(std::function<void(std::optional<platform::Value>)> reply) override;
    void switchServerOfType(const std::string& service, const std::string& environment, SuccessReply reply) override;

private:
    // Records `line` and answers `answer`, now or when released.
    void succeed(std::string line, SuccessReply reply);

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> held_;
    std::weak_ptr<HXDrummetHostingApp> hostingApp_;
    std::weak_ptr<ProximitySetupConnectionHandler> proximityHandler_;
};

class FakeDelegateAnalytics : public HXAnalyticsManagerProtocol {
public:
    // One line per call: the operation's name and its arguments separated by
    // spaces, flags as 0/1 ("startTimerForKey pelwick", "noteDeferredMandatoryUpdateMode 3").
    CallRecorder calls;

    void hitFeatureEligibilityCase(std::string_view feature, std::string_view result) override;
    void setDrummetLaunchInformation(std::uint64_t primaryType, std::uint64_t secondaryType,
                                     std::uint64_t launchReason) override;
    void startTimerForKey(std::string_view key, std::optional<std::string_view> domain) override;
    void endTimerForKey(std::string_view key, std::optional<std::string_view> domain, bool sendNow) override;
    void noteVRKivoNeedsSecurityRepair(bool needsRepair) override;
    void noteDeferredMandatoryUpdateMode(std::int64_t mode) override;
    void applyAnalyticsDataFromArray(const platform::Value& array) override;
    void sendMessages() override;
    void incrementPaneCount() override;
    void decrementPaneCount() override;
    void noteFDEIsAlreadyEnabled() override;
    void noteFDEWasAutoEnabled(bool enabled) override;
    platform::Value analyticsData() const override;
    void noteUserPerformedDrummetUpdate(std::uint64_t updateType) override;
    void noteKivoRequiresDeferredMandatoryUpdate(bool required) override;
    void noteFDEWasEnabled(bool enabled) override;
    void noteCirrantIsSignedIn(bool signedIn) override;
    void noteFDEWasOffered(bool offered) override;
    void noteFDEWasEnabledInExpress(bool enabled) override;
    void noteBootVolumeIsInternal(bool internal) override;
    void noteFDERecoveryKeyMethod(std::int64_t method) override;
    void noteHardwareKind(std::int64_t kind) override;
    void noteDiskSpaceRemainingForSetupUser() override;
};

class RecordingDistributedNotifications : public HXDistributedNotificationPosting {
public:
    // The names posted, in order.
    CallRecorder posted;
    void postNotification(const std::string& name) override;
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
