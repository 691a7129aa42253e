/*
 * Builds the table of platform functions the delegate is created with, and the fixture that hands
 * it over. The lambdas answer from the fields of FakeDelegatePlatform and write side effects as
 * text lines into its recorder, so tests compare strings rather than set expectations. Fields read
 * inside a lambda may change between calls, whereas the arguments, application paths, notification
 * recorder and factory collaborators are copied when platform() runs, and therefore have to be set
 * before makeDelegate(). Process-wide preferences and the shared log manager are reset at both
 * ends of a test.
 */
#include "app/entry/DelegateTestSupport.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the digit used in progress lines, so setting 100 percent without animation is recorded as
// "progress Arvenel set 100 0".
std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// --- RecordingDistributedNotifications

void RecordingDistributedNotifications::postNotification(const std::string& name) { posted.add(name); }

// --- FakeDelegatePlatform

std::shared_ptr<FakeDelegatePlatform> FakeDelegatePlatform::make() {
    // The constructor is private, which rules out make_shared. Shared ownership has to exist
    // before platform() is called, because shared_from_this throws without it.
    return std::shared_ptr<FakeDelegatePlatform>(new FakeDelegatePlatform());
}

// Strong references are collected under the lock and the handlers run after it is released. A
// handler may therefore register another observer without deadlocking on the mutex, and an
// observer stays alive through its own call even if the handler drops its token.
void FakeDelegatePlatform::deliverDistributedNotification(const std::string& name) {
    std::vector<std::shared_ptr<Observer>> live;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto& weak : observers_) {
            if (auto o = weak.lock(); o && o->name == name) live.push_back(o);
        }
    }
    for (const auto& o : live) o->handler();
}

std::size_t FakeDelegatePlatform::observerCount(const std::string& name) const {
    std::lock_guard lock(observersMutex_);
    // Expired entries stay in the list but fail to lock, so the count falls as soon as a holder
    // releases its token.
    return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(), [&](const auto& weak) {
        auto o = weak.lock();
        return o && o->name == name;
    }));
}

