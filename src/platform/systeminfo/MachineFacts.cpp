/*
 * Reads two property lists, one of facts about the computer and one of its network interfaces,
 * into plain structs. Both readers go through readDictionary() and then pick out entries with
 * typed lookups, so a wrong type is handled like a missing key. They differ on failure:
 * MachineFacts::read() returns a struct with its defaults, while NetworkInterface::list() returns
 * nothing, which a caller can tell from an empty list.
 */
#include "platform/systeminfo/MachineFacts.h"

#include "platform/foundation/Value.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::systeminfo {
namespace {

// Returns a copy of the dictionary, because the value that holds it ends with this function. The
// root type is checked again here before the pointer is followed.
std::optional<Dictionary> readDictionary(const std::filesystem::path& path) {
    auto value = fs::readPropertyListFile(path, {.noFollow = true, .rootType = Value::Type::Dictionary});
    if (!value || !value->dictionaryValue()) return std::nullopt;
    return *value->dictionaryValue();
}

const Value* entry(const Dictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::optional<std::string> stringEntry(const Dictionary& dictionary, std::string_view key) {
    const Value* value = entry(dictionary, key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

// A missing entry and one that is not a boolean both read as false, so a caller cannot tell them
// from a stored false.
bool flagEntry(const Dictionary& dictionary, std::string_view key) {
    const Value* value = entry(dictionary, key);
    return value && value->boolValue().value_or(false);
}

// The match is exact and case-sensitive: "ethernet" gives Other, as does the empty string that
// stands for a missing kind.
NetworkInterface::Kind kindNamed(const std::string& name) {
    using K = NetworkInterface::Kind;
    if (name == "Ethernet") return K::Ethernet;
    if (name == "IEEE80211") return K::IEEE80211;
    if (name == "Thunderbolt") return K::Thunderbolt;
    if (name == "Bridge") return K::Bridge;
    if (name == "BluetoothPAN") return K::BluetoothPAN;
    return K::Other;
}

NetworkInterface interfaceFrom(const Dictionary& d) {
    NetworkInterface found;
    // An interface without a name is kept, with an empty string, whereas a missing hardware
    // address stays unset.
    found.name = stringEntry(d, "Name").value_or("");
    found.hardwareAddress = stringEntry(d, "HardwareAddress");
    found.builtIn = flagEntry(d, "BuiltIn");
    found.kind = kindNamed(stringEntry(d, "Kind").value_or(""));
    found.up = flagEntry(d, "Up");
    if (const Value* addresses = entry(d, "IPv4Addresses"); addresses && addresses->arrayValue()) {
        for (const Value& address : *addresses->arrayValue())
            if (address.stringValue()) found.ipv4Addresses.push_back(*address.stringValue());
    }
    return found;
}

}  // namespace

std::filesystem::path MachineFacts::path() { return fs::underRoot("/var/lib/arvenel/services/systeminfo.plist"); }

MachineFacts MachineFacts::read() {
    MachineFacts facts;
    auto dictionary = readDictionary(path());
    if (!dictionary) return facts;
    facts.modelName = stringEntry(*dictionary, "ModelName");
    facts.serialNumber = stringEntry(*dictionary, "SerialNumber");
    facts.makerProcessor = flagEntry(*dictionary, "MakerProcessor");
    facts.secureCoprocessor = flagEntry(*dictionary, "SecureCoprocessor");
    // A negative speed is left unset, since the cast to unsigned would turn -1 into
    // 18446744073709551615.
    if (const Value* speed = entry(*dictionary, "ProcessorSpeed"); speed && speed->integerValue() &&
                                                                   *speed->integerValue() >= 0)
        facts.processorSpeed = static_cast<std::uint64_t>(*speed->integerValue());
    return facts;
}

std::filesystem::path NetworkInterface::path() {
    return fs::underRoot("/var/lib/arvenel/services/network-interfaces.plist");
}

std::optional<std::vector<NetworkInterface>> NetworkInterface::list() {
    auto dictionary = readDictionary(path());
    if (!dictionary) return std::nullopt;
    const Value* interfaces = entry(*dictionary, "Interfaces");
    // An "Interfaces" entry that is no array fails the whole list; an empty array succeeds with no
    // interfaces. Items that are not dictionaries are passed over below.
    if (!interfaces || !interfaces->arrayValue()) return std::nullopt;
    std::vector<NetworkInterface> found;
    for (const Value& item : *interfaces->arrayValue())
        if (item.dictionaryValue()) found.push_back(interfaceFrom(*item.dictionaryValue()));
    return found;
}

}  // namespace platform::systeminfo
