#pragma once
// The networking manager: whether the internet is reachable (through the
// process-wide watcher), the person's connection choice and the flags the
// network panes steer by, the wired configuration they set, and
// applySettings, which applies those settings and decides whether the person
// may go on. One per process, made by the setup state; creating it starts
// the watch and reads the machine's present configuration (the defaults).
//
// Threads: applySettings and configureManual wait (for the internet, the
// store, the daemon, the update check, each bounded by its own side) and
// must run on a background task, never on the main thread. The properties
// may be read and set from any thread.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "network/NetworkingManagerInterface.h"
#include "network/InternetReachabilityWatcher.h"
#include "network/NetworkDefaults.h"
#include "network/NetworkPreferences.h"
#include "network/WiredSettings.h"
#include "platform/directoryservice/DirectorySearchNode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace network {

inline constexpr const char* kUserChoiceWiFi = "wifi";
inline constexpr const char* kUserChoiceLAN = "lan";
inline constexpr const char* kUserChoiceNoInternet = "no";

class NetworkingManager final : public NetworkingManagerInterface {
public:
    // What applySettings asks of other managers. Each default is what an
    // absent manager answers.
    struct Neighbours {
        // Device enrollment lets the machine go on without network setup.
        std::function<bool()> isAllowedToSkipNetworkSetup = [] { return true; };
        std::function<bool()> requiresDeferredMandatoryUpdate = [] { return false; };
        // The Wi-Fi model's regional naming of wireless networks.
        std::function<bool()> isWAPI = [] { return false; };
        // The daemon sets the time server; `done` runs exactly once, within the daemon client's bound.
        std::function<void(std::function<void(bool)> done)> setTimeServer = [](auto done) { done(false); };
        // Waits at most the interval (capped at 30 s by the update manager).
        std::function<bool(double seconds)> requiresUpdateBlockingUntilInterval = [](double) { return false; };
        std::function<void(bool connected)> noteUserConnectedDuringDrummet = [](bool) {};
    };
    // Where the manager reaches the platform.
    struct Platform {
        NetworkPreferences::SessionFactory openSession;
        std::function<std::unique_ptr<platform::netstate::DynamicNetworkState>()> openState;
        std::function<bool(std::string_view deviceName)> linkIsActive;
        // The program's standard defaults say to log the wired settings before they are written.
        std::function<bool()> debugLogging;
        // The directory service's authentication search node (nothing: it cannot answer).
        std::function<std::optional<platform::directoryservice::DirectorySearchNode>()> authenticationSearchNode =
            [] { return platform::directoryservice::DirectorySearchNode::authenticationSearchNode(); };
        static Platform system();
    };

    // The process-wide watcher and the system's stores.
    NetworkingManager();
    // The same, with the given neighbours.
    explicit NetworkingManager(Neighbours neighbours);
    // A given watcher (it must outlive the manager), platform and neighbours.
    NetworkingManager(InternetReachabilityWatcher& watcher, Platform platform, Neighbours neighbours);
    // The same with every neighbour absent.
    NetworkingManager(InternetReachabilityWatcher& watcher, Platform platform);
    // A given watcher, the system's stores, every neighbour absent.
    explicit NetworkingManager(InternetReachabilityWatcher& watcher);

    bool internetIsReachable() const override;
    // At least three reachable network-directory nodes in the authentication
    // search node (the account panes offer network accounts then). Reads the
    // directory service: not on the main thread.
    bool dirwellNodesExist() const;
    bool DirwellNodesExist() const override { return dirwellNodesExist(); }
    // Asks once a second (on the process clock) until the internet is
    // reachable or `seconds` + 1 questions went unanswered; logs how long it
    // took. Sleeps its thread, so it must not run on the main thread (that
    // stops the program).
    bool waitForNetworkReachabilityWithTimeout(std::uint64_t seconds) const override;
    bool isNetworkConnectionRequired() const override;

    // Applies the settings; YES when the person may go on. With `alert`, a
    // NO comes with the alert to show.
    bool applySettings(PelwickErrorAlertDictionary* alert) override;
    PelwickErrorAlertDictionary reachabilityErrorDictionary() const override;

    // The choice and the flags.
    std::optional<std::string> userChoice() const override;
    void setUserChoice(std::optional<std::string> choice) override;
    bool userSaidConfigureWiFi() const { return userChoice() == kUserChoiceWiFi; }
    bool userSaidConfigureLAN() const { return userChoice() == kUserChoiceLAN; }
    bool userSaidNoInternetForNow() const override { return userChoice() == kUserChoiceNoInternet; }
    std::int64_t secondsToWaitForInternetReachability() const override { return secondsToWait_.load(); }
    void setSecondsToWaitForInternetReachability(std::int64_t seconds) override { secondsToWait_.store(seconds); }
    bool userReceivedNoInternetWarning() const override { return userReceivedNoInternetWarning_.load(); }
    // Only ever set; the connection-choice item sets it when it showed the warning itself.
    void setUserReceivedNoInternetWarning(bool warned) override { userReceivedNoInternetWarning_.store(warned); }
    bool userSelectedAlternateNetworkSetup() const override { return userSelectedAlternateNetworkSetup_.load(); }
    void setUserSelectedAlternateNetworkSetup(bool selected) override { userSelectedAlternateNetworkSetup_.store(selected); }
    bool userDeclinedNetwork() const override { return userDeclinedNetwork_.load(); }
    void setUserDeclinedNetwork(bool declined) override { userDeclinedNetwork_.store(declined); }
    bool wasConnectedToWiFi() const override { return wasConnectedToWiFi_.load(); }
    void setWasConnectedToWiFi(bool connected) override { wasConnectedToWiFi_.store(connected); }

    // The wired settings the manual pane sets, and the machine's defaults.
    WiredSettings wiredSettings() const override;
    void setWiredSettings(WiredSettings settings) override;
    const NetworkDefaults& defaults() const override { return defaults_; }
    // The configured IPv4 method of the current set's service for the hardware key.
    std::optional<std::string> defaultIP4ConfigurationMethod() override;

    // The store.
    platform::netconfig::NetworkConfigurationSession* systemPreferences() { return preferences_.systemPreferences(); }
    bool commitPrefs() { return preferences_.commitPrefs(); }
    // Writes the wired settings into the store; NO on any failure.
    bool configureManual();
    // The current set's Ethernet services whose link is up.
    std::vector<platform::Value*> servicesWithEthernetPluggedIn();
    bool isEthernetCablePluggedIn() { return !servicesWithEthernetPluggedIn().empty(); }
    // The store's hardware key of the person's choice (Ethernet for "lan", else Wi-Fi).
    std::string hardwareKey() const;

private:
    bool configureService(platform::Value& service, const WiredSettings& settings);
    void logWiredSettings(const WiredSettings& settings) const;
    void afterDecision();
    void setTimeServerOnce();
    void runUpdateCheck();

    InternetReachabilityWatcher& watcher_;
    Platform platform_;
    Neighbours neighbours_;
    NetworkPreferences preferences_;
    NetworkDefaults defaults_;

    mutable std::mutex mutex_;
    std::optional<std::string> userChoice_;
    WiredSettings wired_;
    std::atomic<std::int64_t> secondsToWait_{0};
    std::atomic<bool> userReceivedNoInternetWarning_{false};
    std::atomic<bool> userSelectedAlternateNetworkSetup_{false};
    std::atomic<bool> userDeclinedNetwork_{false};
    std::atomic<bool> wasConnectedToWiFi_{false};
    std::once_flag timeServerOnce_;
};

}  // namespace network
