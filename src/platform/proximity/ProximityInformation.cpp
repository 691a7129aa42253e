/*
 * Turns a dictionary received from another device into typed, size-bounded fields, each filled or
 * left unset on its own, so that one bad entry does not cost the others. The helpers check one
 * entry each and return nullopt when it is absent, mistyped or too large, and the constructors
 * store what they return. The setters then replace single fields of the same record, and a refused
 * argument leaves the field as it was.
 */
#include "platform/proximity/ProximityInformation.h"

#include <utility>

namespace platform::proximity {

namespace {

// Builds the whole description just to measure it, so callers test the type and entry count first.
bool withinRecordLimit(const Value& value) {
    return value.description().size() <= ProximityInformationCoder::kMaxRecordBytes;
}

std::optional<std::string> text(const Value* value, std::size_t limit) {
    if (!value) return std::nullopt;
    const std::string* string = value->stringValue();
    if (!string || string->size() > limit) return std::nullopt;
    return *string;
}

std::optional<Value> dictionary(const Value* value) {
    if (!value || !value->isDictionary() || !withinRecordLimit(*value)) return std::nullopt;
    return *value;
}

// Unknown keys inside a network are kept, which is why the entry count and total size are bounded
// too. At least one of the two names must be present: {"SSID_STR": "Home"} passes, an empty
// dictionary does not.
bool isNetwork(const Value& network) {
    if (!network.isDictionary() || network.size() > 8 || !withinRecordLimit(network)) return false;
    const Value* ssid = network.find("SSID");
    const Value* name = network.find("SSID_STR");
    // An SSID is at most 32 bytes.
    if (ssid && (!ssid->isData() || ssid->dataValue()->size() > 32)) return false;
    if (name && (!name->isString() || name->stringValue()->size() > 128)) return false;
    return ssid || name;
}

// One bad network refuses the whole list. Passwords are matched to networks by position, so
// leaving out a single element would shift every later pairing.
std::optional<Array> networks(const Value* value) {
    if (!value || !value->isArray() || value->size() > ProximityInformationCoder::kMaxEntries) return std::nullopt;
    for (const Value& network : *value->arrayValue())
        if (!isNetwork(network)) return std::nullopt;
    return *value->arrayValue();
}

// An element that is not a string becomes an empty slot, never a gap, to keep the positions
// aligned with the networks: ["a", null, "b"] gives three slots with the middle one empty. An
// empty string is still a password. One string over the limit refuses the whole list.
std::optional<std::vector<std::optional<Secret>>> passwords(const Value* value) {
    if (!value || !value->isArray() || value->size() > ProximityInformationCoder::kMaxEntries) return std::nullopt;
    std::vector<std::optional<Secret>> secrets;
    for (const Value& element : *value->arrayValue()) {
        const std::string* password = element.stringValue();
        if (password && password->size() > ProximityInformationCoder::kMaxPasswordBytes) return std::nullopt;
        secrets.push_back(password ? std::optional<Secret>(Secret(*password)) : std::nullopt);
    }
    return secrets;
}

// Preferences without a language list are accepted, and their other entries are kept unread under
// the overall size limit. A malformed list drops the preferences as a whole.
std::optional<Dictionary> localePreferences(const Value* value) {
    auto preferences = dictionary(value);
    if (!preferences) return std::nullopt;
    // The languages are the one entry read: a list of short identifiers.
    if (const Value* languages = preferences->find("CorvaneLanguages")) {
        if (!languages->isArray() || languages->size() > ProximityInformationCoder::kMaxEntries) return std::nullopt;
        for (const Value& language : *languages->arrayValue())
            if (!language.isString() || language.stringValue()->size() > 64) return std::nullopt;
    }
    return *preferences->dictionaryValue();
}

}  // namespace

Value ProximityInformation::languages() const {
    if (!localePreferences) return Value();
    auto found = localePreferences->find("CorvaneLanguages");
    return found == localePreferences->end() ? Value() : found->second;
}

ProximityInformationCoder::ProximityInformationCoder(const Value& record) {
    if (!record.isDictionary()) return;
    information_.fullName = text(record.find("fullName"), kMaxTextBytes);
    information_.expressSettings = dictionary(record.find("expressSettings"));
    information_.wifiNetworks = networks(record.find("wifiNetworks"));
    information_.wifiPasswords = passwords(record.find("wifiPasswords"));
    information_.grammarInflection = dictionary(record.find("grammarInflection"));
    if (const Value* settings = record.find("accessibilitySettings");
        settings && settings->isData() && settings->dataValue()->size() <= kMaxDataBytes)
        information_.accessibilitySettings = *settings->dataValue();
    information_.localePreferences = localePreferences(record.find("localePreferences"));
}

// The delegated constructor has already filled wifiPasswords from the record; for a sealed record
// holding [true, false] that means two empty slots. The reset comes before the checks so that an
// early return leaves the field unset instead of keeping that list.
ProximityInformationCoder::ProximityInformationCoder(const Value& record, std::vector<std::optional<Secret>> passwords)
    : ProximityInformationCoder(record) {
    information_.wifiPasswords.reset();
    if (!record.isDictionary() || passwords.size() > kMaxEntries) return;
    for (const auto& password : passwords)
        if (password && password->size() > kMaxPasswordBytes) return;
    information_.wifiPasswords = std::move(passwords);
}

// The limit counts bytes, not characters, so accented letters use up more of the 32. The new
// one-element list replaces all networks decoded before.
void ProximityInformationCoder::setWiFiNetworkName(const std::string& name) {
    if (name.empty() || name.size() > 32) return;
    Data ssid(name.begin(), name.end());
    information_.wifiNetworks = Array{Value::dictionary({{"SSID", Value(std::move(ssid))}, {"SSID_STR", name}})};
}

// The single password sits at index 0, where it pairs with the one network that
// setWiFiNetworkName() stores. An empty password is accepted.
void ProximityInformationCoder::setWiFiPassword(const std::string& password) {
    if (password.size() > kMaxPasswordBytes) return;
    information_.wifiPasswords = std::vector<std::optional<Secret>>{Secret(password)};
}

// Stores the word and its number together: "feminine" gives Identifier "feminine" and Gender 2.
void ProximityInformationCoder::setGrammaticalGender(const std::string& gender) {
    std::int64_t value = 0;
    if (gender == "masculine") value = 1;
    else if (gender == "feminine") value = 2;
    else if (gender == "neuter") value = 3;
    else return;
    information_.grammarInflection = Value::dictionary({{"Identifier", gender}, {"Gender", value}});
}

}  // namespace platform::proximity
