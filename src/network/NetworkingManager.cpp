/*
 * Applies the person's network choice and decides whether setup may go on without internet. For a
 * LAN choice the wired settings are first written into the configuration store and committed;
 * after that the reachability watcher is asked until it says yes or time runs out. Each decision,
 * good or bad, ends in the same follow-up, which tells a neighbour the outcome and, when online,
 * handles the time server and the update check. The choice and the wired settings share one mutex
 * and are handed out as copies, while the flags are atomics. Service pointers used here lead into
 * the store's own tree, so they must not be kept across a commit that fails.
 */
#include "network/NetworkingManager.h"
#include "network/wifi/WiFiManagerInterface.h"

#include "network/HXMachinePortList.h"
#include "network/NQUtils.h"
#include "network/NetworkErrorDictionaries.h"
#include "network/NetworkLog.h"
#include "network/ProcessClockSleep.h"
#include "network/WiredServiceWriter.h"
#include "platform/dispatch/Assert.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/netconfig/NetworkConfigurationDocument.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace network {

using platform::Value;
using platform::log::Level;
namespace keys = platform::netconfig;

namespace {

constexpr double kUpdateCheckInterval = 30.0;

// An unset value prints as "(null)" and an empty list as "()", so the log tells the two apart.
std::string shown(const std::optional<std::string>& value) { return value ? *value : "(null)"; }
std::string shown(const std::vector<std::string>& value) { return fmt::format("({})", fmt::join(value, ", ")); }
std::string shown(const std::optional<std::vector<std::string>>& value) { return value ? shown(*value) : "(null)"; }

}  // namespace

// The initialisers are positional: their order must follow the field order of Platform. The debug
// preference is looked up at each call, not once here.
NetworkingManager::Platform NetworkingManager::Platform::system() {
    return Platform{
        [] { return platform::netconfig::NetworkConfigurationSession::open("corvane.Arvenel"); },
        [] { return platform::netstate::DynamicNetworkState::open("Pelwick"); },
        [](std::string_view device) { return HXInterfaceLinkIsActive(device); },
        [] { return platform::Preferences("corvane.Arvenel").boolValue("HXNetworkingManagerDebug").value_or(false); },
        [] { return platform::directoryservice::DirectorySearchNode::authenticationSearchNode(); },
    };
}

// The process's manager: the Wi-Fi model's regional wording is always known.
NetworkingManager::NetworkingManager()
    : NetworkingManager(InternetReachabilityWatcher::shared(), Platform::system(), [] {
          // Only the regional wording is wired up. The other neighbours keep their defaults, so
          // skipping network setup is allowed, no update is pending and setting the time reports
          // failure at once.
          Neighbours neighbours;
          neighbours.isWAPI = isWAPI;
          return neighbours;
      }()) {}

NetworkingManager::NetworkingManager(Neighbours neighbours)
    : NetworkingManager(InternetReachabilityWatcher::shared(), Platform::system(), std::move(neighbours)) {}

NetworkingManager::NetworkingManager(InternetReachabilityWatcher& watcher)
    : NetworkingManager(watcher, Platform::system()) {}

NetworkingManager::NetworkingManager(InternetReachabilityWatcher& watcher, Platform platform)
    : NetworkingManager(watcher, std::move(platform), Neighbours()) {}

// Members are built in the order the class declares them, not the order written here. platform_
// must stay declared before preferences_ and defaults_, because both initialisers read it. The
// state opened for the defaults is destroyed as soon as they have been read.
NetworkingManager::NetworkingManager(InternetReachabilityWatcher& watcher, Platform platform, Neighbours neighbours)
    : watcher_(watcher),
      platform_(std::move(platform)),
      neighbours_(std::move(neighbours)),
      preferences_(platform_.openSession,
                   [openState = platform_.openState] {
                       // The lambda owns its copy of openState and opens a new state for each
                       // request. When none can be opened, the answer is an empty list of links.
                       auto state = openState();
                       return state ? state->links() : Value::array();
                   }),
      defaults_(NetworkDefaults::read(platform_.openState().get())) {
    // The watch starts last, when every member is ready.
    watcher_.watchForInternetReachability();
}

bool NetworkingManager::internetIsReachable() const { return watcher_.internetIsReachable(); }

