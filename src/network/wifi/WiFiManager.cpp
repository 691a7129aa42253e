/*
 * Keeps the list of visible networks and the name of the current one up to date, and passes joins
 * on to WiFiJoins. Service questions, polling and joins by name share one serial queue, while list
 * changes are published on the main thread. A refresh on the queue therefore waits for the main
 * thread, so the main thread must not wait for the queue. mutex_ guards the list and the other
 * remembered values and is released before service calls and before the change signal.
 */
#include "network/wifi/WiFiManager.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/engine/HXFlowDebugSwitches.h"
#include "network/NetworkingManagerInterface.h"
#include "network/wifi/WiFiNetworkList.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/Timer.h"
#include "platform/wifi/WiFiService.h"

#include <fmt/format.h>

#include <chrono>

namespace network {

using platform::Value;

namespace {
constexpr auto kRefreshInterval = std::chrono::seconds(10);
}

// Setup that needs weak references happens here because an object has no shared owner yet inside
// its constructor. The callbacks hold only weak references, so neither the service's monitor nor
// the timer keeps the model alive.
std::shared_ptr<WiFiManager> WiFiManager::make(std::shared_ptr<NetworkingManagerInterface> networkManager,
                                               std::shared_ptr<platform::wifi::WiFiService> service,
                                               std::shared_ptr<platform::wifi::WiFiJoinInterface> joinInterface,
                                               WiFiJoins::Options options) {
    auto manager = std::make_shared<WiFiManager>(std::move(networkManager), std::move(service),
                                                 std::move(joinInterface), options);
    std::weak_ptr<WiFiManager> weak = manager;
    if (auto error = manager->service_->monitorSSIDChanges([weak](const std::string&) {
            auto self = weak.lock();
            if (!self) return;
            // The notification only moves the work to the queue, where the service is asked
            // afresh; the name it delivers is not used. The model is locked again there because it
            // may be gone by the time the block runs.
            self->queue_->async([weak] {
                if (auto again = weak.lock()) again->updateCurrentWirelessSSID();
            });
        }))
        HXLog(fmt::format("Unable to monitor for Wi-Fi SSID changes: {}", HXSafeErrorString(&*error)));
    // Every question to the service waits for it, so none is asked on the caller's (main) thread.
    manager->queue_->async([weak] {
        if (auto self = weak.lock()) self->updateCurrentWirelessSSID();
    });
    // Queued behind the update above, so the current network has been looked up before the first
    // refresh starts.
    manager->startPollingForNetworks();
    return manager;
}

WiFiManager::WiFiManager(std::shared_ptr<NetworkingManagerInterface> networkManager,
                         std::shared_ptr<platform::wifi::WiFiService> service,
                         std::shared_ptr<platform::wifi::WiFiJoinInterface> joinInterface, WiFiJoins::Options options)
    : networkManager_(std::move(networkManager)),
      service_(std::move(service)),
      joinInterface_(std::move(joinInterface)),
      queue_(platform::DispatchQueue::makeSerial("wifi-networks")) {
    // The joins live no longer than the model, so they may reach it directly.
    WiFiJoins::Neighbours neighbours;
    neighbours.defaultInterface = [this] { return defaultInterface(); };
    neighbours.networkList = [this] { return networkList(); };
    neighbours.setWasConnectedToWiFi = [this](bool connected) { networkManager_->setWasConnectedToWiFi(connected); };
    neighbours.waitForNetworkReachabilityWithTimeout = [this](std::uint64_t seconds) {
        return networkManager_->waitForNetworkReachabilityWithTimeout(seconds);
    };
    neighbours.internetRequiredTitle = [] {
        return PelwickStrings::localized("DEFERRED_MANDATORY_UPDATE_INTERNET_REQUIRED_TITLE");
    };
    // Built last because it takes the service, the dialog interface and the queue from members
    // that must already be set. Sharing queue_ is what makes a join by name and a list refresh
    // exclude each other.
    joins_ = std::make_unique<WiFiJoins>(*service_, joinInterface_.get(), queue_, std::move(neighbours), options);
}

WiFiManager::WiFiManager(std::shared_ptr<NetworkingManagerInterface> networkManager, platform::Array networkList,
                         std::shared_ptr<platform::wifi::WiFiService> service,
                         std::shared_ptr<platform::wifi::WiFiJoinInterface> joinInterface, WiFiJoins::Options options)
    : WiFiManager(std::move(networkManager), std::move(service), std::move(joinInterface), options) {
    // No lock is needed, as no other thread can know the object yet. Polling is not started here;
    // that is done in make.
    networkList_ = std::move(networkList);
}

WiFiManager::~WiFiManager() {
    if (timer_) timer_->invalidate();
}

// MARK: The enterprise data.

std::optional<platform::Data> WiFiManager::enterpriseNetworkSSID() const { return joins_->enterpriseNetworkSSID(); }
std::optional<platform::Data> WiFiManager::enterpriseNetworkUsername() const {
    return joins_->enterpriseNetworkUsername();
}
std::optional<platform::Secret> WiFiManager::enterpriseNetworkPassword() const {
    return joins_->enterpriseNetworkPassword();
}
std::optional<std::string> WiFiManager::enterpriseNetworkSSIDString() const {
    return joins_->enterpriseNetworkSSIDString();
}
Value WiFiManager::EAPTrustExceptionDictionary() const { return joins_->EAPTrustExceptionDictionary(); }

// MARK: The list.

Value WiFiManager::networkList() const {
    std::lock_guard lock(mutex_);
    return Value(networkList_);
}

std::vector<std::string> WiFiManager::countryCodes() const {
    std::lock_guard lock(mutex_);
    return countryCodes_;
}

// Picks the last interface the service names: from "en0" and "en1" it returns "en1". An override
// wins only on a build with internal content, and then even when the service names no interface.
std::optional<std::string> WiFiManager::defaultInterface() {
    // Asked before the lock is taken, so readers of the list do not wait for the service.
    auto names = service_->interfaceNames();
    std::optional<std::string> override;
    {
        std::lock_guard lock(mutex_);
        // Whether the machine has Wi-Fi hardware is the service's answer, whatever the override.
        hasInterface_ = !names.empty();
        override = overrideDefaultInterface_;
    }
    if (override && platform::BuildInfo::hasInternalContent(HXFlowDebugSwitches::kProgramIdentifier)) return override;
    if (names.empty()) return std::nullopt;
    return names.back();
}

std::optional<std::string> WiFiManager::overrideDefaultInterface() const {
    std::lock_guard lock(mutex_);
    return overrideDefaultInterface_;
}

void WiFiManager::setOverrideDefaultInterface(std::optional<std::string> interfaceName) {
    std::lock_guard lock(mutex_);
    overrideDefaultInterface_ = std::move(interfaceName);
}

bool WiFiManager::wavletAvailable() {
    {
        std::lock_guard lock(mutex_);
        // Uses the answer remembered by the latest defaultInterface call, so the service is waited
        // for only when it has not been asked before.
        if (hasInterface_) return *hasInterface_;
    }
    return defaultInterface().has_value();
}

void WiFiManager::startPollingForNetworks() {
    HXLog("Starting WiFi polling");
    std::weak_ptr<WiFiManager> weak = weak_from_this();
    // The timer is made, kept and cancelled only on the model's queue, so a
    // start and a stop from different threads never race over it.
    queue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The power is switched on at each start, even when polling already runs. A failure is
        // only logged, and polling goes ahead.
        if (auto name = self->defaultInterface())
            if (auto error = self->service_->setPower(*name, true))
                HXLog(fmt::format("Unable to turn on Wi-Fi interface {}: {}", *name, HXSafeErrorString(&*error)));
        // A second start keeps the running timer, so its period is not restarted and no second
        // timer is made.
        if (self->timer_ && self->timer_->isValid()) return;
        // The period counts from the start; the first refresh runs at once.
        self->timer_ = platform::Timer::schedule(
            kRefreshInterval, true,
            [weak](platform::Timer& timer) {
                auto model = weak.lock();
                // With the model gone, the timer stops itself at its next firing.
                if (!model) return timer.invalidate();
                model->refreshNetworkList();
            },
            self->queue_);
        // The timer first fires after a full period, so refreshes come at about 0, 10 and 20
        // seconds.
        self->refreshNetworkList();
    });
}

