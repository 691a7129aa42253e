/*
 * Decides at launch which kind of setup this process runs, and stops the launch when that cannot
 * be settled or the key store is in a bad state. The primary and secondary types come from debug
 * arguments, from the daemon when the process runs as the setup user, or from the command line for
 * other users. A Pelwick run must then pass the security check, whose alert leads to an erase or a
 * shutdown. The logging steps that follow also start timers and may change the secondary type, so
 * they belong to the start sequence. Work outside the process goes through the platform's
 * callables, which are tested before use.
 */
#include "app/entry/PelwickAppDelegate.h"

#include "app/panes/HXKeysOnlyDescription.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "app/system/FrankenDrummetManager.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "app/window/HXShieldWindow.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXActivationIsSupported.h"
#include "flow/engine/HXFlowController.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/QVCookieHandling.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Sync.h"
#include "platform/dispatch/Timer.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/Button.h"

#include <algorithm>

// Construction and start-up are separate steps because init() can refuse to go on. A null result
// means that the setup types could not be found out or that the security check ended the run, so
// the caller never holds a half-started delegate.
std::shared_ptr<PelwickAppDelegate> PelwickAppDelegate::create(Platform platform) {
    auto delegate = std::make_shared<PelwickAppDelegate>(Token{}, std::move(platform));
    if (!delegate->init()) return nullptr;
    return delegate;
}

PelwickAppDelegate::PelwickAppDelegate(Token, Platform platform) : platform_(std::move(platform)) {}

PelwickAppDelegate::~PelwickAppDelegate() = default;

namespace {

constexpr const char* kClass = "PelwickAppDelegate";
// The application's own preference domain: its registered defaults and the
// debug preference of the target user live there.
constexpr const char* kApplicationDomain = "corvane.Arvenel";

// The daemon's additional information holds the first-login parameters as a nested dictionary
// under this key. The next three keys are looked up inside that dictionary, or in the per-user
// upgrade dictionary that takes its place in a user run.
constexpr const char* kFirstLoginContextKey = "kFirstLoginContext";
constexpr const char* kUpgradeTypeKey = "UpgradeType";
constexpr const char* kStashMechanismKey = "StashMechanism";
constexpr const char* kShouldLaunchFirstLoginDrummetKey = "ShouldLaunchFirstLoginDrummet";
constexpr const char* kFloMechanismEvent = "corvane.arvenel.Kivora.flo.mechanism";
constexpr const char* kTestValuesContext = "kShouldUseTestValues";
// The two feature flags gate the arguments of the same purpose: with the flag off, the argument is
// ignored and the secondary type stays as it was.
constexpr const char* kForceMDMEnrollFlag = "force_mdm_enroll";
constexpr const char* kMDMMigrationFlag = "mdm_migration";

// The dark grey behind the security-repair alert, and the level of its window.
constexpr double kSecurityShieldGrey = 21.0 / 255.0;
constexpr int kSecurityShieldLevel = 7;

// Gives the log prefix, for example "-[PelwickAppDelegate init]". Lines logged from a callback add
// "_block_invoke" to it.
std::string method(const char* selector) { return fmt::format("-[{} {}]", kClass, selector); }

// Null when no factory is set or the factory gives none, so callers test the result before they
// use it.
std::shared_ptr<HXSAConnectionProtocol> daemonOf(const PelwickAppDelegate::Platform& platform) {
    return platform.factories.systemAdministration ? platform.factories.systemAdministration() : nullptr;
}

std::shared_ptr<HXAnalyticsManagerProtocol> analyticsOf(const PelwickAppDelegate::Platform& platform) {
    return platform.factories.analyticsManager ? platform.factories.analyticsManager() : nullptr;
}

// The text entry `key` of a dictionary value, when there is one.
std::optional<std::string> stringEntry(const platform::Value& dictionary, std::string_view key) {
    // A missing key and an entry that is not text both give an empty result. The text is copied,
    // so it stays valid after the dictionary is changed or moved.
    const platform::Value* entry = dictionary.find(key);
    if (!entry || !entry->stringValue()) return std::nullopt;
    return *entry->stringValue();
}


const char* successText(bool success) { return success ? "SUCCESS" : "FAILURE"; }

}  // namespace