// Asks the search node twice: first to see whether any name is not local, then to count the
// reachable ones. Five subnodes with two unreachable give 3 and YES; four with two unreachable
// give 2 and NO. The count takes every subnode name, local ones included.
bool NetworkingManager::dirwellNodesExist() const {
    using platform::directoryservice::DirectorySearchNode;
    const auto searchPaths = platform_.authenticationSearchNode();
    const std::vector<std::string> paths = searchPaths ? searchPaths->subnodeNames : std::vector<std::string>{};
    networkLog().write(Level::Default, fmt::format("NetworkingManager: Dirwell: search paths: {}", shown(paths)));
    // all_of is true for an empty list, so a directory service that gives no answer also ends here
    // with NO.
    if (std::all_of(paths.begin(), paths.end(), [](const std::string& name) {
            return DirectorySearchNode::isLocalNodeName(name);
        }))
        return false;
    // The search policy may have changed since: the count is taken from a fresh answer.
    const auto node = platform_.authenticationSearchNode();
    // With fewer than three names the count below could not reach three, so the unreachable list
    // need not be looked at.
    if (!node || node->subnodeNames.size() < 3) return false;
    networkLog().write(Level::Default, fmt::format("NetworkingManager: Dirwell: subnodeNames {}", shown(node->subnodeNames)));
    networkLog().write(Level::Default, fmt::format("NetworkingManager: Dirwell: unreachableSubnodeNames {}",
                                                   shown(node->unreachableSubnodeNames)));
    const auto& unreachable = node->unreachableSubnodeNames;
    const auto reachable = std::count_if(node->subnodeNames.begin(), node->subnodeNames.end(), [&](const std::string& name) {
        return std::find(unreachable.begin(), unreachable.end(), name) == unreachable.end();
    });
    networkLog().write(Level::Default, fmt::format("NetworkingManager: Dirwell: reachableNodes {}", reachable));
    return reachable >= 3;
}

bool NetworkingManager::waitForNetworkReachabilityWithTimeout(std::uint64_t seconds) const {
    // Checked before anything else, so even a call with 0 seconds is refused on the main queue.
    if (isOnMainQueue()) {
        platform::detail::dispatchAssertionFailed(
            "waitForNetworkReachabilityWithTimeout: must not be called on the main queue");
    }
    // Zero means one question, with no sleep and no log line.
    if (seconds == 0) return internetIsReachable();
    std::uint64_t elapsed = 0;
    bool reachable = false;
    for (;;) {
        reachable = internetIsReachable();
        if (reachable) break;
        sleepOnProcessClock(std::chrono::seconds(1));
        // The test follows the sleep. With seconds = 2 the questions come at about 0, 1 and 2
        // seconds; the third sleep makes elapsed 3, which ends the loop without another question,
        // and 3 is what the log shows.
        if (++elapsed > seconds) break;
    }
    networkLog().write(Level::Default,
                       fmt::format("Internet reachability after {} seconds: {}", elapsed, reachable ? 1 : 0));
    return reachable;
}

// Either reason is enough. The second is asked only when the first does not hold, so the log names
// just one of them.
bool NetworkingManager::isNetworkConnectionRequired() const {
    if (!neighbours_.isAllowedToSkipNetworkSetup()) {
        networkLog().write(Level::Default, "Internet is required for Zelt");
        return true;
    }
    if (neighbours_.requiresDeferredMandatoryUpdate()) {
        networkLog().write(Level::Default, "Internet is required for deferred mandatory update");
        return true;
    }
    return false;
}

// Passes on the same two answers that isNetworkConnectionRequired weighs, so the alert can match
// the reason the person is held back.
PelwickErrorAlertDictionary NetworkingManager::reachabilityErrorDictionary() const {
    return NetworkErrorDictionaries::reachabilityErrorDictionary(
        neighbours_.isAllowedToSkipNetworkSetup(), neighbours_.requiresDeferredMandatoryUpdate(), neighbours_.isWAPI());
}

