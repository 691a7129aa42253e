#pragma once
// The manual wired-network pane: the IPv4 method menu and the address, mask,
// router, name-server, search-domain and DHCP client identifier fields, each
// row shown or hidden by the method. It opens on the machine's configured
// method, pre-fills from the present configuration the first time it shows,
// and writes what is typed into the networking manager's wired settings as
// it is typed. validateInput() (main thread) splits an address typed with a
// prefix length and checks the addresses before the flow item applies them.

#include "network/connection/EthernetInput.h"
#include "network/connection/NetworkingPelwickViewController.h"
#include "platform/ui/Subscription.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::ui {
class PopUpButton;
class TextField;
class View;
}  // namespace platform::ui

namespace network {

class EthernetManualSetupController : public NetworkingPelwickViewController {
public:
    static constexpr const char* kIdentifier = "EthernetSetup";
    static constexpr const char* kInterfaceName = "WiredNetworkManualSetupView";
    static constexpr const char* kMethodMenu = "EthernetSetup.Method";
    static constexpr const char* kIPAddressField = "EthernetSetup.IPAddress";
    static constexpr const char* kSubnetMaskField = "EthernetSetup.SubnetMask";
    static constexpr const char* kRouterField = "EthernetSetup.Router";
    static constexpr const char* kDNSField = "EthernetSetup.DNS";
    static constexpr const char* kSearchDomainsField = "EthernetSetup.SearchDomains";
    static constexpr const char* kDHCPClientIDField = "EthernetSetup.DHCPClientID";
    static constexpr const char* kIPAddressInvalidMark = "EthernetSetup.IPAddressInvalid";
    static constexpr const char* kSubnetMaskInvalidMark = "EthernetSetup.SubnetMaskInvalid";
    static constexpr const char* kRouterInvalidMark = "EthernetSetup.RouterInvalid";

    explicit EthernetManualSetupController(std::shared_ptr<NetworkingManagerInterface> manager);
    static std::shared_ptr<EthernetManualSetupController> make(std::shared_ptr<NetworkingManagerInterface> manager);

    std::int64_t ethernetConfigMethodIndex() const { return methodIndex_.load(); }
    void setEthernetConfigMethodIndex(std::int64_t index);
    std::int64_t lastConfigMethodIndex() const { return lastMethodIndex_; }
    bool initializedFromDefaults() const { return initializedFromDefaults_; }
    EthernetRows rows() const { return EthernetRows::forMethodIndex(ethernetConfigMethodIndex()); }
    bool ipAddressInvalid() const { return ipAddressInvalid_; }
    bool subnetInvalid() const { return subnetInvalid_; }
    bool routerInvalid() const { return routerInvalid_; }

    void willBecomeVisible() override;
    // Main thread: ends editing, splits a prefix length off the address,
    // checks the addresses, marks and focuses the first bad field.
    bool validateInput();
    // The window disables the pane's controls while Continue is handled, so a
    // field chosen for the focus then gets it when they are enabled again.
    void setControlsEnabled(bool enabled) override;

protected:
    void viewDidLoad() override;

private:
    struct Row {
        std::shared_ptr<platform::ui::View> view;
        std::shared_ptr<platform::ui::TextField> field;
        std::shared_ptr<platform::ui::TextField> invalidMark;
        platform::ui::Subscription edits;
    };
    Row makeRow(const char* labelKey, const char* identifier, const char* invalidIdentifier, bool multiline);
    void prePopulate();
    void setManagerConfigMethod();
    void fieldsFromManager();
    void fieldEdited();
    void reflectState();

    std::atomic<std::int64_t> methodIndex_{0};
    std::int64_t lastMethodIndex_ = 0;
    bool initializedFromDefaults_ = false;
    bool ipAddressInvalid_ = false;
    bool subnetInvalid_ = false;
    bool routerInvalid_ = false;
    std::shared_ptr<platform::ui::PopUpButton> methodMenu_;
    Row ipAddress_, subnetMask_, router_, dns_, searchDomains_, dhcpClientID_;
    platform::ui::TextField* pendingFocus_ = nullptr;  // main thread
};

}  // namespace network
