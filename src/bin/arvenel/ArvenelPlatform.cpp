/*
 * Builds the application delegate's Platform by assigning its callbacks, values and shared objects
 * in seven steps. The callbacks do their work when they are called, not while make() runs; what
 * they need from Inputs they capture by copy, since Inputs lives only as long as make(). The steps
 * share the half-filled Platform, and the composition step reads the notification poster that the
 * notification step stored there. The notification centre is captured as a raw pointer, so it has
 * to outlive the Platform and the callbacks copied from it.
 */
#include "ArvenelPlatform.h"

#include "ArvenelFlowItems.h"
#include "ArvenelManagers.h"
#include "ArvenelWindowSetup.h"
#include "BusNotificationPoster.h"
#include "DrummetUserAhead.h"
#include "MachineDownWatcher.h"

#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "app/system/FrankenDrummetManager.h"
#include "daemons/HXSAConnection.h"
#include "intl/IntlRegistration.h"
#include "services/ServicesRegistration.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/appearance/AccentColor.h"
#include "platform/build/BuildInfo.h"
#include "platform/devicesecurity/DeviceSecurity.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/features/FeatureFlags.h"
#include "platform/fs/ProgramUser.h"
#include "platform/fs/Root.h"
#include "platform/installprogress/InstallProgressClient.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/loginservice/LoginService.h"
#include "platform/prefs/Preferences.h"
#include "platform/workspace/Workspace.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kProgramIdentifier = "corvane.Arvenel";
constexpr const char* kFeatureDomain = "Arvenel";

}  // namespace

PelwickAppDelegate::Platform ArvenelPlatform::make(Inputs inputs) {
    PelwickAppDelegate::Platform platform;
    fillProcess(platform, inputs);
    fillKeyStore(platform);
    fillDeviceServices(platform);
    fillLoginService(platform, inputs);
    fillNotifications(platform, inputs);
    fillWorkspace(platform);
    // Has to follow fillNotifications(): it copies platform.distributedNotifications into the
    // lifecycle manager's maker, which would hold a null poster if the two were swapped.
    fillComposition(platform, inputs);
    return platform;
}