// The warning flag is set only with the alert the caller will show: a NO.
// A reachable outcome hands no alert over, so it warns nobody.
bool NetworkingManager::applySettings(PelwickErrorAlertDictionary* alert) {
    bool result = false;
    // configureManual runs only for a LAN choice. If it fails there is no wait for the internet
    // and the result stays NO, even when no alert pointer was given.
    if (userSaidConfigureLAN() && !configureManual()) {
        if (alert)
            *alert = NetworkErrorDictionaries::genericConfigurationErrorDict();
    } else {
        // A negative setting is raised to 0 before the cast; -1 would otherwise become
        // 18446744073709551615 seconds.
        const auto seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(0, secondsToWaitForInternetReachability()));
        const bool reachable = waitForNetworkReachabilityWithTimeout(seconds);
        // Going on offline takes an earlier warning and no reason that makes the network
        // mandatory. With both flags clear, a first offline call that has an alert pointer answers
        // NO and sets the warning flag; a second one answers YES here. While the network is
        // required, each such call gets the alert again.
        if (!reachable && userReceivedNoInternetWarning() && !isNetworkConnectionRequired()) {
            networkLog().write(Level::Default, "User is allowed to continue without internet connection.");
            setWasConnectedToWiFi(false);
            result = true;
        } else if (alert) {
            if (!reachable) {
                setUserReceivedNoInternetWarning(true);
                *alert = reachabilityErrorDictionary();
            }
            result = reachable;
        } else {
            // The warning flag is left alone here, since nothing was shown. A later offline call
            // with an alert pointer therefore still warns before it lets the person go on.
            networkLog().write(Level::Default, "No message dict pointer, not attempting to show error");
            result = reachable;
        }
    }
    // Reached on every path, a failed configuration included. It can block for the time server and
    // the update check but does not alter the result.
    afterDecision();
    return result;
}

// Asks the watcher again instead of taking the result of applySettings, which can be YES while
// offline. The neighbour hears both outcomes; the remaining steps run only when online.
void NetworkingManager::afterDecision() {
    const bool reachable = internetIsReachable();
    neighbours_.noteUserConnectedDuringDrummet(reachable);
    if (!reachable)
        return;
    // The flag is used up by the first online decision, even if setting the time fails. A second
    // thread arriving meanwhile waits here until the first is done. The update check below has no
    // such limit and runs at each online decision.
    std::call_once(timeServerOnce_, [this] { setTimeServerOnce(); });
    runUpdateCheck();
}

// Turns the callback into a blocking call. The promise is shared because std::function needs a
// copyable callable and a promise can only be moved. The callback must run exactly once: without
// it the wait never ends, and a second set_value would throw.
void NetworkingManager::setTimeServerOnce() {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    neighbours_.setTimeServer([done](bool success) {
        networkLog().write(Level::Default, fmt::format("{} the system time", success ? "Updated" : "Failed to update"));
        done->set_value();
    });
    finished.wait();
}

// Capturing this and using neighbours_ on the other queue works because this function does not
// return until the block has finished with them. The answer only decides whether a line is logged.
void NetworkingManager::runUpdateCheck() {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    platform::DispatchQueue::global()->async([this, done] {
        if (neighbours_.requiresUpdateBlockingUntilInterval(kUpdateCheckInterval))
            networkLog().write(Level::Default, "Networking: started mandatory update check");
        done->set_value();
    });
    finished.wait();
}

std::optional<std::string> NetworkingManager::userChoice() const {
    std::lock_guard lock(mutex_);
    return userChoice_;
}

void NetworkingManager::setUserChoice(std::optional<std::string> choice) {
    std::lock_guard lock(mutex_);
    userChoice_ = std::move(choice);
}

// Returns a copy made under the lock, so a reader cannot see half of an update by
// setWiredSettings.
WiredSettings NetworkingManager::wiredSettings() const {
    std::lock_guard lock(mutex_);
    return wired_;
}

void NetworkingManager::setWiredSettings(WiredSettings settings) {
    std::lock_guard lock(mutex_);
    wired_ = std::move(settings);
}

std::string NetworkingManager::hardwareKey() const {
    return userSaidConfigureLAN() ? keys::kEthernet : keys::kIEEE80211;
}

