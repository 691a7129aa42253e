/*
 * Reads and writes preference values, but only in a fixed list of domains and under keys that pass
 * a check. Reads and writes go through domain(), which refuses names off the list and otherwise
 * opens the current user's preferences under the given home. Writers check first, then change
 * values, then synchronize, and their result is that of the synchronizing.
 */
#include "platform/services/useragent/UserDefaults.h"

#include <algorithm>

namespace platform::services::useragent {

const std::vector<std::string>& UserDefaults::allowedDomains() {
    static const std::vector<std::string> domains = {
        kSetupRecordDomain,        "corvane.loginwindow",    kGlobalDomain,
        "corvane.universalaccess", "corvane.Accessibility",  "corvane.speech.voice.prefs",
        kAgentDomain,
    };
    return domains;
}

bool UserDefaults::isAllowedDomain(std::string_view domain) {
    const auto& domains = allowedDomains();
    return std::find(domains.begin(), domains.end(), domain) != domains.end();
}

// The limit counts bytes, not characters. Bytes from 0x80 up pass, so UTF-8 keys are accepted.
bool UserDefaults::isValidKey(std::string_view key) {
    return !key.empty() && key.size() <= 256 && std::none_of(key.begin(), key.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 would be negative and fail the test below; as
        // unsigned it is 195 and passes.
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

Error UserDefaults::refusal(std::string_view why) {
    return Error("corvane.hxuseragent", 1, Value::dictionary({{kErrorLocalizedDescriptionKey, std::string(why)}}));
}

std::optional<Preferences> UserDefaults::domain(std::string_view name) const {
    if (!isAllowedDomain(name))
        return std::nullopt;
    return Preferences(std::string(name), PrefUser::Current, PrefHost::Any, home_);
}

// A refused domain and a bad key both read as nothing, not as false.
std::optional<bool> UserDefaults::readBool(std::string_view key, std::string_view domainName) const {
    auto preferences = domain(domainName);
    if (!preferences || !isValidKey(key))
        return std::nullopt;
    return preferences->boolValue(key);
}

bool UserDefaults::writeBool(bool value, std::string_view key, std::string_view domainName, Error* error) const {
    Dictionary values{{std::string(key), Value(value)}};
    return writeValues(values, domainName, error);
}

bool UserDefaults::clear(std::string_view key, std::string_view domainName, Error* error) const {
    auto preferences = domain(domainName);
    if (!preferences || !isValidKey(key)) {
        if (error)
            *error = refusal("The domain or the key may not be written");
        return false;
    }
    preferences->remove(key);
    return preferences->synchronize(error);
}

bool UserDefaults::writeValues(const Dictionary& values, std::string_view domainName, Error* error) const {
    auto preferences = domain(domainName);
    // Every key is checked before the first is set, so one bad key refuses the whole dictionary.
    // 512 entries pass, 513 do not.
    bool keysValid = values.size() <= kMaxKeysPerWrite && std::all_of(values.begin(), values.end(), [](const auto& e) {
                         return isValidKey(e.first);
                     });
    if (!preferences || !keysValid) {
        if (error)
            *error = refusal("The domain or the keys may not be written");
        return false;
    }
    for (const auto& [key, value] : values)
        preferences->set(key, value);
    return preferences->synchronize(error);
}

}  // namespace platform::services::useragent
