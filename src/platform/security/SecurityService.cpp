/*
 * Decides whether a password item can be made from a facts file under the root, read again on each
 * call so that an edit takes effect without a restart.
 */
#include "platform/security/SecurityService.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::security {

std::filesystem::path SecurityService::factsPath() { return fs::underRoot("/var/lib/arvenel/services/security.plist"); }

std::optional<Error> SecurityService::createGenericPasswordItem() {
    auto facts = fs::readPropertyListFile(factsPath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    const Value* fails = facts ? facts->find("CreatePasswordItemFails") : nullptr;
    // A missing file, an absent key or a non-boolean value counts as success.
    if (!fails || !fails->boolValue().value_or(false)) return std::nullopt;
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, "The password item could not be created.");
    return Error(kErrorDomain, CreateItemFailed, Value(std::move(info)));
}

}  // namespace platform::security