// Any missing link in the chain from session to method text yields nothing. The text is copied
// out, so the result does not depend on the store's tree. An unset choice looks at the Wi-Fi
// service.
std::optional<std::string> NetworkingManager::defaultIP4ConfigurationMethod() {
    auto* session = systemPreferences();
    platform::Array* services = session ? session->currentServices() : nullptr;
    Value* service = services ? NQUtils::serviceInSet(*services, hardwareKey()) : nullptr;
    const Value* ipv4 = service ? service->find(keys::kIPv4) : nullptr;
    const Value* method = ipv4 ? ipv4->find(keys::kConfigMethod) : nullptr;
    return method && method->stringValue() ? std::optional(*method->stringValue()) : std::nullopt;
}

// Services without an Ethernet interface or a device name are passed over. The pointers lead into
// the session's tree and hold only until the store is read again.
std::vector<Value*> NetworkingManager::servicesWithEthernetPluggedIn() {
    std::vector<Value*> plugged;
    auto* session = systemPreferences();
    platform::Array* services = session ? session->currentServices() : nullptr;
    if (!services)
        return plugged;
    for (Value* service : NQUtils::copyServicesInSet(*services, keys::kEthernet)) {
        const Value* interface = NQUtils::interfaceInService(*service, keys::kEthernet);
        const Value* device = interface ? interface->find(keys::kDeviceName) : nullptr;
        if (device && device->stringValue() && platform_.linkIsActive(*device->stringValue()))
            plugged.push_back(service);
    }
    return plugged;
}

void NetworkingManager::logWiredSettings(const WiredSettings& settings) const {
    const auto& log = networkLog();
    log.write(Level::Default, "NetworkingManager: Configuring manual ethernet");
    log.write(Level::Default, fmt::format("Method: {}", shown(settings.configurationMethod)));
    log.write(Level::Default, fmt::format("IP:     {}", shown(settings.ipAddress)));
    log.write(Level::Default, fmt::format("Subnet: {}", shown(settings.subnetMask)));
    log.write(Level::Default, fmt::format("Router: {}", shown(settings.router)));
    log.write(Level::Default, fmt::format("DNS:    {}", shown(settings.dns)));
    log.write(Level::Default, fmt::format("Search: {}", shown(settings.searchDomains)));
}

// Every service is enabled before it is written, so its commit carries the
// change; with several Ethernet services every one must succeed.
bool NetworkingManager::configureManual() {
    // One copy serves the whole run, so a pane that changes the settings meanwhile cannot give two
    // services different values.
    const WiredSettings settings = wiredSettings();
    // The function itself may be empty, and calling an empty std::function would throw.
    if (platform_.debugLogging && platform_.debugLogging())
        logWiredSettings(settings);
    const std::string key = hardwareKey();
    auto* session = systemPreferences();
    platform::Array* services = session ? session->currentServices() : nullptr;
    if (!services) {
        networkLog().write(Level::Error, "NetworkingManager: no current network configuration set");
        return false;
    }
    auto enabled = [](Value* service) -> Value& {
        (*service->dictionaryValue())[keys::kEnabled] = true;
        return *service;
    };
    // applySettings comes here after seeing a LAN choice, so this branch serves direct callers, or
    // a choice that changed in between.
    if (key != keys::kEthernet) {
        Value* service = NQUtils::serviceInSet(*services, key);
        if (!service) {
            networkLog().write(Level::Error, "unable to find service for connection type");
            return false;
        }
        return configureService(enabled(service), settings);
    }
    // When any Ethernet link is up, only the first such service is written and the rest stay
    // untouched. With no link up, all Ethernet services are written below, so the settings are
    // there whichever port is used.
    if (auto plugged = servicesWithEthernetPluggedIn(); !plugged.empty())
        return configureService(enabled(plugged.front()), settings);
    auto all = NQUtils::copyServicesInSet(*services, keys::kEthernet);
    if (all.empty())
        return false;
    // A failed commit reads the store again, which replaces the services
    // `all` points into: the first failure ends the loop with NO.
    for (Value* service : all) {
        if (!configureService(enabled(service), settings))
            return false;
    }
    return true;
}

// A service that is no dictionary, or that the writer refuses, is not committed. Each service has
// its own commit, so those already committed stay so when a later one fails.
bool NetworkingManager::configureService(Value& service, const WiredSettings& settings) {
    if (!service.dictionaryValue() || !WiredServiceWriter(settings).configureService(service))
        return false;
    return commitPrefs();
}

}  // namespace network
