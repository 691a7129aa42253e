#pragma once
// The message session of a nearby-device pairing as it crosses the bus: the
// phone's Wi-Fi passwords and its account's identity token travel as secrets,
// so that they are Secrets on both ends and never sit in a Value that could
// be logged or persisted on the way.
//
// The plain session (as the phone hands it over) is a dictionary:
//   "Identifier"   string
//   "Information"  the settings record (ProximityInformation.h), whose
//                  "wifiPasswords" is an array of strings (or placeholders)
//   "Account"      {"AccountName": string, "IdentityToken": string}
// Sealed, the record's "wifiPasswords" holds `true` where the phone sent a
// password and `false` for its placeholder, and each password is the secret
// "WiFiPassword.<index>"; the account's token is the secret "IdentityToken".

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/proximity/ProximityInformation.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::proximity {

inline constexpr const char* kMessageSessionIdentityTokenKey = "IdentityToken";

// The secret keys a sealed session may carry, for the bus members that pass it.
const std::vector<std::string>& messageSessionSecretKeys();

// The session with its passwords and token moved into secrets; a list of
// passwords past the record's limit is dropped whole (as the record's coder
// refuses it). A null session stays empty; a token that is no text is dropped.
ipc::SecretDictionary sealMessageSession(const Value& session);

// The settings record of a sealed session, decoded with the record's coder,
// the passwords taken from the secrets; nothing without a record.
std::optional<ProximityInformation> messageSessionInformation(const ipc::SecretDictionary& session);

// The account the phone signs in: its name and token; nothing without both.
struct MessageSessionAccount {
    std::string accountName;
    Secret identityToken;
};
std::optional<MessageSessionAccount> messageSessionAccount(const ipc::SecretDictionary& session);

}  // namespace platform::proximity
