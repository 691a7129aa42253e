#pragma once
// What the person chose for the wired network by hand (the manual pane): the
// method by its name in the pane's menu, and the values it needs. Nothing
// means the pane left it unset.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace network {

// The pane's method names, in the order of its menu.
inline constexpr const char* kMethodManual = "Manual";
inline constexpr const char* kMethodManualDHCP = "Manual DHCP";
inline constexpr const char* kMethodDHCP = "DHCP";
inline constexpr const char* kMethodBootP = "BootP";
inline constexpr const char* kMethodPPP = "PPP";
inline constexpr std::array<const char*, 5> kConfigurationMethods = {kMethodManual, kMethodManualDHCP, kMethodDHCP,
                                                                     kMethodBootP, kMethodPPP};

struct WiredSettings {
    std::optional<std::string> configurationMethod;
    std::optional<std::string> ipAddress;
    std::optional<std::string> subnetMask;
    std::optional<std::string> router;
    std::optional<std::vector<std::string>> dns;
    std::optional<std::vector<std::string>> searchDomains;
    std::optional<std::string> dhcpClientID;
};

}  // namespace network
