#pragma once
// The Wi-Fi service in memory: networks a test adds, the password (or 802.1X
// credentials) that joins each, and what the service keeps after a join.
// Joins behave as the stand-in's do: the right credentials join and become
// the current network, the personal password becomes the only stored one,
// the 802.1X credentials and the accepted trust are kept in memory.
//
// calls: "interfaceNames", "setPower wl0 1", "scan wl0", "scan wl0 Name",
// "join wl0 Name", "saveJoinConfiguration wl0", "restoreJoinConfiguration wl0 <id>",
// "storedPassword Name", "storedEnterpriseCredentials Name", "captiveLoginIsRunning",
// "obtainWiFiRight", "stopHostAPMode wl0". Passwords never appear in a line.

#include "platform/wifi/WiFiService.h"
#include "support/fakes/Fake.h"

#include <map>
#include <mutex>

namespace fakes {

class FakeWiFiService : public platform::wifi::WiFiService, public Fake {
public:
    FakeWiFiService();

    // --- what the test sets up ---
    void setInterfaces(std::vector<std::string> names);
    // A network that joins with `password` (personal) or `username` and
    // `password` (enterprise); an open network joins with anything.
    void addNetwork(platform::wifi::WiFiNetwork network, std::string password = {}, std::string username = {});
    void removeNetwork(const std::string& ssid);
    void setRSSI(const std::string& ssid, std::int64_t rssi);
    void setScanError(std::optional<platform::Error> error);
    // Every join answers `error` (nothing: joins follow the credentials).
    void setJoinError(std::optional<platform::Error> error);
    // How many times captiveLoginIsRunning answers true after a captive join
    // (negative: for ever).
    void setCaptiveLoginChecks(int checks);
    void setWiFiRightDenied(bool denied);
    void setMonitoringFails(bool fails);
    void setSaveError(std::optional<platform::Error> error);
    void setRestoreError(std::optional<platform::Error> error);
    void setTrustExceptions(const std::string& ssid, platform::Value exceptions);
    void setStoredEnterpriseCredentials(const std::string& ssid, std::string username, std::string password);
    void setStoredPassword(const std::string& ssid, std::string password);
    void setCurrentNetwork(const std::string& ssid);
    // Called, with the request, at the start of each join.
    void setJoinObserver(std::function<void(const platform::wifi::JoinRequest&)> observer);

    // --- what the test reads ---
    std::optional<std::string> currentSSID() const;
    // The stored personal passwords, by SSID (the store keeps at most one).
    std::map<std::string, std::string> storedPasswords() const;

    // --- WiFiService ---
    std::vector<std::string> interfaceNames() override;
    bool powerOn(const std::string& interfaceName) override;
    std::optional<platform::Error> setPower(const std::string& interfaceName, bool on) override;
    platform::wifi::ScanResult scan(const std::string& interfaceName, const std::optional<std::string>& ssid) override;
    std::optional<platform::wifi::WiFiNetwork> currentNetwork(const std::string& interfaceName) override;
    std::optional<platform::wifi::WiFiNetwork> lastJoinedNetwork(const std::string& interfaceName) override;
    std::optional<platform::Error> join(const std::string& interfaceName,
                                        const platform::wifi::JoinRequest& request) override;
    bool networkIsCaptive(const std::string& interfaceName) override;
    bool captiveLoginIsRunning() override;
    platform::wifi::StoredPassword storedPassword(const platform::Data& ssid) override;
    platform::wifi::StoredEnterpriseCredentials storedEnterpriseCredentials(const platform::Data& ssid) override;
    platform::Value trustExceptions(const std::string& domain, const std::string& ssid) override;
    platform::wifi::SavedJoinConfiguration saveJoinConfiguration(const std::string& interfaceName) override;
    std::optional<platform::Error> restoreJoinConfiguration(const std::string& interfaceName,
                                                            const std::string& identifier) override;
    std::optional<platform::Error> obtainWiFiRight() override;
    std::optional<platform::Error> monitorSSIDChanges(SSIDChangeHandler handler) override;
    std::optional<platform::Error> stopHostAPMode(const std::string& interfaceName) override {
        record("stopHostAPMode " + interfaceName);
        return std::nullopt;
    }

private:
    struct Entry {
        platform::wifi::WiFiNetwork network;
        std::string password;
        std::string username;
    };
    struct Enterprise {
        std::string username;
        std::string password;
    };
    const Entry* entryNamed(const std::string& ssid) const;
    std::optional<platform::Error> check(const Entry& entry, const platform::wifi::JoinRequest& request) const;
    void noteJoined(const std::string& interfaceName, const Entry& entry, const platform::wifi::JoinRequest& request);

    mutable std::mutex mutex_;
    std::vector<std::string> interfaces_{"wl0"};
    std::map<std::string, bool> power_;
    std::vector<Entry> networks_;
    std::optional<platform::Error> scanError_;
    std::optional<platform::Error> joinError_;
    std::optional<platform::Error> saveError_;
    std::optional<platform::Error> restoreError_;
    int captiveChecks_ = 3;
    int captiveChecksLeft_ = 0;
    bool rightDenied_ = false;
    bool monitoringFails_ = false;
    std::optional<std::string> current_;
    std::optional<std::string> lastJoined_;
    std::map<std::string, std::string> storedPasswords_;
    std::map<std::string, Enterprise> storedEnterprise_;
    std::map<std::string, platform::Value> trust_;
    std::map<std::string, std::string> savedConfigurations_;  // identifier -> SSID
    int nextSave_ = 1;
    SSIDChangeHandler ssidChanged_;
    std::function<void(const platform::wifi::JoinRequest&)> joinObserver_;
};

}  // namespace fakes
