#pragma once
// The agent's access to its user's preference domains
// (<home>/.config/arvenel/preferences/<domain>.plist, see platform/prefs).
// Callers name the domain and the keys; only the domains listed here may be
// read or written, so a caller cannot reach any other file of the user:
//
//   "corvane.Arvenel"          the per-user setup record (and its readers)
//   "corvane.loginwindow"      the per-user launch of setup at the next login
//   "arvenel.global"           values every application of the user shares
//                              (appearance, locale)
//   "corvane.universalaccess", "corvane.Accessibility", "corvane.speech.voice.prefs"
//                              the accessibility settings carried to a new user
//   "corvane.hxuseragent"      what the agent keeps for itself (resume settings)
//
// Keys are 1 to 256 bytes without control characters; a dictionary written
// at once holds at most 512 keys.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/prefs/Preferences.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services::useragent {

class UserDefaults {
public:
    static constexpr const char* kSetupRecordDomain = "corvane.Arvenel";
    static constexpr const char* kGlobalDomain = "arvenel.global";
    static constexpr const char* kAgentDomain = "corvane.hxuseragent";
    static constexpr std::size_t kMaxKeysPerWrite = 512;

    // `home` is the user's home as a path of the system.
    explicit UserDefaults(std::string home) : home_(std::move(home)) {}

    static const std::vector<std::string>& allowedDomains();
    static bool isAllowedDomain(std::string_view domain);
    static bool isValidKey(std::string_view key);

    // Nothing when the domain is not allowed.
    std::optional<Preferences> domain(std::string_view name) const;

    // The operations of the agent's callers; false (or an error) for a domain
    // not allowed, a bad key, or a store that could not be written.
    std::optional<bool> readBool(std::string_view key, std::string_view domain) const;
    bool writeBool(bool value, std::string_view key, std::string_view domain, Error* error) const;
    bool clear(std::string_view key, std::string_view domain, Error* error) const;
    bool writeValues(const Dictionary& values, std::string_view domain, Error* error) const;

    static Error refusal(std::string_view why);

private:
    std::string home_;
};

}  // namespace platform::services::useragent
