#pragma once
// What the system-information service knows of this computer, and its
// network interfaces (a stand-in).
//
// The facts come from var/lib/arvenel/services/systeminfo.plist under the
// root (set by a machine description's `services.systeminfo`), a dictionary;
// a missing or damaged file, or a missing entry, gives nothing:
//
//   "ModelName"       string: the model's name ("Kivo Studio")
//   "ProcessorSpeed"  integer, hertz
//   "SerialNumber"    string, as the platform formats it
//   "MakerProcessor"  boolean: the processor is of the maker's own design
//   "SecureCoprocessor" boolean: the second hardware class, a processor of
//                     another design beside the maker's security co-processor
//
// The interfaces come from var/lib/arvenel/services/network-interfaces.plist
// (set by `services.network-interfaces`), a dictionary whose "Interfaces" is
// an array, in the platform's order, of dictionaries:
//
//   "Name"             string ("en0")
//   "HardwareAddress"  string, "aa:bb:cc:dd:ee:ff"; an interface without one
//                      has none
//   "BuiltIn"          boolean, default false
//   "Kind"             string: "Ethernet", "IEEE80211", "Thunderbolt",
//                      "Bridge" (a Thunderbolt bridge), "BluetoothPAN" or
//                      anything else
//   "Up"               boolean, default false
//   "IPv4Addresses"    array of strings ("17.1.2.3")
//
// A missing file, or one without "Interfaces", means the list cannot be
// obtained. Every call reads the files again. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::systeminfo {

struct MachineFacts {
    std::optional<std::string> modelName;
    std::optional<std::uint64_t> processorSpeed;
    std::optional<std::string> serialNumber;
    bool makerProcessor = false;
    bool secureCoprocessor = false;

    static MachineFacts read();
    static std::filesystem::path path();
};

struct NetworkInterface {
    enum class Kind { Ethernet, IEEE80211, Thunderbolt, Bridge, BluetoothPAN, Other };

    std::string name;
    std::optional<std::string> hardwareAddress;
    bool builtIn = false;
    Kind kind = Kind::Other;
    bool up = false;
    std::vector<std::string> ipv4Addresses;

    // Nothing when the list cannot be obtained.
    static std::optional<std::vector<NetworkInterface>> list();
    static std::filesystem::path path();
};

}  // namespace platform::systeminfo