// The order matters: the types are settled first, because the security check depends on the
// primary type and the log steps read both types and the first-login parameters. Returning false
// makes create() drop the delegate.
bool PelwickAppDelegate::init() {
    const std::string name = method("init");
    // Opened meanwhile, off the main thread: the launch's first notice comes
    // after the daemon's answer, and would otherwise wait for the bus first.
    if (platform_.connectDistributedNotifications)
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(platform_.connectDistributedNotifications);
    setHelperProcessesAllowed(false);
    // Turns the platform's text look-up off in this application.
    platform::Preferences::registerDefaults(kApplicationDomain, {{"TextLookupDisabled", platform::Value(true)}});

    // Debug parameters replace both other sources: when they apply, neither the user ID nor the
    // daemon is asked for the types.
    if (!useDebugParameters()) {
        const std::uint32_t uid = platform_.realUserID ? platform_.realUserID() : 0;
        if (uid == kSetupUserUID) {
            // The setup user has no fallback: without an answer from the daemon there is no type
            // to run as, so the process exits with -1. The return below still stops the launch
            // when no exit callable is set.
            if (!decideSetupTypesAsSetupUser()) {
                HXLOG_AT(name.c_str(), "Error gathering drummet type, exiting...");
                if (platform_.exitProcess) platform_.exitProcess(-1);
                return false;
            }
        } else {
            decideSetupTypesAsUser();
        }
    }

    // Mini and migration runs skip the check. A debug run that keeps the Pelwick default goes
    // through it like a normal one.
    if (primaryDrummetType() == HXPrimaryType::Pelwick && !runSecurityCheck()) return false;

    logPrimaryType();
    // May turn the FLO type back into None, so code that depends on the secondary type has to come
    // after this call.
    logSecondaryType();

    const platform::Value info = additionalInfo();
    // The launch information may carry personal data: its keys only.
    if (!info.isNull()) HXLOGF_AT(name.c_str(), "Additional info: {}", HXKeysOnlyDescription(info));

    requireTermsAgainIfPelwickResetAllowed();

    // Made only after the checks above, so a refused launch never creates the manager.
    if (platform_.makeDrummetManager) pelwickManager_ = platform_.makeDrummetManager();
    eventTap_.reset();
    return true;
}

void PelwickAppDelegate::requireTermsAgainIfPelwickResetAllowed() {
    // Neither the question nor the daemon's answer holds up the start.
    auto daemon = daemonOf(platform_);
    const std::string blockName = method("init") + "_block_invoke";
    // The block holds its own reference to the daemon and a copy of the log name, not the
    // delegate, so it can run after the delegate is gone.
    platform::DispatchQueue::global(platform::QoS::Default)->async([daemon, blockName] {
        // Only internal builds allow a first-boot setup over existing
        // accounts; such a rerun asks for the licence again.
        if (!QVCookieHandling({}).allowPelwickWithExistingAccounts() || !daemon) return;
        daemon->setTOSRequiredCookie([blockName](bool success) {
            HXLOGF_AT(blockName.c_str(), "Set TOS required cookie with success: {}", success ? 1 : 0);
        });
    });
}

