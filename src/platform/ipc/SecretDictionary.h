#pragma once
// A dictionary some of whose entries are secrets: a user-creation dictionary
// with its passwords, for instance. The plain entries are Values; the secret
// entries are Secrets that never become a Value, so they cannot be logged or
// persisted by accident, and are wiped when the dictionary goes away.
//
// On the bus both kinds travel in one "a{sv}" dictionary (the secret entries
// as strings); the receiving side names the keys that are secrets and gets
// them back as Secrets.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ipc {

class SecretDictionary {
public:
    using Secrets = std::map<std::string, Secret, std::less<>>;

    SecretDictionary() = default;
    SecretDictionary(Dictionary values, Secrets secrets = {})
        : values_(std::move(values)), secrets_(std::move(secrets)) {}

    // Splits a plain dictionary: string entries under `secretKeys` become
    // secrets (and are wiped from the source copy), the rest stays values.
    static SecretDictionary fromDictionary(Dictionary dictionary, const std::vector<std::string>& secretKeys);

    const Dictionary& values() const { return values_; }
    Dictionary& values() { return values_; }
    const Secrets& secrets() const { return secrets_; }

    const Value* value(std::string_view key) const;
    const Secret* secret(std::string_view key) const;
    void setValue(std::string key, Value value);
    void setSecret(std::string key, Secret secret);
    bool contains(std::string_view key) const;

    // The plain entries and the names of the secret ones (never their bytes),
    // for log lines.
    std::string description() const;

private:
    Dictionary values_;
    Secrets secrets_;
};

}  // namespace platform::ipc