void WiFiManager::stopPollingForNetworks() {
    HXLog("Stopping WiFi polling");
    std::weak_ptr<WiFiManager> weak = weak_from_this();
    // Takes effect in queue order: a refresh or join already running finishes first. Stopping when
    // nothing was started does nothing.
    queue_->async([weak] {
        auto self = weak.lock();
        if (!self || !self->timer_) return;
        self->timer_->invalidate();
        self->timer_.reset();
    });
}

bool WiFiManager::isPolling() {
    bool polling = false;
    // Waits for the blocks queued earlier, so a start or stop requested just before is already
    // reflected. Call it neither from queue_, which would wait for itself, nor from the main
    // thread, which a refresh on the queue may be waiting for.
    queue_->sync([&] { polling = timer_ && timer_->isValid(); });
    return polling;
}

void WiFiManager::setListOnMain(platform::Array list) {
    std::weak_ptr<WiFiManager> weak = weak_from_this();
    // Being synchronous, this allows the captures by reference, and on return the list is replaced
    // and the listeners have been told.
    platform::DispatchQueue::main()->sync([&] {
        {
            std::lock_guard lock(mutex_);
            networkList_ = std::move(list);
        }
        // Emitted after the lock is released, because a listener that calls networkList would
        // otherwise block on the same mutex.
        networkListChanged.emit();
    });
}