// Blocks the calling thread until the reply comes or the wait runs out. A missing daemon, a
// timeout and an unsuccessful answer all return false, and nothing is stored before the answer is
// known to be good, so a failure leaves the types untouched.
bool PelwickAppDelegate::decideSetupTypesAsSetupUser() {
    auto daemon = daemonOf(platform_);
    if (!daemon) return false;

    // The reply comes on the connection's queue; the client replies within
    // the operation's bound (NO when the daemon is silent), and this wait
    // gives up by itself a little later.
    auto answer = std::make_shared<HXDrummetUser>();
    // The answer and the wait are shared with the callback, because a reply may still arrive after
    // this method has given up and returned; locals held by reference would be gone by then.
    auto replied = platform::BoundedWait::make(kHXReplyWait);
    auto onAnswer = HXDrummetUserReplyTo([answer, replied](HXDrummetUser given) {
        // The answer is written only when the claim succeeds. The signal follows the write, so the
        // waiting thread reads a complete answer.
        if (replied->claim()) *answer = std::move(given);
        replied->signal();
    });
    // The platform's own callable takes precedence over the daemon's operation, but the test at
    // the top still requires a daemon in both cases.
    if (platform_.askDrummetUser) platform_.askDrummetUser(std::move(onAnswer));
    else daemon->getDrummetUser(std::move(onAnswer));
    if (!replied->wait()) {
        HXLOG_AT(method("decideSetupTypesAsSetupUser").c_str(), "Timed out waiting for the drummet type");
        return false;
    }
    if (!answer->success) return false;

    setPrimaryDrummetType(static_cast<HXPrimaryType>(answer->primaryType));
    setSecondaryDrummetType(static_cast<HXSecondaryType>(answer->secondaryType));
    setMiniDrummetTargetUID(answer->targetUID);
    // The pointer leads into the answer's additional information, so the parameters must be copied
    // out before that value is moved away below. They also remain nested in the stored
    // information.
    if (const platform::Value* parameters = answer->additionalInfo.find(kFirstLoginContextKey)) {
        firstLoginParameters_ = *parameters;
        firstLoginContext_ = stringEntry(firstLoginParameters_, kUpgradeTypeKey);
    }
    setAdditionalInfo(std::move(answer->additionalInfo));
    return true;
}

// Needs no daemon and cannot fail: the user running the process is the target, and without a
// matching argument the secondary type is left as it was.
void PelwickAppDelegate::decideSetupTypesAsUser() {
    setPrimaryDrummetType(HXPrimaryType::MiniDrummet);
    setMiniDrummetTargetUID(platform_.realUserID ? platform_.realUserID() : 0);
    if (hasArgument("Upgrade") || hasArgument("Update")) {
        setSecondaryDrummetType(HXSecondaryType::FLO);
        // The parameters are kept whole, since logSecondaryType() later reads the stash mechanism
        // and the launch switch from them.
        firstLoginParameters_ = platform_.perUserUpgradeDictionary ? platform_.perUserUpgradeDictionary() : platform::Value();
        firstLoginContext_ = stringEntry(firstLoginParameters_, kUpgradeTypeKey);
    }
    // Later matches override earlier ones; the upgrade's parameters stay.
    if (featureEnabled(kForceMDMEnrollFlag) && hasArgument("-ForceMDMEnroll"))
        setSecondaryDrummetType(HXSecondaryType::ForceMDMEnrollment);
    // Tested last, so it wins over the enrollment when both flags and both arguments are present,
    // whatever their order on the command line.
    if (featureEnabled(kMDMMigrationFlag) && hasArgument("-MDMMigration"))
        setSecondaryDrummetType(HXSecondaryType::MDMMigration);
}

