#pragma once
// The human-interface event system's devices (a stand-in).
//
// They come from var/lib/arvenel/services/hid.plist under the root (set by a
// machine description's `services.hid`), a dictionary:
//
//   "Devices"         array of dictionaries, one per attached device:
//     "DeviceUsagePage" integer (1: generic desktop)
//     "DeviceUsage"     integer (6 on the generic-desktop page: keyboard)
//     "Product"         string: the product's name
//     "VendorID"        integer: the maker's vendor identifier
//   "MakerVendorIDs"  array of integers: the vendor identifiers of the
//                     platform's maker; empty unless configured, so no device
//                     counts as the maker's until a machine names them.
//
// A missing or damaged file means the event system cannot be reached. An
// entry of another type reads as absent; a "Devices" or "MakerVendorIDs"
// that is not an array reads as empty, and a vendor identifier outside the
// 32-bit range is left out of the maker's list. Every call reads the file
// again. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::systeminfo {

struct HumanInterfaceDevice {
    std::optional<std::int64_t> usagePage;
    std::optional<std::int64_t> usage;
    std::optional<std::string> product;
    // As written: callers decide what a valid identifier is.
    std::optional<std::int64_t> vendorID;
};

struct HumanInterfaceDevices {
    std::vector<HumanInterfaceDevice> devices;
    std::vector<std::uint32_t> makerVendorIDs;

    // Nothing when the event system cannot be reached.
    static std::optional<HumanInterfaceDevices> read();
    static std::filesystem::path path();
};

}  // namespace platform::systeminfo
