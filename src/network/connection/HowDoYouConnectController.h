#pragma once
// The connection-choice pane: three radio buttons (Wi-Fi, other network
// options, no internet for now). Each time it is about to show it selects
// the hardware's default (Wi-Fi when there is Wi-Fi hardware, else the wired
// options) and hides the no-internet choice when a connection is required.
// The flow item reads the choice on the main thread when Continue is pressed.

#include "network/connection/NetworkingPelwickViewController.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform::ui {
class Button;
}

namespace network {

class WiFiManagerInterface;

enum class HowDoYouConnectSelection : std::uint64_t { OtherNetworkOptions = 0, WiFi = 1, NoInternet = 2 };

class HowDoYouConnectController : public NetworkingPelwickViewController {
public:
    static constexpr const char* kIdentifier = "HowDoYouConnect";
    static constexpr const char* kInterfaceName = "HowDoYouConnectView";
    static constexpr const char* kWiFiButton = "HowDoYouConnect.WiFi";
    static constexpr const char* kEthernetButton = "HowDoYouConnect.Ethernet";
    static constexpr const char* kNoInternetButton = "HowDoYouConnect.NoInternet";

    HowDoYouConnectController(std::shared_ptr<NetworkingManagerInterface> manager,
                              std::shared_ptr<WiFiManagerInterface> wifiManager);
    static std::shared_ptr<HowDoYouConnectController> make(std::shared_ptr<NetworkingManagerInterface> manager,
                                                           std::shared_ptr<WiFiManagerInterface> wifiManager);

    HowDoYouConnectSelection connectionSelection() const { return selection_.load(); }
    void connectionRadioButtonClicked(const platform::ui::Button& sender);

    std::shared_ptr<platform::ui::Button> wifiButton() const { return wifiButton_; }
    std::shared_ptr<platform::ui::Button> ethernetButton() const { return ethernetButton_; }
    std::shared_ptr<platform::ui::Button> noInternetButton() const { return noInternetButton_; }

    void willBecomeVisible() override;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::ui::Button> makeButton(const char* titleKey, const char* identifier);
    void select(HowDoYouConnectSelection selection);

    std::shared_ptr<WiFiManagerInterface> wifiManager_;
    std::atomic<HowDoYouConnectSelection> selection_{HowDoYouConnectSelection::NoInternet};
    std::shared_ptr<platform::ui::Button> wifiButton_;
    std::shared_ptr<platform::ui::Button> ethernetButton_;
    std::shared_ptr<platform::ui::Button> noInternetButton_;
};

}  // namespace network