// All three conditions must hold: real user root, the -HXDebug argument and an internal build. A
// missing callable counts as a no. On false nothing has been changed, and init() goes on to the
// normal sources.
bool PelwickAppDelegate::useDebugParameters() {
    const bool isRoot = platform_.realUserID && platform_.realUserID() == 0;
    const bool internal = platform_.isInternalBuild && platform_.isInternalBuild();
    if (!isRoot || !hasArgument("-HXDebug") || !internal) return false;

    setRunningAsDebug(true);
    setPrimaryDrummetType(HXPrimaryType::Pelwick);
    setSecondaryDrummetType(HXSecondaryType::None);
    // Arguments apply in the order given and the last one to set a type wins. "Upgrade
    // -MigrationDrummetYes" gives MigrationDrummet with FLO; the reverse order gives MiniDrummet
    // with FLO.
    for (const std::string& argument : platform_.arguments) {
        if (argument == "Upgrade" || argument == "Update") {
            setPrimaryDrummetType(HXPrimaryType::MiniDrummet);
            setSecondaryDrummetType(HXSecondaryType::FLO);
        } else if (argument == "-MiniDrummetYes") {
            setPrimaryDrummetType(HXPrimaryType::MiniDrummet);
        } else if (argument == "-MigrationDrummetYes") {
            setPrimaryDrummetType(HXPrimaryType::MigrationDrummet);
        } else if (argument == "-UserlandInitiatedMigration") {
            // Sets the secondary type alone; the primary type stays Pelwick unless another
            // argument changes it.
            setSecondaryDrummetType(HXSecondaryType::UserlandMigration);
        } else if (argument == "-ResumeDrummetYes") {
            setSecondaryDrummetType(HXSecondaryType::ResumeDrummet);
        } else if (argument == "-PostUserCreation") {
            setSecondaryDrummetType(HXSecondaryType::ResumePostUserSessionChange);
        } else if (argument == "-QuilUITest") {
            // Changes only the first-login context, not a type.
            firstLoginContext_ = kTestValuesContext;
        } else if (argument == "-LicenseFallback") {
            setSecondaryDrummetType(HXSecondaryType::LicenseFallback);
        } else if (argument == "-ForceMDMEnroll") {
            if (featureEnabled(kForceMDMEnrollFlag)) setSecondaryDrummetType(HXSecondaryType::ForceMDMEnrollment);
        } else if (argument == "-MDMMigration") {
            if (featureEnabled(kMDMMigrationFlag)) setSecondaryDrummetType(HXSecondaryType::MDMMigration);
        }
    }

    // With no stored preference the target is user 0.
    const auto targetUID = platform::Preferences(kApplicationDomain).integerValue("HXDebugTargetUID");
    setMiniDrummetTargetUID(static_cast<std::uint32_t>(targetUID.value_or(0)));

    platform::Value info = platform::Value::dictionary();
    // Only a dictionary is taken over; any other debug value leaves the empty dictionary in place,
    // so a debug run's information is never null.
    if (auto debugInfo = HXDebugInitializationDictValueForKey("AdditionalInfo"); debugInfo && debugInfo->isDictionary())
        info = std::move(*debugInfo);
    setAdditionalInfo(std::move(info));
    return true;
}

// Returns true when the launch may go on, which includes the cases without a verdict. Its log
// lines carry init's name.
bool PelwickAppDelegate::runSecurityCheck() {
    const std::string name = method("init");
    // Without the key store nothing can be read, so there is no verdict.
    if (!platform_.securityStatus) return true;

    // A result of 0 means that an owner exists; without the callable it counts as no owner. The
    // value goes into the log line only and has no part in the verdict.
    const bool ownerExists = platform_.checkOwner && platform_.checkOwner() == 0;
    const auto forced = HXDebugInitializationDictValueForKey("ForceSecurityRepairAlert");
    const bool forceAlert = forced && forced->truthValue();

    // Both start at 0, so a status call that leaves them alone reads as not provisioned.
    std::uint8_t provisioned = 0;
    std::uint8_t initialized = 0;
    const std::uint32_t status = platform_.securityStatus(provisioned, initialized);
    HXLOGF_AT(name.c_str(), "result of zorm_fv_quarn_status: 0x{:08x}", status);
    // A mode the key store does not support is neither a good nor a bad state.
    if (status == kUnsupportedModeStatus) return true;

    HXLOGF_AT(name.c_str(), "QUARN check - provisioned: {}  initialized: {}  {}", static_cast<short>(provisioned),
              static_cast<short>(initialized), ownerExists ? "owner exists" : "no owner");
    // A store that was provisioned but never initialized is bad even with status 0: provisioned 1
    // and initialized 0 fails, while 0 and 0 or 1 and 1 passes. The debug value can force the bad
    // path on a healthy machine.
    const bool bad = status != 0 || (provisioned != 0 && initialized == 0) || forceAlert;
    auto analytics = analyticsOf(platform_);
    if (!bad) {
        if (analytics) analytics->noteVRKivoNeedsSecurityRepair(false);
        HXLOG_AT(name.c_str(), "QUARN check - OK");
        return true;
    }

    HXLOG_AT(name.c_str(), "QUARN check - bad security state!");
    if (analytics) analytics->noteVRKivoNeedsSecurityRepair(true);
    // Posted off the main thread: the main thread is about to block in the alert.
    if (auto notifications = platform_.distributedNotifications) {
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([notifications] {
            notifications->postNotification(kReadyNotification);
        });
    }
    showSecurityRepairAlert();
    // The restart or shutdown has only been requested at this point, so the wait keeps the launch
    // from going on meanwhile. If it returns, false still ends the launch.
    if (platform_.waitForMachineToGoDown) platform_.waitForMachineToGoDown();
    return false;
}

