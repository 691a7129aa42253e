/*
 * Switches location services and reads the stored diagnostics settings. A switch goes out as an
 * asynchronous request; its callback reads the setting back, and a match leads on to
 * locationSwitched(), which turns to the daemon and then the notification poster. The diagnostics
 * getters build their preferences reader at each call and cache nothing here. setSharedServices()
 * has to come before the first sharedManager() call, since the shared instance takes its services
 * once.
 */
#include "services/ServicesManager.h"

#include "app/panes/HXLogManager.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "platform/build/BuildInfo.h"
#include "platform/location/LocationSetting.h"
#include "platform/location/LocationSettingClient.h"
#include "platform/prefs/Preferences.h"

namespace {

constexpr const char* kSetLocation = "-[ServicesManager setCoreLocationEnabled:]";
constexpr const char* kSetLocationBlock = "-[ServicesManager setCoreLocationEnabled:]_block_invoke";

std::mutex sharedMutex;
ServicesManager::Services sharedServices;

platform::Preferences diagnostics() {
    return platform::Preferences(ServicesManager::kDiagnosticsDomain, platform::PrefUser::Any);
}

}  // namespace

ServicesManager::ServicesManager(Services services) : services_(std::move(services)) {}

void ServicesManager::setSharedServices(Services services) {
    std::lock_guard lock(sharedMutex);
    sharedServices = std::move(services);
}

std::shared_ptr<ServicesManager> ServicesManager::sharedManager() {
    // The initializer runs once even if several threads arrive together. Services set after that
    // are stored but do not reach the instance. The lock covers just the copy, so the default
    // client is made outside it.
    static const std::shared_ptr<ServicesManager> shared = [] {
        Services services;
        {
            std::lock_guard lock(sharedMutex);
            services = sharedServices;
        }
        if (!services.location) services.location = std::make_shared<platform::location::LocationSettingClient>();
        return std::make_shared<ServicesManager>(std::move(services));
    }();
    return shared;
}

bool ServicesManager::coreLocationEnabled() const { return services_.location && services_.location->enabled(); }

void ServicesManager::setCoreLocationEnabled(bool enabled) {
    const char* verb = enabled ? "enable" : "disable";
    if (!services_.location) {
        HXLOGF_AT(kSetLocation, "ServicesManager: Failed to {} Location Services", verb);
        return;
    }
    // The platform's answer is read back from the setting itself: a request
    // it refused, failed or never answered leaves the setting as it was.
    std::weak_ptr<ServicesManager> weak = weak_from_this();
    // The callback may run after this call has returned: the manager is held weakly, and `verb`
    // points at a string literal, which outlives the call.
    services_.location->setEnabled(enabled, [weak, enabled, verb](std::optional<bool>, std::optional<platform::Error>) {
        auto self = weak.lock();
        if (!self) return;
        // Both reply arguments are ignored. Asked for true while the setting still reads false,
        // this logs the failure and posts nothing.
        if (self->coreLocationEnabled() != enabled) {
            HXLOGF_AT(kSetLocationBlock, "ServicesManager: Failed to {} Location Services", verb);
            return;
        }
        self->locationSwitched(enabled);
    });
}

void ServicesManager::locationSwitched(bool enabled) {
    // Calling an empty std::function throws, so the function is tested before it is called, and
    // its result is tested again.
    auto daemon = services_.daemon ? services_.daemon() : nullptr;
    if (daemon) {
        daemon->setAutoTimeZoneEnabled([](bool success) {
            HXLOGF_AT(kSetLocationBlock, "{} auto timezone enabled", success ? "Set" : "Failed to set");
        });
    } else {
        HXLOG_AT(kSetLocationBlock, "Failed to set auto timezone enabled");
    }
    HXLOGF_AT(kSetLocationBlock, "ServicesManager: {} Location Services", enabled ? "Enabled" : "Disabled");
    // Posted without waiting for the daemon's reply above, so listeners may hear of the switch
    // before the time zone request is answered.
    if (auto poster = services_.notifications ? services_.notifications() : nullptr)
        poster->postStateNotification(kTimeZoneChangedNotification, enabled ? 1 : 0);
}

bool ServicesManager::corvaneDiagnosticsCurrentlyEnabled() const {
    // A missing key reads as false here; corvaneDiagnosticsCurrentlySet() tells the cases apart.
    // Stored false gives enabled=false, set=true; never stored gives false for both.
    return diagnostics().boolValue(kAutoSubmitKey).value_or(false);
}

bool ServicesManager::corvaneDiagnosticsCurrentlySet() const {
    return diagnostics().value(kAutoSubmitKey).has_value();
}

bool ServicesManager::thirdPartyDiagnosticsCurrentlyEnabled() const {
    return diagnostics().boolValue(kThirdPartyDataSubmitKey).value_or(false);
}

bool ServicesManager::thirdPartyDiagnosticsCurrentlySet() const {
    return diagnostics().value(kThirdPartyDataSubmitKey).has_value();
}

bool ServicesManager::diagnosticsLocked() const { return diagnostics().isForced(kAutoSubmitKey); }

bool ServicesManager::isSeedBuild() const { return platform::BuildInfo::isSeedBuild(); }
