#pragma once
// The migration framework's Wi-Fi controller: the name and base-station
// identifier of the Wi-Fi network this computer is on. The Wi-Fi service is
// asked off the window's thread (each of its questions waits for an answer),
// once when the controller starts and again on each network change the
// service announces; observers hear the values on the main queue, at once
// with the last known ones and after each change.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class DispatchQueue;
}
namespace platform::wifi {
class WiFiService;
}

class MigrationWiFiController : public std::enable_shared_from_this<MigrationWiFiController> {
    struct Token {};

public:
    using Observer = std::function<void(const std::string& networkName, const std::string& bssName)>;

    // Starts watching `service` (nothing to watch without one: the names stay empty).
    static std::shared_ptr<MigrationWiFiController> make(std::shared_ptr<platform::wifi::WiFiService> service);
    // The process's controller over the platform's Wi-Fi service, made on first use (main thread).
    static std::shared_ptr<MigrationWiFiController> shared();
    MigrationWiFiController(Token, std::shared_ptr<platform::wifi::WiFiService> service);

    // Main thread. Held until the returned token goes.
    std::shared_ptr<void> observe(Observer observer);
    std::string currentWirelessNetworkName() const;
    std::string currentWirelessBSSName() const;

private:
    void start();
    void refresh();
    void tellObservers();

    std::shared_ptr<platform::wifi::WiFiService> service_;
    std::shared_ptr<platform::DispatchQueue> queue_;
    mutable std::mutex mutex_;
    std::string networkName_;
    std::string bssName_;
    std::vector<std::weak_ptr<Observer>> observers_;
};
