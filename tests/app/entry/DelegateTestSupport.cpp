#include "app/entry/DelegateTestSupport.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

// --- CallRecorder

void CallRecorder::add(std::string line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    changed_.notify_all();
}

std::vector<std::string> CallRecorder::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool CallRecorder::contains(const std::string& line) const { return count(line) > 0; }

std::size_t CallRecorder::count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

bool CallRecorder::waitFor(const std::string& line, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
}

// --- FakeDelegateDaemon

std::weak_ptr<HXDrummetHostingApp> FakeDelegateDaemon::hostingApp() const {
    std::lock_guard lock(mutex_);
    return hostingApp_;
}

std::weak_ptr<ProximitySetupConnectionHandler> FakeDelegateDaemon::proximityHandler() const {
    std::lock_guard lock(mutex_);
    return proximityHandler_;
}

void FakeDelegateDaemon::releaseReplies() {
    std::deque<std::function<void()>> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(held_);
    }
    for (auto& reply : held) reply();
}

void FakeDelegateDaemon::succeed(std::string line, SuccessReply reply) {
    const bool success = answer;
    {
        std::lock_guard lock(mutex_);
        if (holdReplies) {
            held_.push_back([reply = std::move(reply), success] { reply(success); });
            // Recorded only once held, so a test that sees the call and
            // releases the replies never misses this one.
            calls.add(std::move(line));
            return;
        }
    }
    calls.add(std::move(line));
    reply(success);
}

void FakeDelegateDaemon::getDrummetUser(
    std::function<void(bool, std::uint64_t, std::uint64_t, platform::Value, std::uint32_t)> reply) {
    calls.add("getDrummetUser");
    const DrummetUser u = drummetUser;
    if (!replyFromAnotherThread) return reply(u.success, u.primaryType, u.secondaryType, u.additionalInfo, u.targetUID);
    // The caller blocks on its semaphore until this thread answers.
    std::thread([reply = std::move(reply), u] {
        reply(u.success, u.primaryType, u.secondaryType, u.additionalInfo, u.targetUID);
    }).detach();
}

void FakeDelegateDaemon::getResumeDrummetCookieAccentColor(std::function<void(bool, std::optional<std::int64_t>)> reply) {
    calls.add("getResumeDrummetCookieAccentColor");
    reply(accentColor.has_value(), accentColor);
}

void FakeDelegateDaemon::removeResumeDrummetCookie(SuccessReply reply) {
    succeed("removeResumeDrummetCookie", std::move(reply));
}

void FakeDelegateDaemon::writeMiniDrummetCookieForUser(std::uint32_t uid, SuccessReply reply) {
    succeed("writeMiniDrummetCookieForUser " + std::to_string(uid), std::move(reply));
}

void FakeDelegateDaemon::removeLanguageChooserCookie(SuccessReply reply) {
    succeed("removeLanguageChooserCookie", std::move(reply));
}

void FakeDelegateDaemon::retrieveAnalyticsDataWithCompletionBlock(std::function<void(platform::Value)> reply) {
    calls.add("retrieveAnalyticsDataWithCompletionBlock");
    reply(analyticsArray);
}

void FakeDelegateDaemon::terminateDrummetSessionTransitioningToUID(std::uint32_t uid, SuccessReply reply) {
    succeed("terminateDrummetSessionTransitioningToUID " + std::to_string(uid), std::move(reply));
}

void FakeDelegateDaemon::setHostingApp(std::weak_ptr<HXDrummetHostingApp> app) {
    calls.add("setHostingApp");
    std::lock_guard lock(mutex_);
    hostingApp_ = std::move(app);
}

void FakeDelegateDaemon::setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler> handler) {
    calls.add("setProximityHandler");
    std::lock_guard lock(mutex_);
    proximityHandler_ = std::move(handler);
}

void FakeDelegateDaemon::setDidRunFLOCookie(SuccessReply reply) { succeed("setDidRunFLOCookie", std::move(reply)); }
void FakeDelegateDaemon::setPelwickDoneCookie(SuccessReply reply) { succeed("setPelwickDoneCookie", std::move(reply)); }

void FakeDelegateDaemon::setResumeDrummetCookieForReason(const std::string& reason, const std::string&, std::uint64_t,
                                                         SuccessReply reply) {
    succeed("setResumeDrummetCookieForReason " + reason, std::move(reply));
}

void FakeDelegateDaemon::removeHardwareWarrantyCookie(SuccessReply reply) {
    succeed("removeHardwareWarrantyCookie", std::move(reply));
}
void FakeDelegateDaemon::setNeedsPostMigrationWareportCookie(SuccessReply reply) {
    succeed("setNeedsPostMigrationWareportCookie", std::move(reply));
}
void FakeDelegateDaemon::removeNeedsPostMigrationWareportCookie(SuccessReply reply) {
    succeed("removeNeedsPostMigrationWareportCookie", std::move(reply));
}
void FakeDelegateDaemon::setDiagnosticsCookie(SuccessReply reply) { succeed("setDiagnosticsCookie", std::move(reply)); }

