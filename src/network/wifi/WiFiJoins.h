#pragma once
// The joins of the Wi-Fi model and what it keeps of them: the model
// (WiFiManager) owns one and answers its join operations, the enterprise
// Wi-Fi data and the saved join configuration through it.
//
// Three ways to join:
// - joinNetworkUsingZQWifiUIForNetwork: the platform's join dialog joins the
//   network (or one the person chooses), then the password or the 802.1X
//   credentials and trust are read back from where the dialog's join left
//   them;
// - joinNetwork: by name, by direct association (personal or 802.1X), then a
//   wait while a captive network's login runs;
// - joinNetworkUsingProximityNetworks: each network a nearby device handed
//   over, by name; the first call's result is kept and later calls answer it
//   without joining again.
// After a successful apply the model saves the join configuration
// (saveNetworkWithCompletion); the software-update pane restores it
// (restoreSavedNetworkWithTimeout), whose identifier lives in memory only.
//
// Threads: every operation waits for the Wi-Fi service, so none runs on the
// main thread. joinNetwork runs synchronously on the model's queue
// ("wifi-networks"), so a join holds off the list's refreshes; called on the
// main thread it refuses (result 3) instead of deadlocking. The captive-login
// wait runs on the process clock (a manual clock in tests), gives up after
// Options::captiveWaitBound with a log line, and cancelCaptiveNetworkWait()
// ends the wait that is running at once. Completions of save and restore run on the queue
// "wifi-information-sync", after the call returns: the caller keeps the joins
// alive until its completion has run (the completion may hold their owner).
// The kept values are guarded; any thread may read them.
//
// Network entries: joinNetwork looks the name up in the model's list; an
// entry's "kKeyWirelessZQNetwork" is a network as WiFiNetwork::toValue makes it.

#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/wifi/WiFiJoinInterface.h"
#include "platform/wifi/WiFiService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class WiFiJoins {
public:
    // Results of joinNetwork.
    static constexpr int kJoined = 0;
    static constexpr int kCredentialsRefused = 1;  // -3912, -3920, -3924
    static constexpr int kNoAnswer = 2;            // -3906
    static constexpr int kFailed = 3;              // no such network, any other error

    // The error of a restore after which the internet did not come back.
    static constexpr const char* kWiFiErrorDomain = "corvane.Arvenel.WiFiErrorDomain";
    static constexpr std::int64_t kRestoreNoInternetCode = 100;
    static constexpr const char* kTrustDomain = "WirelessSSID";

    // What the joins need of the model and of the networking manager.
    struct Neighbours {
        // The model's default interface (taken afresh by each operation).
        std::function<std::optional<std::string>()> defaultInterface = [] { return std::nullopt; };
        // The model's list, as it is now.
        std::function<platform::Value()> networkList = [] { return platform::Value::array(); };
        // The networking manager's `wasConnectedToWiFi`.
        std::function<void(bool)> setWasConnectedToWiFi = [](bool) {};
        // The networking manager's bounded reachability wait.
        std::function<bool(std::uint64_t seconds)> waitForNetworkReachabilityWithTimeout = [](std::uint64_t) {
            return false;
        };
        // The text of "DEFERRED_MANDATORY_UPDATE_INTERNET_REQUIRED_TITLE".
        std::function<std::string()> internetRequiredTitle = [] { return std::string(); };
    };

    struct Options {
        platform::Duration captiveFirstWait = std::chrono::seconds(5);
        platform::Duration captiveRecheck = std::chrono::seconds(1);
        // A login that has not finished by then is left running; the join
        // still counts.
        platform::Duration captiveWaitBound = std::chrono::minutes(10);
    };

    // `joinInterface` may be null (no join dialog: those joins fail).
    // `networksQueue` is the model's serial queue "wifi-networks".
    WiFiJoins(platform::wifi::WiFiService& service, platform::wifi::WiFiJoinInterface* joinInterface,
              platform::QueuePtr networksQueue, Neighbours neighbours, Options options);
    WiFiJoins(platform::wifi::WiFiService& service, platform::wifi::WiFiJoinInterface* joinInterface,
              platform::QueuePtr networksQueue, Neighbours neighbours);
    ~WiFiJoins();
    WiFiJoins(const WiFiJoins&) = delete;
    WiFiJoins& operator=(const WiFiJoins&) = delete;

    // --- joins ---
    bool joinNetworkUsingZQWifiUIForNetwork(const std::optional<platform::wifi::WiFiNetwork>& network);
    int joinNetwork(const std::string& name, bool hidden);
    int joinNetwork(const std::string& name, const platform::Secret& password, bool hidden);
    // Nothing on success (and for no network), else the error.
    std::optional<platform::Error> doAssociate(const std::optional<platform::wifi::WiFiNetwork>& network,
                                               const platform::Secret& password,
                                               const std::optional<std::string>& enterpriseUsername);
    bool networkIsCaptive();
    // `networks`: an array of dictionaries with "SSID" (data) and "SSID_STR";
    // `passwords`: one per network, nothing standing for the empty password.
    bool joinNetworkUsingProximityNetworks(const platform::Value& networks,
                                           const std::vector<std::optional<platform::Secret>>& passwords);
    // Ends the captive-login wait that is running, if any.
    void cancelCaptiveNetworkWait();

    // --- saved join configuration ---
    using Completion = std::function<void(std::optional<platform::Error>)>;
    void saveNetworkWithCompletion(Completion completion);
    void restoreSavedNetworkWithTimeout(unsigned seconds, Completion completion);

    std::optional<platform::wifi::WiFiAuthorization> authorize();
    void resetSavedWiFiInformation();
    bool alreadyOnNetworkNamed(const std::string& ssid);

    // --- what it keeps ---
    std::optional<platform::Secret> password() const;
    void setPassword(std::optional<platform::Secret> password);
    std::optional<std::string> enterpriseUsername() const;
    void setEnterpriseUsername(std::optional<std::string> username);
    std::optional<platform::Data> enterpriseNetworkSSID() const;
    void setEnterpriseNetworkSSID(std::optional<platform::Data> ssid);
    std::optional<platform::Data> enterpriseNetworkUsername() const;
    void setEnterpriseNetworkUsername(std::optional<platform::Data> username);
    std::optional<platform::Secret> enterpriseNetworkPassword() const;
    void setEnterpriseNetworkPassword(std::optional<platform::Secret> password);
    std::optional<std::string> enterpriseNetworkSSIDString() const;
    platform::Value EAPTrustExceptionDictionary() const;
    bool didJoinNetworkUsingProximityData() const;
    std::optional<std::string> wifiJoinInformationUUID() const;

