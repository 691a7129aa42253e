/*
 * Splits a session dictionary into plain values and secrets, and reads the parts back. Sealing
 * stores each password under a key made from its index and leaves a boolean in its place; reading
 * takes the length of that boolean list and rebuilds the passwords through the same keys. Both
 * directions and the published key list must therefore use passwordKey(), or passwords would
 * silently go missing.
 */
#include "platform/proximity/ProximityMessageSession.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace platform::proximity {

namespace {

std::string passwordKey(std::size_t index) { return fmt::format("WiFiPassword.{}", index); }

}  // namespace

// Built once, on the first call: the token's key and indices 0 to 63, 65 keys in all. Sealing
// never uses a higher index, because a longer list yields no secrets.
const std::vector<std::string>& messageSessionSecretKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> made{kMessageSessionIdentityTokenKey};
        for (std::size_t i = 0; i < ProximityInformationCoder::kMaxEntries; ++i) made.push_back(passwordKey(i));
        return made;
    }();
    return keys;
}

ipc::SecretDictionary sealMessageSession(const Value& session) {
    ipc::SecretDictionary sealed;
    const Dictionary* entries = session.dictionaryValue();
    if (!entries) return sealed;
    // A copy, so the edits below leave the caller's session unchanged.
    sealed.values() = *entries;
    Dictionary& values = sealed.values();
    if (auto information = values.find("Information"); information != values.end()) {
        Value* passwords = information->second.isDictionary() && information->second.find("wifiPasswords")
                               ? &information->second["wifiPasswords"]
                               : nullptr;
        if (passwords && passwords->isArray()) {
            const Array& given = *passwords->arrayValue();
            // An over-long list is refused whole by the record's coder: none of it is sealed.
            const bool tooMany = given.size() > ProximityInformationCoder::kMaxEntries;
            // Collected apart and stored after the loop, since `given` refers to the very array
            // being replaced. ["a", null, "b"] becomes [true, false, true] with secrets at indices
            // 0 and 2.
            Array placeholders;
            for (std::size_t i = 0; i < given.size(); ++i) {
                const std::string* password = tooMany ? nullptr : given[i].stringValue();
                // An over-long list keeps its length, with every placeholder false: the reader
                // recognises it by that length alone.
                placeholders.emplace_back(password != nullptr);
                if (password) sealed.setSecret(passwordKey(i), Secret(*password));
            }
            *passwords = Value(std::move(placeholders));
        }
    }
    if (auto account = values.find("Account"); account != values.end() && account->second.isDictionary()) {
        Dictionary& record = *account->second.dictionaryValue();
        if (auto token = record.find(kMessageSessionIdentityTokenKey); token != record.end()) {
            if (const std::string* text = token->second.stringValue())
                sealed.setSecret(kMessageSessionIdentityTokenKey, Secret(*text));
            // Erased only after the copy into the secret, because `text` points into this entry.
            record.erase(token);
        }
    }
    return sealed;
}

std::optional<ProximityInformation> messageSessionInformation(const ipc::SecretDictionary& session) {
    const Value* record = session.value("Information");
    if (!record) return std::nullopt;
    const Value* placeholders = record->find("wifiPasswords");
    if (!placeholders || !placeholders->isArray()) return ProximityInformationCoder(*record).information();
    // Past the limit the secrets are not looked up: the coder refuses the list.
    std::vector<std::optional<Secret>> passwords;
    // One more than the limit is enough for the coder to refuse the list. Cutting 70 placeholders
    // to 64 would instead make it look valid; 65 keeps it too long while bounding the lookups.
    const std::size_t count = std::min(placeholders->size(), ProximityInformationCoder::kMaxEntries + 1);
    for (std::size_t i = 0; i < count; ++i) {
        // The secret decides, not the boolean: a `true` whose secret is absent gives an empty
        // slot.
        const Secret* password = session.secret(passwordKey(i));
        passwords.push_back(password ? std::optional<Secret>(*password) : std::nullopt);
    }
    return ProximityInformationCoder(*record, std::move(passwords)).information();
}

// The token is looked up among the secrets because sealing removed it from the account's
// dictionary. The name must be non-empty text.
std::optional<MessageSessionAccount> messageSessionAccount(const ipc::SecretDictionary& session) {
    const Value* account = session.value("Account");
    const Value* name = account ? account->find("AccountName") : nullptr;
    const Secret* token = session.secret(kMessageSessionIdentityTokenKey);
    if (!name || !name->stringValue() || name->stringValue()->empty() || !token) return std::nullopt;
    return MessageSessionAccount{*name->stringValue(), *token};
}

}  // namespace platform::proximity