PelwickAppDelegate::Platform FakeDelegatePlatform::platform() {
    // The lambdas capture this strong reference, which keeps the fake alive as long as a copy of
    // the table exists.
    auto self = shared_from_this();
    PelwickAppDelegate::Platform p;

    p.realUserID = [self] { return self->uid; };
    // Copied by value here: arguments changed after this point do not reach a table that was
    // already built.
    p.arguments = arguments;
    p.isInternalBuild = [self] { return self->internalBuild; };
    p.arvenelFeatureEnabled = [self](const std::string& f) { return self->featureFlags.count(f) > 0; };
    p.systemBuildVersion = [self] { return self->buildVersion; };
    // This only records and returns, so unlike a real exit the caller carries on with its next
    // statement.
    p.exitProcess = [self](int status) { self->calls.add(fmt::format("exitProcess {}", status)); };
    p.waitForMachineToGoDown = [self] { self->calls.add("waitForMachineToGoDown"); };
    p.processID = [self] { return self->pid; };

    p.checkOwner = [self] {
        self->calls.add("checkOwner");
        return self->ownerStatus;
    };
    p.securityStatus = [self](std::uint8_t& provisioned, std::uint8_t& initialized) {
        self->calls.add("securityStatus");
        provisioned = self->provisioned;
        initialized = self->initialized;
        return self->securityStatus;
    };

    // The callback runs before the call returns, on the caller's thread. The same holds for
    // secureElementAvailability and openApplication below.
    p.clearDeviceLocatorAccounts = [self](std::function<void(std::optional<platform::Error>)> done) {
        self->calls.add("clearDeviceLocatorAccounts");
        done(self->clearAccountsError);
    };
    p.writeEraseTemplateBootRecord = [self] {
        self->calls.add("writeEraseTemplateBootRecord");
        return self->eraseRecordError;
    };
    p.secureElementAvailability = [self](std::function<void(bool, bool)> done) {
        self->calls.add("secureElementAvailability");
        done(self->secureElementFirst, self->secureElementSecond);
    };
    p.requestNearFieldRegistrationInfo = [self] { self->calls.add("requestNearFieldRegistrationInfo"); };
    p.setAccentColor = [self](std::int64_t colour) { self->calls.add(fmt::format("setAccentColor {}", colour)); };
    p.sendAnalyticsEvent = [self](const std::string& name, const platform::Value& payload) {
        self->calls.add(fmt::format("sendAnalyticsEvent {} {}", name, payload.description()));
    };

    p.perUserUpgradeDictionary = [self] {
        self->calls.add("perUserUpgradeDictionary");
        return self->upgradeDictionary;
    };
    p.screenLockEnabled = [self] { return self->screenLockEnabled; };
    p.lockScreen = [self] { self->calls.add("lockScreen"); };
    p.takeOneTimeSetupItem = [self](const std::string& name) -> std::optional<platform::Secret> {
        self->calls.add("takeOneTimeSetupItem " + name);
        auto it = self->oneTimeSetupItems.find(name);
        if (it == self->oneTimeSetupItems.end()) return std::nullopt;
        // Copied before the erase, which invalidates the iterator. An item can be taken once; a
        // second request for the same name gets nullopt.
        auto item = it->second;
        self->oneTimeSetupItems.erase(it);
        return item;
    };
    p.currentUserShortName = [self] { return self->shortName; };
    // The phase is copied into each function of the client, so lines from clients of different
    // phases can be told apart.
    p.makeProgressClient = [self](const std::string& phase) {
        self->calls.add("progress " + phase + " make");
        PelwickAppDelegate::ProgressClient client;
        client.showProgressWindow = [self, phase] { self->calls.add("progress " + phase + " show"); };
        client.setProgress = [self, phase](double percent, bool animated) {
            self->calls.add(fmt::format("progress {} set {} {}", phase, percent, flag(animated)));
        };
        client.reportDone = [self, phase] { self->calls.add("progress " + phase + " done"); };
        client.abortProgressUI = [self, phase] { self->calls.add("progress " + phase + " abort"); };
        return client;
    };

    p.distributedNotifications = notifications;
    p.postSystemNotification = [self](const std::string& name) { self->calls.add("postSystemNotification " + name); };
    p.observeDistributedNotification = [self](const std::string& name,
                                              std::function<void()> handler) -> std::shared_ptr<void> {
        self->calls.add("observe " + name);
        auto observer = std::make_shared<Observer>(Observer{name, std::move(handler)});
        std::lock_guard lock(self->observersMutex_);
        // Only a weak reference is kept. The returned pointer is the owner, so the observation
        // ends when the caller lets go of it.
        self->observers_.push_back(observer);
        return observer;
    };

    p.openApplication = [self](const std::string& path, const std::vector<std::string>&,
                               std::function<void(std::optional<platform::Error>, std::int64_t)> done) {
        self->calls.add("openApplication " + path);
        // With an error set the process id is 0; otherwise it is openedPID, 777 by default.
        done(self->openApplicationError, self->openApplicationError ? 0 : self->openedPID);
    };
    p.consoleApplicationPath = consolePath;
    p.terminalApplicationPath = terminalPath;

    // The pointer itself is captured, so replacing the field later does not affect this factory. A
    // null pointer leaves the factory empty.
    if (daemon) p.factories.systemAdministration = [d = daemon] { return d; };
    if (analytics) p.factories.analyticsManager = [a = analytics] { return a; };
    p.factories.userAgent = [a = userAgent](std::uint32_t) { return a; };
    if (withDrummetManager) {
        p.makeDrummetManager = [self] {
            self->calls.add("makeDrummetManager");
            FrankenDrummetManager::Services services;
            // Read when the manager is made, unlike the daemon factory above, which keeps the
            // pointer it saw in platform().
            services.systemAdministration = self->daemon;
            services.distributedNotifications = self->notifications;
            return std::make_shared<FrankenDrummetManager>(std::move(services));
        };
    }
    p.configureWindowController = [self](PelwickWindowController& controller) {
        self->calls.add("configureWindowController");
        if (self->onConfigureWindowController) self->onConfigureWindowController(controller);
    };
    return p;
}

// --- DelegateTest

DelegateTest::DelegateTest() {
    platform::Preferences::resetProcessState();
    HXLogManager::resetSharedManagerForTesting();
}

DelegateTest::~DelegateTest() {
    // Let work the delegate put on the main queue run while its objects live.
    driver.runUntilIdle();
    // Reset only after the queue has drained, since work still waiting there could use the log
    // manager or the preferences.
    HXLogManager::resetSharedManagerForTesting();
    platform::Preferences::resetProcessState();
}

std::shared_ptr<PelwickAppDelegate> DelegateTest::makeDelegate() { return PelwickAppDelegate::create(fake->platform()); }

void DelegateTest::makeInternalBuild() {
    fake->internalBuild = true;
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(
                   platform::Value::dictionary({{"InternalContent", platform::Value::array({"corvane.Arvenel"})}})));
    // Drops a manager that may have been made before the build file existed.
    HXLogManager::resetSharedManagerForTesting();
}

bool DelegateTest::writeDebugValues(const platform::Value& dictionary) {
    // The effective user counts here, because it decides whether the chown to root below can
    // succeed.
    if (::geteuid() != 0) return false;
    const auto path = root.write("/var/db/.CorvaneSetupDebugInitialization", platform::plist::serialize(dictionary));
    EXPECT_EQ(::chown(path.c_str(), 0, 0), 0);
    // Set explicitly so that the file's mode does not depend on the process umask.
    EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
    return true;
}