void FakeDelegateDaemon::getDrummetPassword(std::function<void(std::optional<platform::Secret>)> reply) {
    calls.add("getDrummetPassword");
    reply(std::nullopt);
}

void FakeDelegateDaemon::seekraIsEnabled(std::function<void(bool, std::optional<std::string>)> reply) {
    calls.add("seekraIsEnabled");
    reply(false, std::nullopt);
}

void FakeDelegateDaemon::setOSVersionCirrantCreatedForUser(const std::string& shortName, SuccessReply reply) {
    succeed("setOSVersionCirrantCreatedForUser " + shortName, std::move(reply));
}

void FakeDelegateDaemon::shutdown(SuccessReply reply) { succeed("shutdown", std::move(reply)); }
void FakeDelegateDaemon::restart(SuccessReply reply) { succeed("restart", std::move(reply)); }
void FakeDelegateDaemon::prePelwickTasks(SuccessReply reply) { succeed("prePelwickTasks", std::move(reply)); }
void FakeDelegateDaemon::postPelwickTasks(SuccessReply reply) { succeed("postPelwickTasks", std::move(reply)); }
void FakeDelegateDaemon::setupCirrantPasswordResetWithCompletion(SuccessReply reply) {
    succeed("setupCirrantPasswordResetWithCompletion", std::move(reply));
}
void FakeDelegateDaemon::preserveAnalyticsData(const platform::Value&, SuccessReply reply) {
    succeed("preserveAnalyticsData", std::move(reply));
}
void FakeDelegateDaemon::setSendDiagnosticsToCorvane(bool, bool, SuccessReply reply) {
    succeed("setSendDiagnosticsToCorvane", std::move(reply));
}
void FakeDelegateDaemon::setPasswordPolicy(std::int64_t policy, SuccessReply reply) {
    succeed("setPasswordPolicy " + std::to_string(policy), std::move(reply));
}

void FakeDelegateDaemon::readInitialSwitchedServerState(std::function<void(std::optional<platform::Value>)> reply) {
    calls.add("readInitialSwitchedServerState");
    reply(std::nullopt);
}

void FakeDelegateDaemon::setTOSRequiredCookie(SuccessReply reply) { succeed("setTOSRequiredCookie", std::move(reply)); }

void FakeDelegateDaemon::removeTOSRequiredCookie(SuccessReply reply) {
    succeed("removeTOSRequiredCookie", std::move(reply));
}

void FakeDelegateDaemon::switchServerOfType(const std::string& service, const std::string& environment,
                                            SuccessReply reply) {
    succeed("switchServerOfType " + service + " " + environment, std::move(reply));
}

// --- FakeDelegateAnalytics

namespace {

std::string flag(bool value) { return value ? "1" : "0"; }

}  // namespace