// Blocks in a modal alert and then asks the daemon for one of two endings: erase and restart, or
// shutdown. There is no choice that continues setup.
void PelwickAppDelegate::showSecurityRepairAlert() {
    const std::string name = method("showSecurityRepairAlert");
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->setAlertStyle(platform::ui::AlertStyle::Critical);
    alert->setMessageText(PelwickStrings::localizedOrEmpty("NO_OWNERS_ALERT_TITLE"));
    alert->setInformativeText(PelwickStrings::localizedOrEmpty("NO_OWNERS_ALERT_DESCRIPTION"));
    // Erasing must be a deliberate choice: Return does not press it.
    platform::ui::Button& recover = alert->addButton(PelwickStrings::localizedOrEmpty("NO_OWNERS_BUTTON_RECOVER"));
    recover.keyEquivalent.set("");
    recover.hasDestructiveAction.set(true);
    // The order of the buttons matters: the response below is compared with the first button, so
    // adding this one first would make the shutdown button erase.
    alert->addButton(PelwickStrings::localizedOrEmpty("NO_OWNERS_BUTTON_SHUTDOWN"));

    // Has to be up before runModal(), which does not return until the person has chosen.
    createSecurityShieldWindow();
    const long response = alert->runModal();

    auto daemon = daemonOf(platform_);
    const std::string blockName = name + "_block_invoke";
    // Only the recover button leads to the erase; any other response falls through to the
    // shutdown.
    if (response == platform::ui::ModalResponse::AlertFirstButton) {
        HXLOG_AT(name.c_str(), "starting erase for no owner");
        // The record must be written before the restart is requested. A failure is logged and the
        // restart goes ahead all the same.
        if (platform_.writeEraseTemplateBootRecord) {
            if (auto error = platform_.writeEraseTemplateBootRecord())
                HXLOGF_AT(name.c_str(), "Failed to write the erase boot record: {}", HXSafeErrorString(error));
        }
        auto logRestart = [blockName](bool success) {
            HXLOGF_AT(blockName.c_str(), "Restart: {}", successText(success));
        };
        // Without a daemon nothing restarts; the same callback is run by hand so that the log
        // shows a FAILURE.
        if (daemon) daemon->restart(logRestart);
        else logRestart(false);
        return;
    }

    HXLOG_AT(name.c_str(), "shutting down for no owner");
    auto logShutdown = [blockName](bool success) {
        HXLOGF_AT(blockName.c_str(), "Shutdown: {}", successText(success));
    };
    if (daemon) daemon->shutdown(logShutdown);
    else logShutdown(false);
}

