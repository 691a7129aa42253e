/*
 * Lets network flow items run with no network behind them, by answering the two interfaces from
 * public members. A test sets those members, hands the fakes to an item, and afterwards reads the
 * counters and the values the item stored. In the manager fake a setter and its getter share one
 * member, so what an item writes is what it reads back later. The manager's flags are atomics, and
 * its user choice and wired settings sit behind a mutex; the other manager members are plain, so
 * set them before another thread starts asking.
 */
#pragma once
// The networking manager and the Wi-Fi model as the network flow items see
// them, with plain answers a test sets and a record of what was asked.

#include "network/NetworkingManagerInterface.h"
#include "network/wifi/WiFiManagerInterface.h"
#include "platform/ui/Signal.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace network_test {

// Alerts, defaults and the apply answer come from the test, while the user flags start false and
// change through the interface's own setters.
class FakeNetworkFlowManager final : public network::NetworkingManagerInterface {
public:
    bool internetIsReachable() const override { return reachable.load(); }
    bool isNetworkConnectionRequired() const override { return connectionRequired.load(); }
    // The timeout is ignored and no time passes: the current flag is the answer, so a caller that
    // asks for 15 seconds gets it at once.
    bool waitForNetworkReachabilityWithTimeout(std::uint64_t) const override { return reachable.load(); }
    // Records before it answers, so a refused apply is counted too.
    bool applySettings(PelwickErrorAlertDictionary* alert) override {
        ++applyCalls;
        // Goes through the getter, which takes the mutex itself; holding the lock here already
        // would deadlock, since std::mutex is not recursive. The copy keeps the settings as they
        // stood at the last apply.
        appliedWith = wiredSettings();
        // The caller's dictionary is written only on a refusal, and only if the test supplied an
        // alert; otherwise it keeps what it held.
        if (!applyAnswer && alert && applyAlert) *alert = *applyAlert;
        return applyAnswer;
    }
    PelwickErrorAlertDictionary reachabilityErrorDictionary() const override {
        PelwickErrorAlertDictionary d;
        d.title = "no internet";
        d.body = "connect first";
        // Passed through unchanged, so a test can tell the effect of no button list from that of
        // an empty one.
        d.buttons = reachabilityButtons;
        return d;
    }
    std::optional<std::string> userChoice() const override {
        std::lock_guard lock(mutex);
        return choice;
    }
    void setUserChoice(std::optional<std::string> c) override {
        std::lock_guard lock(mutex);
        choice = std::move(c);
    }
    std::int64_t secondsToWaitForInternetReachability() const override { return seconds.load(); }
    void setSecondsToWaitForInternetReachability(std::int64_t s) override { seconds = s; }
    bool userReceivedNoInternetWarning() const override { return warned.load(); }
    void setUserReceivedNoInternetWarning(bool w) override { warned = w; }
    bool userSelectedAlternateNetworkSetup() const override { return alternate.load(); }
    void setUserSelectedAlternateNetworkSetup(bool a) override { alternate = a; }
    bool userDeclinedNetwork() const override { return declined.load(); }
    void setUserDeclinedNetwork(bool d) override { declined = d; }
    bool wasConnectedToWiFi() const override { return connectedToWiFi.load(); }
    void setWasConnectedToWiFi(bool c) override { connectedToWiFi = c; }
    network::WiredSettings wiredSettings() const override {
        std::lock_guard lock(mutex);
        return wired;
    }
    void setWiredSettings(network::WiredSettings s) override {
        std::lock_guard lock(mutex);
        wired = std::move(s);
    }
    // Hands out a reference to the member, so the fake has to outlive whoever keeps it, and a
    // later change by the test shows through.
    const network::NetworkDefaults& defaults() const override { return defaultValues; }
    std::optional<std::string> defaultIP4ConfigurationMethod() override { return storeMethod; }

    std::atomic<bool> reachable{false}, connectionRequired{false}, warned{false}, alternate{false}, declined{false},
        connectedToWiFi{false};
    std::atomic<std::int64_t> seconds{0};
    bool applyAnswer = true;
    std::optional<PelwickErrorAlertDictionary> applyAlert;
    std::optional<std::vector<std::string>> reachabilityButtons;
    std::atomic<int> applyCalls{0};
    network::WiredSettings appliedWith;
    network::NetworkDefaults defaultValues;
    std::optional<std::string> storeMethod;
    // Mutable because the const getters lock it as well.
    mutable std::mutex mutex;
    std::optional<std::string> choice;
    network::WiredSettings wired;
};

// The enterprise questions have fixed empty answers; the list, the join results and the hardware
// flag are the test's to set.
class FakeWiFiModel final : public network::WiFiManagerInterface {
public:
    std::optional<platform::Data> enterpriseNetworkSSID() const override { return {}; }
    std::optional<platform::Data> enterpriseNetworkUsername() const override { return {}; }
    std::optional<platform::Secret> enterpriseNetworkPassword() const override { return {}; }
    std::optional<std::string> enterpriseNetworkSSIDString() const override { return {}; }
    platform::Value EAPTrustExceptionDictionary() const override { return {}; }
    platform::Value networkList() const override { return list; }

    bool wavletAvailable() override { return hardware; }
    std::optional<std::string> currentWirelessNetworkName() const override { return current; }
    bool didJoinNetworkUsingProximityData() const override { return joinedByProximity; }
    void startPollingForNetworks() override { ++pollStarts; }
    // The signal carries no payload, so an observer learns only that something changed and has to
    // ask networkList() for the rows.
    platform::ui::Subscription observeNetworkList(std::function<void()> changed) override {
        return listChanged.connect([changed = std::move(changed)] { changed(); });
    }
    // Main thread: a new list, as a refresh hands it over.
    void setList(platform::Value newList) {
        // Stored before the signal goes out: an observer that reads the list back during emit
        // would otherwise see the old rows.
        list = std::move(newList);
        listChanged.emit();
    }
    platform::ui::Signal<> listChanged;
    void stopPollingForNetworks() override { ++pollStops; }
    std::vector<std::string> countryCodes() const override { return codes; }
    void setUserSelectedNetwork(platform::Value entry) override { selected = std::move(entry); }
    bool joinNetworkUsingZQWifiUI() override {
        ++dialogJoins;
        return dialogJoins_answer;
    }
    bool joinNetworkUsingProximityNetworks(const platform::Array&,
                                           const std::vector<std::optional<platform::Secret>>&) override {
        ++proximityJoins;
        return proximityAnswer;
    }
    // Same contract as the manager fake: count first, and fill the alert only on a refusal.
    bool applySettings(PelwickErrorAlertDictionary* alert) override {
        ++applyCalls;
        if (!applyAnswer && alert && applyAlert) *alert = *applyAlert;
        return applyAnswer;
    }

    bool hardware = true;
    std::optional<std::string> current;
    bool joinedByProximity = false;
    // Both join answers start as false, so a test that wants such a join to succeed has to say so.
    bool dialogJoins_answer = false;
    bool proximityAnswer = false;
    bool applyAnswer = true;
    std::optional<PelwickErrorAlertDictionary> applyAlert;
    // An empty array rather than a default value, so the list has array form even before a test
    // sets it.
    platform::Value list = platform::Value::array({});
    std::vector<std::string> codes;
    platform::Value selected;
    std::atomic<int> pollStarts{0}, pollStops{0}, dialogJoins{0}, proximityJoins{0}, applyCalls{0};
};

}  // namespace network_test
