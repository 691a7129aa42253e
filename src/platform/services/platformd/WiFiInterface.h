#pragma once
// corvane.platform.WiFi: the Wi-Fi stand-in (platform/wifi/WiFiStandIn.h)
// on the bus, for the setup program: scans, joins, the credential store, the
// captive-network state and saved join configurations. Members and their
// types are in platform/wifi/WiFiBusNames.h.
//
// Callers: root and the setup user (the default rule), taken from the bus.
// Every argument is checked before the stand-in sees it: interface names are
// short names of letters, digits, '-' and '_'; SSIDs are 1 to 32 bytes;
// identifiers are UUIDs. A refused argument gets kWiFiInvalidArgumentError
// and changes nothing. Passwords arrive as secrets and are never logged.

#include "platform/services/platformd/PlatformInterface.h"
#include "platform/wifi/WiFiBusNames.h"
#include "platform/wifi/WiFiStandIn.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::services::platformd {

class WiFiInterface final : public PlatformInterface {
public:
    static constexpr const char* kInterfaceName = platform::wifi::kWiFiInterfaceName;

    WiFiInterface();

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const override { return interface_; }

    // The checks of the arguments: the text when acceptable, else nothing.
    static std::optional<std::string> interfaceNameFrom(const Value& value);
    static std::optional<Data> ssidFrom(const Value& value);

private:
    void addQueries();
    void addJoins();
    void addStore();

    std::unique_ptr<platform::wifi::WiFiStandIn> standIn_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::platformd
