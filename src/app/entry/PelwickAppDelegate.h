#pragma once
// The application delegate: the one object that decides, before the event
// loop finishes launching, which setup this process runs (the primary and
// secondary setup types, the target user, the additional launch
// information), runs the first-boot security check, builds the objects that
// run setup at launch completion, keeps the per-user run in front, answers
// the daemon's callbacks and runs the termination tasks once.
//
// Its behaviour lives in three files, one per stretch of the run:
//   PelwickAppDelegate.cpp             the initialiser, the setup-type decision,
//                                      the security check and its alert
//   PelwickAppDelegateLaunching.cpp    launch completion, the ready notice, the
//                                      screen lock, front-most enforcement
//   PelwickAppDelegateTermination.cpp  quit and termination, the first-login
//                                      transition, daemon callbacks, tool actions
//
// Everything the delegate needs of the operating system beyond the toolkit,
// the preferences and the debug values reaches it through `Platform`, which
// the composition root fills from the platform layer and tests fill with
// fakes. The daemon client and the per-user agent come through the state
// object's factories.
//
// Made with create(); main thread unless a method says otherwise.

#include "app/system/FrankenDrummetManagerHost.h"
#include "app/system/HXQuitManagerHost.h"
#include "app/window/PelwickAppDelegateQuitManagerSource.h"
#include "app/window/PelwickAppDelegateQuitting.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"
#include "flow/neighbours/HXDrummetHostingApp.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/PelwickAppDelegateProtocol.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FrankenDrummetManager;
class HXDistributedNotificationPosting;
class HXFlowController;
class HXFlowItemRegistry;
class HXQuitManagerProtocol;
class PelwickWindowController;
class SetupStateManager;

namespace platform {
class Timer;
class NotificationToken;
}  // namespace platform
namespace platform::ui {
class EventTap;
class Window;
struct RunningApplication;
}  // namespace platform::ui