private:
    int joinNetworkOnQueue(const std::string& name, const platform::Secret& password, bool hidden);
    std::optional<platform::wifi::WiFiNetwork> listedNetworkNamed(const std::string& name) const;
    std::optional<platform::wifi::WiFiNetwork> scannedNetworkNamed(const std::string& interfaceName,
                                                                   const std::string& name);
    bool readBackAfterDialog(const platform::wifi::WiFiNetwork& network);
    void keepEnterpriseData(const platform::wifi::WiFiNetwork& network, const std::string& username,
                            const platform::Secret& password, platform::Value trust);
    void waitForCaptiveLogin();
    // A wait of `duration` on the process clock; false when cancelled.
    bool pause(platform::Duration duration);
    bool joinProximityNetworks(const platform::Value& networks,
                               const std::vector<std::optional<platform::Secret>>& passwords);
    void restoreOnSyncQueue(unsigned seconds, const std::string& interfaceName, const Completion& completion);
    static int resultForError(const platform::Error& error);

    platform::wifi::WiFiService& service_;
    platform::wifi::WiFiJoinInterface* joinInterface_;
    platform::QueuePtr networksQueue_;
    platform::QueuePtr informationQueue_;
    Neighbours neighbours_;
    Options options_;

    mutable std::mutex mutex_;
    std::optional<platform::Secret> password_;
    std::optional<std::string> enterpriseUsername_;
    std::optional<platform::Data> enterpriseNetworkSSID_;
    std::optional<platform::Data> enterpriseNetworkUsername_;
    std::optional<platform::Secret> enterpriseNetworkPassword_;
    std::optional<std::string> enterpriseNetworkSSIDString_;
    platform::Value EAPTrustExceptionDictionary_;
    bool didJoinNetworkUsingProximityData_ = false;
    std::optional<bool> proximityResult_;
    std::optional<std::string> wifiJoinInformationUUID_;  // on informationQueue_
    bool captiveWaitCancelled_ = false;
    std::shared_ptr<platform::BoundedWait> captivePause_;
    std::mutex proximityMutex_;  // one handed-over join at a time
};
