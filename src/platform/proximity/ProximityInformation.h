#pragma once
// The settings record a nearby phone hands over after pairing, and the coder
// that builds it from the phone's dictionary.
//
// The dictionary comes from another device, so the coder trusts nothing in
// it: every key has one type and a size limit, a value of another type or
// over its limit is dropped (as if the phone had not sent it), and keys it
// does not know are dropped. Passwords become Secrets at once.
//
// The phone's keys:
//   "fullName"              string
//   "expressSettings"       dictionary
//   "wifiNetworks"          array of dictionaries {"SSID": data, "SSID_STR": string}
//   "wifiPasswords"         array, in the networks' order: a string, or any
//                           other value for the phone's null placeholder
//   "grammarInflection"     dictionary
//   "accessibilitySettings" data
//   "localePreferences"     dictionary ("CorvaneLanguages": array of strings)

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::proximity {

struct ProximityInformation {
    std::optional<std::string> fullName;
    std::optional<Value> expressSettings;
    std::optional<Array> wifiNetworks;
    std::optional<std::vector<std::optional<Secret>>> wifiPasswords;
    std::optional<Value> grammarInflection;
    std::optional<Data> accessibilitySettings;
    std::optional<Dictionary> localePreferences;

    // The "CorvaneLanguages" entry of the locale preferences; null without one.
    Value languages() const;
};

class ProximityInformationCoder {
public:
    // Limits of what the coder keeps.
    static constexpr std::size_t kMaxTextBytes = 1024;
    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxPasswordBytes = 256;
    static constexpr std::size_t kMaxDataBytes = 256 * 1024;
    // A whole nested value (express settings, inflection, locale
    // preferences, one network), by the size of its description.
    static constexpr std::size_t kMaxRecordBytes = 64 * 1024;

    // Decodes the phone's dictionary; anything not a dictionary gives an empty record.
    explicit ProximityInformationCoder(const Value& dictionary);
    // The same, with the Wi-Fi passwords already Secrets (in the networks'
    // order): the dictionary's own "wifiPasswords" is not read.
    ProximityInformationCoder(const Value& dictionary, std::vector<std::optional<Secret>> passwords);

    // The three values a tester may set by hand on an internal build.
    void setWiFiNetworkName(const std::string& name);
    void setWiFiPassword(const std::string& password);
    // "masculine", "feminine" or "neuter"; any other text is ignored.
    void setGrammaticalGender(const std::string& gender);

    ProximityInformation information() const { return information_; }

private:
    ProximityInformation information_;
};

}  // namespace platform::proximity
