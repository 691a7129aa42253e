/*
 * Splits entries between a map of plain values and a map of secrets; the setters move a key from
 * one map to the other, so the latest call decides its kind.
 */
#include "platform/ipc/SecretDictionary.h"

#include <algorithm>

namespace platform::ipc {

SecretDictionary SecretDictionary::fromDictionary(Dictionary dictionary, const std::vector<std::string>& secretKeys) {
    SecretDictionary result;
    for (auto& [key, value] : dictionary) {
        bool isSecretKey = std::find(secretKeys.begin(), secretKeys.end(), key) != secretKeys.end();
        // Both conditions count: with "pin" as a secret key, the text "7" goes to secrets_, but
        // the number 7 stays a plain value.
        if (isSecretKey && value.isString()) {
            std::string* text = const_cast<std::string*>(value.stringValue());
            result.secrets_.emplace(key, Secret(*text));
            // Must follow the Secret's construction, which reads this text.
            secureWipe(text->data(), text->size());
            continue;
        }
        result.values_.emplace(key, std::move(value));
    }
    return result;
}

const Value* SecretDictionary::value(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

const Secret* SecretDictionary::secret(std::string_view key) const {
    auto it = secrets_.find(key);
    return it == secrets_.end() ? nullptr : &it->second;
}

void SecretDictionary::setValue(std::string key, Value value) {
    // Comes before the key is moved from, and keeps it from staying in both maps.
    secrets_.erase(key);
    values_[std::move(key)] = std::move(value);
}

void SecretDictionary::setSecret(std::string key, Secret secret) {
    values_.erase(key);
    secrets_.insert_or_assign(std::move(key), std::move(secret));
}

bool SecretDictionary::contains(std::string_view key) const {
    return values_.find(key) != values_.end() || secrets_.find(key) != secrets_.end();
}

std::string SecretDictionary::description() const {
    Value shown{values_};
    // Reads only the key; the secret itself is not touched.
    for (const auto& entry : secrets_)
        shown[entry.first] = "<private>";
    return shown.description();
}

}  // namespace platform::ipc