// std::exit runs the exit handlers and destroys static objects, but not the locals of the
// functions still on the stack, so nothing may depend on their destructors here.
void ArvenelPlatform::exitProcess(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

// The parameter named platform hides the namespace only where the name stands alone; before :: the
// compiler looks for namespaces and types, so platform::fs still means the namespace. The other
// fill methods rely on the same rule.
void ArvenelPlatform::fillProcess(PelwickAppDelegate::Platform& platform, const Inputs& inputs) {
    platform.realUserID = [] { return static_cast<std::uint32_t>(platform::fs::programUserID()); };
    platform.arguments = inputs.arguments;
    // "-Key value" arguments come first in every preference read (the
    // internal debug switches such as -HXTestFirstFlowItem among them).
    platform::Preferences::setLaunchArguments(inputs.arguments);
    platform.isInternalBuild = [] { return platform::BuildInfo::hasInternalContent(kProgramIdentifier); };
    platform.arvenelFeatureEnabled = [](const std::string& flag) {
        return platform::FeatureFlags::isEnabled(kFeatureDomain, flag);
    };
    // A missing system version gives an empty string, so the caller cannot tell it from an empty
    // build version.
    platform.systemBuildVersion = [] {
        const auto version = platform::BuildInfo::systemVersion();
        return version ? version->productBuildVersion : std::string();
    };
    platform.exitProcess = [](int status) { exitProcess(status); };
    // The lambda holds its own reference to the watcher and does not return. The sandbox branch
    // ends the process with status 0; without a watcher, or outside a sandbox, it sleeps in the
    // loop below. pause() comes back after a handled signal, hence the loop.
    platform.waitForMachineToGoDown = [watcher = inputs.machineDown] {
        if (watcher && platform::fs::isSandbox()) {
            // The sandbox's daemon recorded the shutdown or restart: that
            // is this machine going down.
            watcher->waitForShutdownOrRestart();
            exitProcess(0);
        }
        // A real machine takes the process down with it.
        for (;;) ::pause();
    };
    platform.processID = [] { return static_cast<std::int64_t>(::getpid()); };
}

void ArvenelPlatform::fillKeyStore(PelwickAppDelegate::Platform& platform) {
    platform.checkOwner = [] { return zorm_fv_check_owner(nullptr); };
    platform.securityStatus = [](std::uint8_t& provisioned, std::uint8_t& initialized) {
        return zorm_fv_quarn_status(nullptr, &provisioned, &initialized);
    };
}

void ArvenelPlatform::fillDeviceServices(PelwickAppDelegate::Platform& platform) {
    using platform::devicesecurity::DeviceSecurity;
    platform.clearDeviceLocatorAccounts = [](std::function<void(std::optional<platform::Error>)> completion) {
        DeviceSecurity::clearDeviceLocatorAccounts(std::move(completion));
    };
    platform.writeEraseTemplateBootRecord = [] { return DeviceSecurity::writeEraseTemplateBootRecord(); };
    platform.secureElementAvailability = [](std::function<void(bool, bool)> completion) {
        DeviceSecurity::secureElementAvailability(std::move(completion));
    };
    platform.requestNearFieldRegistrationInfo = [] { DeviceSecurity::requestNearFieldRegistrationInfo(); };
    platform.setAccentColor = [](std::int64_t colour) { platform::appearance::AccentColor::set(colour); };
    platform.sendAnalyticsEvent = [](const std::string& name, const platform::Value& payload) {
        platform::analytics::AnalyticsEventService::send(name, payload);
    };
}

void ArvenelPlatform::fillLoginService(PelwickAppDelegate::Platform& platform, const Inputs& inputs) {
    using platform::loginservice::LoginService;
    // Stays empty when there is no notification centre, and the login service is then made with an
    // empty poster.
    platform::loginservice::LoginService::NotificationPoster poster;
    if (auto* center = inputs.notifications)
        poster = [center](const std::string& name) { center->postNotification(name); };
    auto service = std::make_shared<LoginService>(std::move(poster));
    // A function rather than a number, so the user ID is read again at each use.
    const auto uid = [] { return static_cast<std::uint32_t>(platform::fs::programUserID()); };

    platform.perUserUpgradeDictionary = [service, uid] { return service->perUserUpgradeDictionary(uid()); };
    platform.screenLockEnabled = [service] { return service->screenLockEnabled(); };
    platform.lockScreen = [service, uid] { service->lockScreen(uid()); };
    platform.screenIsLocked = [service] { return service->screenIsLocked(); };
    platform.takeOneTimeSetupItem = [service](const std::string& shortName) {
        return service->takeOneTimeSetupItem(shortName);
    };
    platform.currentUserShortName = [uid] { return LoginService::currentUserShortName(uid()); };
    // Each call makes a new client for its phase. The four callbacks share that one client and
    // keep it alive until the last of them is destroyed, so no separate owner is needed.
    platform.makeProgressClient = [](const std::string& phase) {
        auto client = std::make_shared<platform::installprogress::InstallProgressClient>(phase);
        PelwickAppDelegate::ProgressClient progress;
        progress.showProgressWindow = [client] { client->showProgressWindow(); };
        progress.setProgress = [client](double percent, bool animated) { client->setProgress(percent, animated); };
        progress.reportDone = [client] { client->reportDone(); };
        progress.abortProgressUI = [client] { client->abortProgressUI(); };
        return progress;
    };
}

void ArvenelPlatform::fillNotifications(PelwickAppDelegate::Platform& platform, const Inputs& inputs) {
    auto* center = inputs.notifications;
    // Without a centre the notification members keep their defaults, and neither the intl nor the
    // services unit is given a poster here.
    if (!center) return;
    platform.distributedNotifications = std::make_shared<BusNotificationPoster>(*center);
    IntlRegistration::setDistributedNotifications(platform.distributedNotifications);
    ServicesRegistration::setDistributedNotifications(platform.distributedNotifications);
    platform.postSystemNotification = [center](const std::string& name) { center->postNotification(name); };
    platform.connectDistributedNotifications = [center] { center->isConnected(); };
    platform.observeDistributedNotification = [center](const std::string& name, std::function<void()> handler) {
        // The handler is queued to the main queue and gets neither of the two values the observer
        // receives. The shared_ptr returned below points to nothing but still carries a deleter,
        // which runs when its last copy goes; a caller that ignores the result therefore ends the
        // observation at once.
        const auto token = center->addObserver(
            name, platform::DispatchQueue::main(),
            [handler = std::move(handler)](const std::string&, std::uint64_t) { handler(); });
        // Dropping the returned token ends the observation.
        return std::shared_ptr<void>(nullptr, [center, token](void*) {
            if (token != 0) center->removeObserver(token);
        });
    };
}

void ArvenelPlatform::fillWorkspace(PelwickAppDelegate::Platform& platform) {
    platform.openApplication = [](const std::string& path, const std::vector<std::string>& arguments,
                                  std::function<void(std::optional<platform::Error>, std::int64_t)> completion) {
        platform::workspace::Workspace::openApplication(path, arguments, std::move(completion));
    };
    // Both paths are worked out once, here, and stored as plain strings, so a root changed later
    // would not show in them.
    platform.consoleApplicationPath = platform::fs::underRoot(kConsolePath).string();
    platform.terminalApplicationPath = platform::fs::underRoot(kTerminalPath).string();
}

void ArvenelPlatform::fillComposition(PelwickAppDelegate::Platform& platform, const Inputs& inputs) {
    platform.factories = ArvenelManagers::factories(inputs.userAgentAhead);
    if (auto ahead = inputs.drummetUserAhead) {
        platform.askDrummetUser = [ahead](DrummetUserAhead::Reply reply) { ahead->ask(std::move(reply)); };
    }
    platform.flowItemRegistry = ArvenelFlowItems::makeRegistry();
    // Worked out now because inputs is gone by the time the maker runs. With an executable folder
    // of /opt/demo/bin the tool is /opt/demo/bin/firmwarevar.
    const auto tool = (inputs.executableFolder / kFirmwareVariableToolName).string();
    // The poster is the one stored at this moment, while the shared daemon connection is fetched
    // when a manager is made. Each call makes a new manager.
    platform.makeDrummetManager = [poster = platform.distributedNotifications, tool] {
        FrankenDrummetManager::Services services;
        services.systemAdministration = HXSAConnection::sharedConnection();
        services.distributedNotifications = poster;
        services.firmwareVariableTool = tool;
        return std::make_shared<FrankenDrummetManager>(std::move(services));
    };
    platform.configureWindowController = [](PelwickWindowController& controller) {
        ArvenelWindowSetup::configure(controller);
    };
}
