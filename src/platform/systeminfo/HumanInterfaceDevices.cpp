/*
 * Turns one property list into a list of devices and a list of vendor identifiers. read() loads
 * the file, requires a dictionary at its root and passes each device dictionary to deviceFrom(),
 * whose typed lookups turn a missing key or a wrong type into nothing. Only an unusable file makes
 * the whole read fail; a bad entry costs no more than itself.
 */
#include "platform/systeminfo/HumanInterfaceDevices.h"

#include "platform/foundation/Value.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <limits>

namespace platform::systeminfo {
namespace {

// The pointer leads into the dictionary itself, so it is good only while that dictionary lives and
// is not changed.
const Value* entry(const Dictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> integerEntry(const Dictionary& dictionary, std::string_view key) {
    const Value* value = entry(dictionary, key);
    return value ? value->integerValue() : std::nullopt;
}

const Array* arrayEntry(const Dictionary& dictionary, std::string_view key) {
    const Value* value = entry(dictionary, key);
    return value ? value->arrayValue() : nullptr;
}

HumanInterfaceDevice deviceFrom(const Dictionary& d) {
    HumanInterfaceDevice device;
    device.usagePage = integerEntry(d, "DeviceUsagePage");
    device.usage = integerEntry(d, "DeviceUsage");
    if (const Value* product = entry(d, "Product"); product && product->stringValue())
        device.product = *product->stringValue();
    device.vendorID = integerEntry(d, "VendorID");
    return device;
}

}  // namespace

std::filesystem::path HumanInterfaceDevices::path() { return fs::underRoot("/var/lib/arvenel/services/hid.plist"); }

std::optional<HumanInterfaceDevices> HumanInterfaceDevices::read() {
    auto value = fs::readPropertyListFile(path(), {.noFollow = true, .rootType = Value::Type::Dictionary});
    if (!value || !value->dictionaryValue()) return std::nullopt;
    const Dictionary& facts = *value->dictionaryValue();

    HumanInterfaceDevices found;
    if (const Array* devices = arrayEntry(facts, "Devices")) {
        // An item that is not a dictionary is skipped, but an empty dictionary still adds a
        // device, with all its fields unset.
        for (const Value& device : *devices)
            if (device.dictionaryValue()) found.devices.push_back(deviceFrom(*device.dictionaryValue()));
    }
    if (const Array* vendors = arrayEntry(facts, "MakerVendorIDs")) {
        for (const Value& vendor : *vendors) {
            auto id = vendor.integerValue();
            // The range is checked before the cast, which would otherwise wrap: 4294967296 would
            // become 0, and -1 would become 4294967295.
            if (id && *id >= 0 && *id <= std::numeric_limits<std::uint32_t>::max())
                found.makerVendorIDs.push_back(static_cast<std::uint32_t>(*id));
        }
    }
    return found;
}

}  // namespace platform::systeminfo
