#pragma once
// The Wi-Fi join dialog of this system: a modal sheet on the setup window
// that asks what the chosen network needs (a password; or an 802.1X user
// name, password and whether to trust the network's certificate) and joins
// it through the Wi-Fi service. With no network chosen it first asks which:
// one of those a scan finds nearby, or another typed by name with its kind
// of security, and then what that one needs. An open network chosen before
// the sheet is joined without asking. The nearby networks are those of the
// Wi-Fi list the model already holds (named once with useNetworksOf, before
// the first join): the sheet scans nothing itself.
//
// joinScanResult is called off the main thread; the sheet runs on the main
// thread; the join itself runs on a background queue; `done` is called
// exactly once: nothing when joined, the service's error, or
// kErrorJoinCancelled when the person cancelled or there was no window.

#include "platform/wifi/WiFiJoinInterface.h"

#include <functional>
#include <memory>

class WiFiManagerProtocol;
namespace platform::ui {
class Window;
}
namespace platform::wifi {
class WiFiService;
}

namespace network {

class WiFiJoinSheet final : public platform::wifi::WiFiJoinInterface {
public:
    static constexpr const char* kSheetIdentifier = "WiFiJoin.Sheet";
    static constexpr const char* kNetworkChoice = "WiFiJoin.Network";
    static constexpr const char* kNetworkNameField = "WiFiJoin.NetworkName";
    static constexpr const char* kSecurityChoice = "WiFiJoin.Security";
    static constexpr const char* kUsernameField = "WiFiJoin.Username";
    static constexpr const char* kPasswordField = "WiFiJoin.Password";
    static constexpr const char* kTrustCheckbox = "WiFiJoin.Trust";
    static constexpr const char* kJoinButton = "WiFiJoin.Join";
    static constexpr const char* kCancelButton = "WiFiJoin.Cancel";

    // `window` finds the window to attach the sheet to (main thread); by
    // default the application's key window.
    explicit WiFiJoinSheet(std::shared_ptr<platform::wifi::WiFiService> service,
                           std::function<platform::ui::Window*()> window = {});

    // The model whose Wi-Fi list the sheet offers, read on the main thread
    // when the sheet opens. The model owns the sheet, so it is named
    // afterwards and held weakly; without one the sheet offers only a
    // network typed by name.
    void useNetworksOf(std::weak_ptr<const WiFiManagerProtocol> model) { model_ = std::move(model); }

    void joinScanResult(const platform::wifi::DisplayedScanResult& result,
                        std::optional<platform::wifi::WiFiAuthorization> authorization, Completion done) override;

private:
    class Controller;
    std::shared_ptr<platform::wifi::WiFiService> service_;
    std::function<platform::ui::Window*()> window_;
    std::weak_ptr<const WiFiManagerProtocol> model_;
};

}  // namespace network
