/*
 * Answers a flag question by reading the property list afresh and looking up the domain, then the
 * flag; every miss ends in false, so callers cannot tell a disabled flag from an unreadable file.
 */
#include "platform/features/FeatureFlags.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform {

std::filesystem::path FeatureFlags::filePath() {
    return fs::underRoot("/etc/arvenel/features.plist");
}

bool FeatureFlags::isEnabled(std::string_view domain, std::string_view flag) {
    auto flags = fs::readPropertyListFile(filePath());
    if (!flags) return false;
    const Value* domainFlags = flags->find(domain);
    if (!domainFlags) return false;
    const Value* value = domainFlags->find(flag);
    if (!value) return false;
    return value->boolValue().value_or(false);
}

}  // namespace platform
