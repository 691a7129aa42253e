#pragma once
// The Wi-Fi service through the platform-services process
// ("corvane.platform.WiFi"). Each operation waits for the answer, at most
// the client's bound: call them off the main thread. A process that is
// missing, refuses or stays silent gives the operation's failure (an error of
// kErrorServiceUnavailable, an empty list, false, a non-zero status), once,
// with a log line.
//
// SSID changes: the service does not signal them across the bus; this client
// reports the changes its own joins and restores make, which are the only
// ones the setup program causes.

#include "platform/ipc/Call.h"
#include "platform/log/Log.h"
#include "platform/wifi/WiFiService.h"

#include <memory>
#include <mutex>
#include <variant>

namespace platform::platformd {
class PlatformServiceClient;
}

namespace platform::wifi {

class WiFiServiceClient final : public WiFiService {
public:
    // `busAddress` empty: the system bus.
    explicit WiFiServiceClient(std::string busAddress = {});
    ~WiFiServiceClient() override;

    std::vector<std::string> interfaceNames() override;
    bool powerOn(const std::string& interfaceName) override;
    std::optional<Error> setPower(const std::string& interfaceName, bool on) override;
    ScanResult scan(const std::string& interfaceName, const std::optional<std::string>& ssid = {}) override;
    std::optional<WiFiNetwork> currentNetwork(const std::string& interfaceName) override;
    std::optional<WiFiNetwork> lastJoinedNetwork(const std::string& interfaceName) override;
    std::optional<Error> join(const std::string& interfaceName, const JoinRequest& request) override;
    bool networkIsCaptive(const std::string& interfaceName) override;
    bool captiveLoginIsRunning() override;
    StoredPassword storedPassword(const Data& ssid) override;
    StoredEnterpriseCredentials storedEnterpriseCredentials(const Data& ssid) override;
    Value trustExceptions(const std::string& domain, const std::string& ssid) override;
    SavedJoinConfiguration saveJoinConfiguration(const std::string& interfaceName) override;
    std::optional<Error> restoreJoinConfiguration(const std::string& interfaceName,
                                                  const std::string& identifier) override;
    std::optional<Error> obtainWiFiRight() override;
    std::optional<Error> stopHostAPMode(const std::string& interfaceName) override;
    std::optional<Error> monitorSSIDChanges(SSIDChangeHandler handler) override;

private:
    using Outcome = std::variant<ipc::Arguments, Error>;
    // Calls `member` and waits for its answer (bounded by the client).
    Outcome call(const char* member, ipc::Arguments arguments, std::vector<ipc::WireType> replyTypes);
    // The answer's values, or nothing with a log line when the call failed.
    std::optional<ipc::Arguments> answer(const char* member, ipc::Arguments arguments,
                                         std::vector<ipc::WireType> replyTypes, Error* error = nullptr);
    void noteSSIDChange(const std::string& interfaceName);

    platform::log::Logger log_{"corvane.platform", "wifi"};
    std::unique_ptr<platform::platformd::PlatformServiceClient> client_;
    std::mutex mutex_;
    SSIDChangeHandler ssidChanged_;
};

}  // namespace platform::wifi