// Covers the screen whose frame starts at (0, 0), the one that anchors the global coordinates.
// Other screens stay uncovered, and if none matches the frame keeps its default value.
void PelwickAppDelegate::createSecurityShieldWindow() {
    auto& app = platform::ui::Application::shared();
    platform::ui::Rect frame;
    for (const auto& screen : app.screens()) {
        if (screen->frame().origin == platform::ui::Point{0, 0}) {
            frame = screen->frame();
            break;
        }
    }
    app.menuBarHidden.set(true);

    // The application keeps the window while it is on screen; this delegate
    // holds no reference to it.
    auto window = std::make_shared<HXShieldWindow>(frame, platform::ui::Borderless);
    window->acceptsMouseMovedEvents.set(true);
    window->level.set(kSecurityShieldLevel);
    window->backgroundColor.set(platform::ui::Color::grey(kSecurityShieldGrey));
    if (auto content = window->sharedContentView()) {
        // The content view gets the screen's size as fixed constraints, matching the window's
        // frame.
        platform::ui::LayoutConstraint::activate({content->widthAnchor().equalTo(frame.size.width),
                                                  content->heightAnchor().equalTo(frame.size.height)});
    }
    window->makeKeyAndOrderFront();
}

// Does more than log: a Pelwick or mini run starts its analytics timer here, while a migration run
// starts none.
void PelwickAppDelegate::logPrimaryType() {
    const std::string name = method("init");
    auto analytics = analyticsOf(platform_);
    switch (primaryDrummetType()) {
        case HXPrimaryType::Pelwick:
            HXLOG_AT(name.c_str(), "Running as Pelwick");
            // Runs only where activation is not supported. The callback holds just the log name,
            // so a late answer does not need the delegate.
            if (!HXActivationIsSupported() && platform_.clearDeviceLocatorAccounts) {
                const std::string blockName = name + "_block_invoke";
                platform_.clearDeviceLocatorAccounts([blockName](std::optional<platform::Error> error) {
                    HXLOGF_AT(blockName.c_str(), "Cleared SEEKRA: {}", error ? HXSafeErrorString(error) : "success");
                });
            }
            if (analytics) analytics->startTimerForKey("pelwick");
            break;
        case HXPrimaryType::MiniDrummet:
            HXLOG_AT(name.c_str(), "Running as MiniDrummet");
            if (analytics) analytics->startTimerForKey("minidrummet");
            break;
        case HXPrimaryType::MigrationDrummet:
            HXLOG_AT(name.c_str(), "Running as MigrationDrummet");
            break;
    }
}

// Must run after the types and the first-login parameters are set, since it reads both and acts on
// them.
void PelwickAppDelegate::logSecondaryType() {
    const std::string name = method("init");
    const auto log = [&name](const char* text) { HXLOG_AT(name.c_str(), text); };
    switch (secondaryDrummetType()) {
        case HXSecondaryType::None:
            log("Secondary Type: None");
            break;
        case HXSecondaryType::FLO: {
            // The mechanism is sent as it was found, whatever its kind of value; without the entry
            // no event goes out.
            if (const platform::Value* mechanism = firstLoginParameters_.find(kStashMechanismKey);
                mechanism && platform_.sendAnalyticsEvent) {
                platform_.sendAnalyticsEvent(kFloMechanismEvent, platform::Value::dictionary({{"stash_mechanism", *mechanism}}));
            }
            const platform::Value* shouldLaunch = firstLoginParameters_.find(kShouldLaunchFirstLoginDrummetKey);
            // Only an entry that is present and false cancels the first-login run. A missing entry
            // counts as yes, so the type stays FLO.
            if (shouldLaunch && !shouldLaunch->truthValue()) {
                // Stored before the screen is locked, so whatever reads the type from here on sees
                // a run without a first login.
                setSecondaryDrummetType(HXSecondaryType::None);
                log("Secondary Type: None (post-authreboot)");
                lockScreenIfNeeded();
            } else {
                HXLOGF_AT(name.c_str(), "Secondary Type: first login '{}' drummet",
                          firstLoginContext_.value_or("(null)"));
            }
            break;
        }
        case HXSecondaryType::ResumeDrummet:
            log("Secondary Type: Resume Drummet");
            if (auto daemon = daemonOf(platform_)) {
                // Copied into the callback so that the reply does not reach through the delegate,
                // which may be gone when it comes.
                auto setAccentColor = platform_.setAccentColor;
                daemon->getResumeDrummetCookieAccentColor(
                    [setAccentColor](bool, std::optional<std::int64_t> colour) {
                        // The presence of a colour decides; the success flag is ignored, and
                        // without a colour the accent stays as it is.
                        if (colour && setAccentColor) setAccentColor(*colour);
                    });
            }
            break;
        case HXSecondaryType::UserlandMigration:
            log("Secondary Type: Userland initiated migration");
            break;
        case HXSecondaryType::ResumeAfterUpdate:
            log("Secondary Type: resume drummet after update");
            break;
        case HXSecondaryType::ResumeAfterMandatoryUpdate:
            log("Secondary Type: resume drummet after mandatory update");
            break;
        case HXSecondaryType::ForceMDMEnrollment:
            log("Secondary Type: force MDM enrollment");
            break;
        case HXSecondaryType::DeferredMandatoryUpdate:
            log("Secondary Type: deferred mandatory update");
            break;
        case HXSecondaryType::LicenseFallback:
            break;
        case HXSecondaryType::ResumePostUserSessionChange:
            log("Secondary Type: resume post user session change");
            break;
        case HXSecondaryType::MDMMigration:
            log("Secondary Type: MDM migration");
            break;
    }
}