// Publishes twice: first the old list with the scanning placeholder, so the search is visible at
// once, then the list merged with the scan. Runs on queue_, as it blocks on both the main thread
// and the service.
void WiFiManager::refreshNetworkList() {
    platform::Array current;
    {
        std::lock_guard lock(mutex_);
        current = networkList_;
    }
    setListOnMain(withScanningPlaceholder(current, PelwickStrings::localized("LOOKING_FOR_NETWORKS")));
    const auto name = defaultInterface();
    if (!name) return;
    auto scan = service_->scan(*name);
    // A failed scan is logged and the refresh continues with whatever networks came back.
    if (scan.error) HXLog(fmt::format("Scan failed on interface {}: {}", *name, HXSafeErrorString(&*scan.error)));
    {
        std::lock_guard lock(mutex_);
        // Read again because the placeholder step has replaced the list since the first copy.
        current = networkList_;
    }
    auto refreshed = refreshedList(current, platform::wifi::mergeScanResults(scan.networks));
    {
        std::lock_guard lock(mutex_);
        // The votes are added to those of earlier refreshes instead of replacing them.
        appendCountryCodeVotes(countryCodes_, refreshed.countryCodes);
    }
    setListOnMain(std::move(refreshed.list));
}

// MARK: The network the machine is on.

void WiFiManager::updateCurrentWirelessSSID() {
    std::optional<platform::wifi::WiFiNetwork> network;
    if (auto name = defaultInterface()) network = service_->currentNetwork(*name);
    std::lock_guard lock(mutex_);
    currentName_ = network ? std::optional(network->ssidString) : std::nullopt;
    currentBSS_ = network ? std::optional(network->bssid) : std::nullopt;
}

std::optional<std::string> WiFiManager::currentWirelessNetworkName() const {
    std::lock_guard lock(mutex_);
    return currentName_;
}

std::optional<std::string> WiFiManager::currentWirelessBSSName() const {
    std::lock_guard lock(mutex_);
    return currentBSS_;
}

// MARK: Joins.

bool WiFiManager::didJoinNetworkUsingProximityData() const { return joins_->didJoinNetworkUsingProximityData(); }

void WiFiManager::setUserSelectedNetwork(Value entry) {
    std::lock_guard lock(mutex_);
    userSelectedNetwork_ = std::move(entry);
}

bool WiFiManager::joinNetworkUsingZQWifiUI() {
    // Passing no network leaves the choice to the dialog; the joined network is worked out
    // afterwards.
    return joins_->joinNetworkUsingZQWifiUIForNetwork(std::nullopt);
}

bool WiFiManager::joinNetworkUsingProximityNetworks(const platform::Array& networks,
                                                    const std::vector<std::optional<platform::Secret>>& passwords) {
    return joins_->joinNetworkUsingProximityNetworks(Value(networks), passwords);
}

PelwickErrorAlertDictionary WiFiManager::genericErrorMessage() const {
    PelwickErrorAlertDictionary dictionary;
    dictionary.title = PelwickStrings::localized("WIFI_MANAGER_GENERIC_ERROR_TITLE");
    dictionary.body = PelwickStrings::localized("WIFI_MANAGER_GENERIC_ERROR_BODY");
    return dictionary;
}

// Runs in a strict order: join, refresh the current name, mark the machine as connected, let the
// networking manager apply, and only then save. Each failure before the save ends the call with
// false.
bool WiFiManager::applySettings(PelwickErrorAlertDictionary* alert) {
    std::optional<platform::wifi::WiFiNetwork> network;
    {
        std::lock_guard lock(mutex_);
        // An entry that carries no network, or no selection at all, leaves this empty, and the
        // dialog then offers the choice.
        if (const Value* object = userSelectedNetwork_.find(kKeyWirelessZQNetwork))
            network = platform::wifi::WiFiNetwork::fromValue(*object);
    }
    const bool joined = joins_->joinNetworkUsingZQWifiUIForNetwork(network);
    if (!joined) {
        // The caller may pass no alert. When a connection is required, the text comes from the
        // networking manager; otherwise the generic one is used.
        if (alert)
            *alert = networkManager_->isNetworkConnectionRequired() ? networkManager_->reachabilityErrorDictionary()
                                                                   : genericErrorMessage();
        return false;
    }
    updateCurrentWirelessSSID();
    networkManager_->setWasConnectedToWiFi(true);
    // The networking manager gets the same alert to fill. If it refuses, the join stands but its
    // configuration is not saved for a later restore.
    if (!networkManager_->applySettings(alert)) return false;
    // The save finishes on the joins' own queue, after this call returns: it
    // keeps the model (and so the joins and the service it uses) alive until then.
    joins_->saveNetworkWithCompletion([keepAlive = weak_from_this().lock()](std::optional<platform::Error> error) {
        // A failed save is only logged. It comes too late to change the result, since this call
        // has normally returned true by then.
        if (error) HXLogFault(fmt::format("Error saving network information: {}", HXSafeErrorString(&*error)));
    });
    return true;
}

}  // namespace network
