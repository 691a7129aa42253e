/*
 * Fills a default state from a property list under the root; an unreadable file returns the
 * defaults at once, and each entry is converted on its own, so a wrong type in one does not affect
 * the other.
 */
#include "platform/devicelocating/DeviceLocating.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::devicelocating {

std::filesystem::path DeviceLocating::factsPath() {
    return fs::underRoot("/var/lib/arvenel/services/device-locating.plist");
}

DeviceLocatingState DeviceLocating::state() {
    DeviceLocatingState state;
    auto facts = fs::readPropertyListFile(factsPath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!facts) return state;
    if (const Value* enabled = facts->find("Enabled")) state.enabled = enabled->boolValue().value_or(false);
    if (const Value* account = facts->find("AccountName"))
        if (auto name = account->stringValue()) state.accountName = *name;
    return state;
}

}  // namespace platform::devicelocating