// Matches the whole argument, case included: "Upgrade" is found, "-Upgrade" or "upgrade" is not.
bool PelwickAppDelegate::hasArgument(const std::string& argument) const {
    return std::find(platform_.arguments.begin(), platform_.arguments.end(), argument) != platform_.arguments.end();
}

// Without the callable every feature counts as off.
bool PelwickAppDelegate::featureEnabled(const std::string& flag) const {
    return platform_.arvenelFeatureEnabled && platform_.arvenelFeatureEnabled(flag);
}

// Returns a copy made under the lock, so the caller can read it freely while another thread stores
// a new value. Changes to the copy do not reach the delegate.
platform::Value PelwickAppDelegate::additionalInfo() const {
    std::lock_guard lock(mutex_);
    return additionalInfo_;
}

void PelwickAppDelegate::setAdditionalInfo(platform::Value info) {
    std::lock_guard lock(mutex_);
    additionalInfo_ = std::move(info);
}

// The lock covers only the copying of the pointer. The returned reference keeps the manager alive
// even if it is replaced straight afterwards, but calls on the manager itself are not covered by
// this lock.
std::shared_ptr<HXQuitManagerProtocol> PelwickAppDelegate::quitManager() const {
    std::lock_guard lock(mutex_);
    return quitManager_;
}

// If the delegate held the last reference to the former manager, that manager is destroyed here
// while the lock is still held.
void PelwickAppDelegate::setQuitManager(std::shared_ptr<HXQuitManagerProtocol> manager) {
    std::lock_guard lock(mutex_);
    quitManager_ = std::move(manager);
}

// Null until a controller has been set, so callers have to test the result.
std::shared_ptr<HXFlowController> PelwickAppDelegate::flowController() const {
    std::lock_guard lock(mutex_);
    return flowController_;
}

void PelwickAppDelegate::setFlowController(std::shared_ptr<HXFlowController> controller) {
    std::lock_guard lock(mutex_);
    flowController_ = std::move(controller);
}

std::shared_ptr<SetupStateManager> PelwickAppDelegate::setupStateManager() const {
    std::lock_guard lock(mutex_);
    return setupStateManager_;
}

// Shares one mutex with the accessors above, but each call locks by itself: two calls in a row are
// not one atomic step, and another thread may store a value between them.
void PelwickAppDelegate::setSetupStateManager(std::shared_ptr<SetupStateManager> manager) {
    std::lock_guard lock(mutex_);
    setupStateManager_ = std::move(manager);
}
