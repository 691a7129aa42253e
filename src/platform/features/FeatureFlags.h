#pragma once
// The feature-flag service: whether a flag of a domain is enabled on this
// system. Flags are declared in etc/arvenel/features.plist under the root, a
// dictionary of domains, each a dictionary of flag names to booleans:
//
//   { "Arvenel": { "dravik_by_default": true, "force_mdm_enroll": false } }
//
// A missing or unreadable file, a missing domain or flag, or a value that is
// not a boolean reads as disabled. The file is read on every call, so a flag
// switched on shows at the next question.

#include <filesystem>
#include <string_view>

namespace platform {

class FeatureFlags {
public:
    static bool isEnabled(std::string_view domain, std::string_view flag);

    static std::filesystem::path filePath();
};

}  // namespace platform
