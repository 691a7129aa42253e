/*
 * Collects facts about the computer into one dictionary for a registration request. The builder
 * reads the machine facts and the interface list once each, passes that same list to both address
 * functions, and adds the version, keyboard and install-type entries through a helper that drops
 * missing or empty strings. A marker file for customised systems suppresses two of the entries.
 * The address functions work purely on the list they are given, while the others read system state
 * when they are called.
 */
#include "daemons/RegistrationMachineInfo.h"

#include "platform/build/BuildInfo.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/inputsources/InputSourceService.h"

#include <fmt/format.h>

#include <filesystem>

namespace {

using platform::Dictionary;
using platform::Value;
using platform::systeminfo::NetworkInterface;
using Interfaces = std::optional<std::vector<NetworkInterface>>;

constexpr const char* kCustomSystemMarker = "/var/db/.CorvaneCustomKivo";
constexpr const char* kInstallTypeRecord = "/var/db/.CorvaneInstallType.plist";

// An empty string counts as missing here, so callers can pass a joined list or an unchecked
// setting without testing it first.
void putIfSet(Dictionary& into, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) into.insert_or_assign(key, Value(*value));
}

// Returns a pointer to a static string, which stays valid after the call, or null when the
// interface belongs to no list. Built-in interfaces are sorted by kind; of the others only
// Bluetooth PAN is listed, so an Ethernet adapter that is not built in yields null.
const std::string* listFor(const NetworkInterface& interface) {
    static const std::string kThunderbolt = "THUNDERBOLT", kWiFi = "WIFI", kEthernet = "ETHERNET",
                             kBluetooth = "BLUETOOTH_PAN";
    using K = NetworkInterface::Kind;
    if (interface.builtIn) {
        if (interface.kind == K::Thunderbolt) return &kThunderbolt;
        if (interface.kind == K::IEEE80211) return &kWiFi;
        if (interface.kind == K::Ethernet) return &kEthernet;
        return nullptr;  // a Thunderbolt bridge goes to no list
    }
    return interface.kind == K::BluetoothPAN ? &kBluetooth : nullptr;
}

// The process's one input-source service: its layout catalogue is read once.
const platform::inputsources::InputSourceService& inputSources() {
    // A local static is built on first use, and the language guarantees that concurrent first
    // calls construct it just once.
    static const platform::inputsources::InputSourceService service;
    return service;
}

std::string enabledSelectableSources() {
    std::string joined;
    for (const std::string& identifier : inputSources().enabledIdentifiers()) {
        auto source = inputSources().sourceWithIdentifier(identifier);
        // Enabled identifiers that have no source, or whose source cannot be selected, are left
        // out. With "a", "b" and "c" enabled and "b" not selectable, the result is "a,c".
        if (!source || !source->selectCapable) continue;
        if (!joined.empty()) joined += ",";
        joined += identifier;
    }
    return joined;
}

}  // namespace

std::optional<std::string> RegistrationMachineInfo::macAddress(const Interfaces& interfaces) {
    if (!interfaces) return std::nullopt;
    // Two passes give "en0" priority wherever it stands in the list, even if it is not marked
    // built-in. An interface without a hardware address is passed over in both.
    for (const NetworkInterface& interface : *interfaces)
        if (interface.hardwareAddress && interface.name == "en0") return interface.hardwareAddress;
    for (const NetworkInterface& interface : *interfaces)
        if (interface.hardwareAddress && interface.builtIn) return interface.hardwareAddress;
    return std::nullopt;
}

Dictionary RegistrationMachineInfo::macAddresses(const Interfaces& interfaces) {
    Dictionary lists;
    if (!interfaces) return lists;
    for (const NetworkInterface& interface : *interfaces) {
        const std::string* list = interface.hardwareAddress ? listFor(interface) : nullptr;
        if (!list) continue;
        // try_emplace leaves an existing array alone and creates an empty one otherwise. As an
        // address is appended right away, no kind ends up with an empty list, and addresses keep
        // the order of the interfaces.
        auto [it, added] = lists.try_emplace(*list, Value(platform::Array{}));
        it->second.arrayValue()->push_back(Value(*interface.hardwareAddress));
    }
    return lists;
}

bool RegistrationMachineInfo::isCustomSystem() {
    std::error_code error;
    // With the error-code overload, a marker that cannot be checked counts as absent instead of
    // throwing.
    return std::filesystem::exists(platform::fs::underRoot(kCustomSystemMarker), error);
}

std::optional<std::string> RegistrationMachineInfo::installType(bool userMigrated, bool wasNetworkMigration) {
    // The marker is tested before the record is read, so a customised system reports no install
    // type even when a record exists.
    if (isCustomSystem()) return std::nullopt;
    auto record = platform::fs::readPropertyListFile(platform::fs::underRoot(kInstallTypeRecord),
                                                     {.noFollow = true, .rootType = Value::Type::Dictionary});
    if (!record || !record->dictionaryValue()) return std::nullopt;
    auto it = record->dictionaryValue()->find("InstallType");
    if (it == record->dictionaryValue()->end() || !it->second.stringValue() || it->second.stringValue()->empty())
        return std::nullopt;
    // The two flags act as bits: 1 for a migrated user, 2 for a network migration. A recorded
    // "Base" with both set becomes "Base3", and with neither "Base0", so the digit is present in
    // either case.
    return fmt::format("{}{}", *it->second.stringValue(), (userMigrated ? 1 : 0) + (wasNetworkMigration ? 2 : 0));
}

Dictionary RegistrationMachineInfo::build(bool userMigrated, bool wasNetworkMigration,
                                          const std::optional<std::string>& keyboardInputDefault) {
    Dictionary info;
    const auto facts = platform::systeminfo::MachineFacts::read();
    const auto interfaces = NetworkInterface::list();
    putIfSet(info, "MachineTypeName", facts.modelName);
    if (facts.processorSpeed) info.insert_or_assign("MachineSpeed", Value(fmt::format("{}", *facts.processorSpeed)));
    putIfSet(info, "EthernetAddress", macAddress(interfaces));
    info.insert_or_assign("MAC_Addresses", Value(macAddresses(interfaces)));
    const auto version = platform::BuildInfo::systemVersion();
    if (version) putIfSet(info, "KivoraVersion", version->productVersion);
    putIfSet(info, "SerialNumber", facts.serialNumber);
    // The product name needs both a readable version record and a system without the custom
    // marker; the product version above needs only the record.
    if (version && !isCustomSystem()) putIfSet(info, "SoftwareName", version->productName);
    putIfSet(info, "KeyboardInputSources", enabledSelectableSources());
    putIfSet(info, "KeyboardInputDefault", keyboardInputDefault);
    putIfSet(info, "KeyboardInputSelected", inputSources().selectedIdentifier());
    putIfSet(info, "InstallType", installType(userMigrated, wasNetworkMigration));
    return info;
}