void FakeDelegateAnalytics::hitFeatureEligibilityCase(std::string_view feature, std::string_view result) {
    calls.add(fmt::format("hitFeatureEligibilityCase {} {}", feature, result));
}
void FakeDelegateAnalytics::setDrummetLaunchInformation(std::uint64_t p, std::uint64_t s, std::uint64_t r) {
    calls.add(fmt::format("setDrummetLaunchInformation {} {} {}", p, s, r));
}
void FakeDelegateAnalytics::startTimerForKey(std::string_view key, std::optional<std::string_view> domain) {
    calls.add(domain ? fmt::format("startTimerForKey {} {}", key, *domain) : fmt::format("startTimerForKey {}", key));
}
void FakeDelegateAnalytics::endTimerForKey(std::string_view key, std::optional<std::string_view> domain, bool sendNow) {
    calls.add(fmt::format("endTimerForKey {} {} {}", key, domain.value_or(""), flag(sendNow)));
}
void FakeDelegateAnalytics::noteVRKivoNeedsSecurityRepair(bool v) {
    calls.add("noteVRKivoNeedsSecurityRepair " + flag(v));
}
void FakeDelegateAnalytics::noteDeferredMandatoryUpdateMode(std::int64_t mode) {
    calls.add(fmt::format("noteDeferredMandatoryUpdateMode {}", mode));
}
void FakeDelegateAnalytics::applyAnalyticsDataFromArray(const platform::Value& array) {
    calls.add("applyAnalyticsDataFromArray " + array.description());
}
void FakeDelegateAnalytics::sendMessages() { calls.add("sendMessages"); }
void FakeDelegateAnalytics::incrementPaneCount() { calls.add("incrementPaneCount"); }
void FakeDelegateAnalytics::decrementPaneCount() { calls.add("decrementPaneCount"); }
void FakeDelegateAnalytics::noteFDEIsAlreadyEnabled() { calls.add("noteFDEIsAlreadyEnabled"); }
void FakeDelegateAnalytics::noteFDEWasAutoEnabled(bool v) { calls.add("noteFDEWasAutoEnabled " + flag(v)); }
platform::Value FakeDelegateAnalytics::analyticsData() const { return platform::Value::array({"kept"}); }
void FakeDelegateAnalytics::noteUserPerformedDrummetUpdate(std::uint64_t t) {
    calls.add(fmt::format("noteUserPerformedDrummetUpdate {}", t));
}
void FakeDelegateAnalytics::noteKivoRequiresDeferredMandatoryUpdate(bool v) {
    calls.add("noteKivoRequiresDeferredMandatoryUpdate " + flag(v));
}
void FakeDelegateAnalytics::noteFDEWasEnabled(bool v) { calls.add("noteFDEWasEnabled " + flag(v)); }
void FakeDelegateAnalytics::noteCirrantIsSignedIn(bool v) { calls.add("noteCirrantIsSignedIn " + flag(v)); }
void FakeDelegateAnalytics::noteFDEWasOffered(bool v) { calls.add("noteFDEWasOffered " + flag(v)); }
void FakeDelegateAnalytics::noteFDEWasEnabledInExpress(bool v) { calls.add("noteFDEWasEnabledInExpress " + flag(v)); }
void FakeDelegateAnalytics::noteBootVolumeIsInternal(bool v) { calls.add("noteBootVolumeIsInternal " + flag(v)); }
void FakeDelegateAnalytics::noteFDERecoveryKeyMethod(std::int64_t m) {
    calls.add(fmt::format("noteFDERecoveryKeyMethod {}", m));
}
void FakeDelegateAnalytics::noteHardwareKind(std::int64_t k) { calls.add(fmt::format("noteHardwareKind {}", k)); }
void FakeDelegateAnalytics::noteDiskSpaceRemainingForSetupUser() { calls.add("noteDiskSpaceRemainingForSetupUser"); }

// --- RecordingDistributedNotifications

void RecordingDistributedNotifications::postNotification(const std::string& name) { posted.add(name); }

// --- FakeDelegatePlatform

std::shared_ptr<FakeDelegatePlatform> FakeDelegatePlatform::make() {
    return std::shared_ptr<FakeDelegatePlatform>(new FakeDelegatePlatform());
}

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
    return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(), [&](const auto& weak) {
        auto o = weak.lock();
        return o && o->name == name;
    }));
}

PelwickAppDelegate::Platform FakeDelegatePlatform::platform() {
    auto self = shared_from_this();
    PelwickAppDelegate::Platform p;

    p.realUserID = [self] { return self->uid; };
    p.arguments = arguments;
    p.isInternalBuild = [self] { return self->internalBuild; };
    p.arvenelFeatureEnabled = [self](const std::string& f) { return self->featureFlags.count(f) > 0; };
    p.systemBuildVersion = [self] { return self->buildVersion; };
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
        auto item = it->second;
        self->oneTimeSetupItems.erase(it);
        return item;
    };
    p.currentUserShortName = [self] { return self->shortName; };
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
        self->observers_.push_back(observer);
        return observer;
    };

    p.openApplication = [self](const std::string& path, const std::vector<std::string>&,
                               std::function<void(std::optional<platform::Error>, std::int64_t)> done) {
        self->calls.add("openApplication " + path);
        done(self->openApplicationError, self->openApplicationError ? 0 : self->openedPID);
    };
    p.consoleApplicationPath = consolePath;
    p.terminalApplicationPath = terminalPath;

    if (daemon) p.factories.systemAdministration = [d = daemon] { return d; };
    if (analytics) p.factories.analyticsManager = [a = analytics] { return a; };
    p.factories.userAgent = [a = userAgent](std::uint32_t) { return a; };
    if (withDrummetManager) {
        p.makeDrummetManager = [self] {
            self->calls.add("makeDrummetManager");
            FrankenDrummetManager::Services services;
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
    HXLogManager::resetSharedManagerForTesting();
    platform::Preferences::resetProcessState();
}

std::shared_ptr<PelwickAppDelegate> DelegateTest::makeDelegate() { return PelwickAppDelegate::create(fake->platform()); }

void DelegateTest::makeInternalBuild() {
    fake->internalBuild = true;
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(
                   platform::Value::dictionary({{"InternalContent", platform::Value::array({"corvane.Arvenel"})}})));
    HXLogManager::resetSharedManagerForTesting();
}

bool DelegateTest::writeDebugValues(const platform::Value& dictionary) {
    if (::geteuid() != 0) return false;
    const auto path = root.write("/var/db/.CorvaneSetupDebugInitialization", platform::plist::serialize(dictionary));
    EXPECT_EQ(::chown(path.c_str(), 0, 0), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
    return true;
}