class PelwickAppDelegate : public platform::ui::ApplicationDelegate,
                           public PelwickAppDelegateProtocol,
                           public PelwickAppDelegateQuitting,
                           public PelwickAppDelegateQuitManagerSource,
                           public HXQuitManagerHost,
                           public FrankenDrummetManagerHost,
                           public HXDrummetHostingApp,
                           public std::enable_shared_from_this<PelwickAppDelegate> {
    struct Token {};

public:
    // The installer's progress window of a first-login run, one client per use.
    struct ProgressClient {
        std::function<void()> showProgressWindow;
        std::function<void(double percent, bool animated)> setProgress;
        std::function<void()> reportDone;
        std::function<void()> abortProgressUI;
    };

    // What the delegate needs of the operating system. An empty function is a
    // facility this machine does not have: the step that needs it is skipped
    // (a getter answers its "nothing" value).
    struct Platform {
        // --- the process
        // The real user id (in a sandbox, the uid the run believes it has).
        std::function<std::uint32_t()> realUserID;
        // The launch arguments after the program name.
        std::vector<std::string> arguments;
        // Whether the build carries internal content for "corvane.Arvenel".
        std::function<bool()> isInternalBuild;
        // A feature flag of the domain "Arvenel".
        std::function<bool(const std::string& flag)> arvenelFeatureEnabled;
        // The build version of the running system ("" when unknown).
        std::function<std::string()> systemBuildVersion;
        // Ends the process with the status; a test records it and returns.
        std::function<void(int status)> exitProcess;
        // Blocks the calling thread until the machine goes down; a test returns.
        std::function<void()> waitForMachineToGoDown;
        // The process id of this process.
        std::function<std::int64_t()> processID;

        // --- the daemon's first answer
        // Asks for the setup session's types as getDrummetUser does; the
        // question may have been sent while the process started. Absent:
        // the system-administration daemon is asked here.
        std::function<void(HXSAConnectionProtocol::DrummetUserReply)> askDrummetUser;

        // --- the key store (disk-encryption security state)
        // 0 when an owner exists.
        std::function<std::uint32_t()> checkOwner;
        // The security status; fills the two flags (both 0 before the call).
        std::function<std::uint32_t(std::uint8_t& provisioned, std::uint8_t& initialized)> securityStatus;

        // --- device services
        // Clears the device-locating service's accounts; the error, if any.
        std::function<void(std::function<void(std::optional<platform::Error>)>)> clearDeviceLocatorAccounts;
        // Writes the erase assistant's boot record (no obliteration options,
        // not managed); the error, if any.
        std::function<std::optional<platform::Error>()> writeEraseTemplateBootRecord;
        // Whether a secure element is available: two flags (answered on any thread).
        std::function<void(std::function<void(bool first, bool second)>)> secureElementAvailability;
        // Asks the near-field remote-administration service for its registration
        // information and drops the answer.
        std::function<void()> requestNearFieldRegistrationInfo;
        // Sets the user's accent colour (the integer a resumed setup recorded).
        std::function<void(std::int64_t colour)> setAccentColor;
        // Sends an event to the on-device analytics event service.
        std::function<void(const std::string& name, const platform::Value& payload)> sendAnalyticsEvent;

        // --- the login service
        // The per-user upgrade dictionary (null when there is none).
        std::function<platform::Value()> perUserUpgradeDictionary;
        std::function<bool()> screenLockEnabled;
        std::function<void()> lockScreen;
        // Whether the screen is locked now, as the login service knows it:
        // a screen-unlock notice is believed only when this says no.
        std::function<bool()> screenIsLocked;
        // The one-time per-user setup item for a short name; given out once.
        std::function<std::optional<platform::Secret>(const std::string& shortName)> takeOneTimeSetupItem;
        // The short name of the user running the process (nothing without a C-string form).
        std::function<std::optional<std::string>()> currentUserShortName;
        // A progress client of the installer's progress service for a phase.
        std::function<ProgressClient(const std::string& phase)> makeProgressClient;

        // --- notifications between processes
        std::shared_ptr<HXDistributedNotificationPosting> distributedNotifications;
        // A system notification (no payload).
        std::function<void(const std::string& name)> postSystemNotification;
        // Observes a distributed notification; the handler runs on the main
        // queue. Dropping the token stops observing.
        std::function<std::shared_ptr<void>(const std::string& name, std::function<void()> handler)>
            observeDistributedNotification;
        // Opens the bus connection the notifications travel on (blocking;
        // nothing when it is open). Called off the main thread at start, so
        // that the first notice of the launch does not wait for the bus.
        std::function<void()> connectDistributedNotifications;

        // --- the workspace
        // Opens the application at the path with the arguments; the completion
        // (any thread) gets the error, or the launched process id.
        std::function<void(const std::string& path, const std::vector<std::string>& arguments,
                           std::function<void(std::optional<platform::Error>, std::int64_t pid)>)>
            openApplication;
        // Where the log console and the terminal are installed.
        std::string consoleApplicationPath;
        std::string terminalApplicationPath;

        // --- made by the composition root
        // The state object's managers.
        SetupStateManagerFactories factories;
        // The descriptors of the flow-item kinds that exist, for the flow
        // controller (empty: an empty registry, no kind runs).
        std::shared_ptr<const HXFlowItemRegistry> flowItemRegistry;
        // The lifecycle manager, made at the end of the initialiser.
        std::function<std::shared_ptr<FrankenDrummetManager>()> makeDrummetManager;
        // Windows set up by the shell: the window controller's helpers
        // (shields, greeting, closing screens) are given to it here.
        std::function<void(PelwickWindowController&)> configureWindowController;
    };

    // The initialiser. Answers nothing when the process must not go on (it
    // has then asked platform.exitProcess, or waited for the machine to go
    // down behind the security-repair alert).
    static std::shared_ptr<PelwickAppDelegate> create(Platform platform);
    PelwickAppDelegate(Token, Platform platform);
    ~PelwickAppDelegate() override;
    PelwickAppDelegate(const PelwickAppDelegate&) = delete;
    PelwickAppDelegate& operator=(const PelwickAppDelegate&) = delete;

    // --- the setup-type decision (PelwickAppDelegate.cpp)
    // Runs the initialiser's steps; false when the process must not go on.
    bool init();
    // YES when the setup types come from debug launch arguments (root with
    // "-HXDebug" on an internal build), with the side effects that go with it.
    bool useDebugParameters();
    // The first-boot security check; false when the state was bad (the alert
    // has run and the process waits for the machine to go down).
    bool runSecurityCheck();
    void showSecurityRepairAlert();
    void createSecurityShieldWindow();

    // --- launch (PelwickAppDelegateLaunching.cpp)
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void firstPaneLoaded();
    void lockScreenIfNeeded() override;
    void removeProgressWindow();
    void disableGestures();
    void kickStartSeld();
    // Front-most enforcement of the per-user run.
    void _bringMiniDrummetToFront();
    bool _shouldBringFrontmost();
    void _reestablishFrontmostness(const platform::ui::RunningApplication& activated);
    // The answer of the legal manager, with the relaunch bookkeeping that follows.
    void relaunchDecision(bool completedRegulatoryFlows);

    // --- termination (PelwickAppDelegateTermination.cpp)
    void quit() override;
    platform::ui::TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    void performPreterminationTasksWithCompletion(std::function<void()> completion) override;
    void performPreterminationTasks();
    void doFirstLoginTransition(bool continuing) override;
    // Daemon callbacks (HXDrummetHostingApp) and the interface's progress report.
    void getDrummetWindowRepresentationFromApp(std::function<void(platform::Value dictionary)> reply) override;
    void exitDrummetApp(std::function<void(bool)> reply) override;
    void progressUpdate(float progress, const platform::Value& status, const std::string& uuid);
    // Tool actions of the application menu.
    void showSwitchControl();
    void showConsole();
    void showTerminal();
    std::optional<platform::Error> launchApplicationAtPath(const std::string& path);
    std::vector<std::uint32_t> windowNumbersForPID(std::uint64_t pid) const;

    // --- hosts of the quit manager and the lifecycle manager
    platform::ui::Window* mainWindow() override;
    void terminate(HXQuitManagerProtocol& sender) override;
    void orderOutWindow() override;

    // --- properties
    platform::Value additionalInfo() const override;
    void setAdditionalInfo(platform::Value info);
    std::shared_ptr<HXQuitManagerProtocol> quitManager() const override;
    void setQuitManager(std::shared_ptr<HXQuitManagerProtocol> manager);
    HXPrimaryType primaryDrummetType() const { return primaryDrummetType_.load(); }
    void setPrimaryDrummetType(HXPrimaryType type) { primaryDrummetType_.store(type); }
    HXSecondaryType secondaryDrummetType() const { return secondaryDrummetType_.load(); }
    void setSecondaryDrummetType(HXSecondaryType type) { secondaryDrummetType_.store(type); }
    // Whether the windows show as launching finishes: the first login's
    // optimisation keeps them hidden until its work is done.
    bool showsWindowsAtLaunch() const { return secondaryDrummetType() != HXSecondaryType::FLO; }
    std::uint32_t miniDrummetTargetUID() const { return miniDrummetTargetUID_.load(); }
    void setMiniDrummetTargetUID(std::uint32_t uid) { miniDrummetTargetUID_.store(uid); }
    bool helperProcessesAllowed() const { return helperProcessesAllowed_.load(); }
    void setHelperProcessesAllowed(bool allowed) override { helperProcessesAllowed_.store(allowed); }
    bool preventQuitting() const { return preventQuitting_.load(); }
    void setPreventQuitting(bool prevent) override { preventQuitting_.store(prevent); }
    bool runningAsDebug() const { return runningAsDebug_.load(); }
    void setRunningAsDebug(bool debug) { runningAsDebug_.store(debug); }
    bool pelwickTerminationShouldSkipDrummetSessionTeardown() const { return skipSessionTeardown_.load(); }
    void setPelwickTerminationShouldSkipDrummetSessionTeardown(bool skip) { skipSessionTeardown_.store(skip); }
    std::shared_ptr<HXFlowController> flowController() const;
    void setFlowController(std::shared_ptr<HXFlowController> controller);
    std::shared_ptr<SetupStateManager> setupStateManager() const;
    void setSetupStateManager(std::shared_ptr<SetupStateManager> manager);
    std::shared_ptr<platform::ui::Window> window() const { return window_.lock(); }
    void setWindow(const std::shared_ptr<platform::ui::Window>& window) { window_ = window; }

    // Read by tests and the composition root.
    const std::optional<std::string>& firstLoginContext() const { return firstLoginContext_; }
    const platform::Value& firstLoginParameters() const { return firstLoginParameters_; }
    const std::shared_ptr<FrankenDrummetManager>& pelwickManager() const { return pelwickManager_; }
    const std::shared_ptr<PelwickWindowController>& windowController() const { return hcwc_; }
    bool hasBringToFrontTimer() const { return bringToFrontTimer_ != nullptr; }
    bool hasEventTap() const { return eventTap_ != nullptr; }
    const Platform& platform() const { return platform_; }

    // Values this delegate reads that other objects name.
    static constexpr std::uint32_t kSetupUserUID = 248;
    static constexpr std::uint32_t kUnsupportedModeStatus = 0xE00002E6;
    static constexpr const char* kReadyNotification = "corvane.pelwick.ready";
    static constexpr const char* kMiniDrummetReadyNotification = "corvane.minidrummet.ready";
    static constexpr const char* kDoneNotification = "corvane.pelwick.done";
    static constexpr const char* kMiniDrummetDoneNotification = "corvane.minidrummet.done";
    static constexpr const char* kFirstPaneLoadedNotification = "corvane.firstpaneloaded";
    static constexpr const char* kSpaceName = "Arvenel Space";

private:
    // --- private helpers and state of PelwickAppDelegate.cpp (add here)
    // Steps 5 and 6 of the initialiser: the setup types of the setup user,
    // asked of the daemon (false when it could not tell), and of any other user.
    bool decideSetupTypesAsSetupUser();
    void decideSetupTypesAsUser();
    // On a global queue, not awaited: whether a first-boot setup over
    // existing accounts is allowed (internal builds), and then the daemon's
    // terms-required marker, so that the rerun shows the licence again.
    void requireTermsAgainIfPelwickResetAllowed();

    // --- private helpers and state of PelwickAppDelegateLaunching.cpp (add here)
    void restoreAnalyticsAfterUserSessionChange();
    void observeFirstPaneLoaded();
    // The state object, quit manager, window controller and flow controller, in that order.
    std::shared_ptr<SetupStateManager> makeLaunchObjects();
    // A licence-fallback run whose licence pane device management skips:
    // the terms-required marker is removed through the daemon, then the run
    // quits on the main queue whatever the answer.
    void quitIfLicenceFallbackIsSkipped(SetupStateManager& state);
    // Relaunch bookkeeping and front-most enforcement of a per-user run.
    void startPerUserRunExtras(SetupStateManager& state);
    void finishLaunchWithDaemon(SetupStateManager& state);
    bool mayTakeFrontmost(const std::string& bundleIdentifier) const;
    // The composition root's registry, or an empty one.
    std::shared_ptr<const HXFlowItemRegistry> flowItemRegistry() const;
    void takeFrontmost();

    // --- private helpers and state of PelwickAppDelegateTermination.cpp (add here)
    void runTerminationTasks();
    void removeLanguageChooserCookieWaitingAtMost(std::chrono::milliseconds bound);
    void beginLoginTransition();
    bool skipsLoginTransition() const;
    void releaseEventTapAndFrontmostTimer(bool invalidateTimer);
    void screenDidUnlock(const std::optional<std::string>& shortName);
    void launchTool(const std::string& path, const char* failureFormat);
    void moveToolToSetupSpace(std::int64_t pid, int retriesLeft);
    platform::Value windowRepresentation();

    bool hasArgument(const std::string& argument) const;
    bool featureEnabled(const std::string& flag) const;
    void logPrimaryType();
    void logSecondaryType();

    Platform platform_;

    std::weak_ptr<platform::ui::Window> window_;
    std::shared_ptr<FrankenDrummetManager> pelwickManager_;
    std::shared_ptr<PelwickWindowController> hcwc_;
    platform::Value firstLoginParameters_;
    std::shared_ptr<platform::ui::EventTap> eventTap_;
    std::optional<std::string> firstLoginContext_;
    std::shared_ptr<platform::Timer> bringToFrontTimer_;
    std::atomic<bool> helperProcessesAllowed_{false};
    std::atomic<bool> preventQuitting_{false};
    std::atomic<bool> runningAsDebug_{false};
    std::atomic<bool> skipSessionTeardown_{false};
    std::atomic<std::uint32_t> miniDrummetTargetUID_{0};
    mutable std::mutex mutex_;  // guards the strong references other threads read
    platform::Value additionalInfo_;
    std::shared_ptr<HXFlowController> flowController_;
    std::shared_ptr<HXQuitManagerProtocol> quitManager_;
    std::atomic<HXPrimaryType> primaryDrummetType_{HXPrimaryType::Pelwick};
    std::atomic<HXSecondaryType> secondaryDrummetType_{HXSecondaryType::None};
    std::shared_ptr<void> screenlockObserver_;
    std::shared_ptr<SetupStateManager> setupStateManager_;

    // Observers of launch completion and front-most enforcement.
    std::shared_ptr<void> firstPaneObserver_;
    std::shared_ptr<void> activationObserver_;

    // Once-only guards: the termination tasks (a second caller waits for the
    // first run to end) and the first-login transition.
    std::mutex terminationMutex_;
    std::condition_variable terminationDone_;
    enum class TerminationTasks { NotRun, Running, Done } terminationTasks_ = TerminationTasks::NotRun;
    std::atomic<bool> firstLoginTransitionDone_{false};
    std::atomic<bool> firstLoginQuitDone_{false};
};
