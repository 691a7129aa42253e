/*
 * Answers account calls from two sources: the "Cloud" entry, read again on each lookup, and the
 * account store in the user's home. The entry holds the full records with their verifiers, while
 * the store says who is signed in. Control usually runs from authenticate(), which gives out a
 * token, to signIn(), which demands that token and writes the store. Later queries find the name
 * through signedInAccounts() and take the details from the entry. The token map is the only state
 * changed in memory, so a new object knows none of the earlier tokens.
 */
#include "platform/services/useragent/CloudBackEnd.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/services/useragent/CloudAccountContract.h"
#include "platform/storage/SecretFingerprint.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace platform::services::useragent {

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Account names match without regard to case here and in the token map, so "Ann" and "ANN" are one
// account.
bool sameAccountName(std::string_view a, std::string_view b) { return lowercased(a) == lowercased(b); }

// Drops every record with the name, duplicates included. Records lacking a string "AccountName"
// match nothing and are kept.
Array withoutAccount(Array accounts, std::string_view accountName) {
    accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                  [accountName](const Value& account) {
                                      const Value* name = account.find("AccountName");
                                      return name && name->stringValue() &&
                                             sameAccountName(*name->stringValue(), accountName);
                                  }),
                   accounts.end());
    return accounts;
}

// A missing key and a value that is not a string both give an empty string, so callers test for
// emptiness alone.
std::string text(const Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.stringValue())
        return {};
    return *found->second.stringValue();
}

Error authenticationError(CloudAuthenticationCode code, const char* description) {
    return Error(kCloudAuthenticationErrorDomain, code,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value(description)}}));
}

// Having an "Error" dictionary is enough to script a failure: an empty one gives the
// authentication domain, code 0 and no description. An "Error" of another type is ignored.
std::optional<Error> scriptedError(const Value& entry) {
    const Value* error = entry.find("Error");
    if (!error || !error->isDictionary())
        return std::nullopt;
    const Value* domain = error->find("Domain");
    const Value* code = error->find("Code");
    const Value* description = error->find("Description");
    Dictionary info;
    if (description && description->stringValue())
        info.emplace(kErrorLocalizedDescriptionKey, *description);
    return Error(domain && domain->stringValue() ? *domain->stringValue() : kCloudAuthenticationErrorDomain,
                 code ? code->integerValue().value_or(0) : 0, Value(std::move(info)));
}

}  // namespace

CloudBackEnd::CloudBackEnd(std::function<Value()> entry, UserHomeFiles homeFiles)
    : entry_(std::move(entry)), homeFiles_(std::move(homeFiles)) {}

// Returns a copy of the record, since the entry it is found in is a local value that ends with
// this call. The first matching name wins if the entry lists duplicates.
std::optional<Dictionary> CloudBackEnd::account(const std::string& accountName) const {
    Value entry = entry_();
    const Value* accounts = entry.find("Accounts");
    if (!accounts || !accounts->arrayValue())
        return std::nullopt;
    for (const Value& account : *accounts->arrayValue()) {
        if (const Dictionary* record = account.dictionaryValue();
            record && sameAccountName(text(*record, "AccountName"), accountName))
            return *record;
    }
    return std::nullopt;
}

// Copies a fixed list of keys rather than removing the secret ones, so verifiers, and any key
// added to the entry later, stay out of the answer. Values that are not strings are left out.
Value CloudBackEnd::resultsOf(const Dictionary& account) {
    Dictionary results;
    for (const char* key : {"AccountName", "AccountID", "FirstName", "LastName", "AgeRange"}) {
        if (auto found = account.find(key); found != account.end() && found->second.stringValue())
            results.emplace(key, found->second);
    }
    return Value(std::move(results));
}

// Keeps only what identifies the account, so no verifier reaches the store; a missing field is
// stored as an empty string.
Dictionary CloudBackEnd::storeRecordOf(const Dictionary& account) {
    return Dictionary{{"AccountName", Value(text(account, "AccountName"))},
                      {"AccountID", Value(text(account, "AccountID"))}};
}

// Makes a 32-byte random token written as 64 hex digits and records its fingerprint under the
// lowercased name. If the random source fails, the result is an empty secret and nothing is
// recorded; tokenIsFor() refuses an empty token.
Secret CloudBackEnd::giveOutToken(const std::string& accountName) {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return Secret();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Reserving the full length keeps push_back from reallocating, which would leave pieces of the
    // token in freed memory that the wipe below cannot reach.
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first: byte 0xA7 becomes 'a' then '7'.
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0xf]);
    }
    Secret token(hex);
    secureWipe(hex.data(), hex.size());
    secureWipe(bytes.data(), bytes.size());
    // Earlier tokens stay in the map, so an account can have several valid ones at once.
    tokens_[storage::secretFingerprint(token)] = lowercased(accountName);
    return token;
}

// `wrongGuess` must not be null. It is written only when a verifier was really consulted; with no
// token or no verifier the caller's value stays as it was.
bool CloudBackEnd::isDeviceToken(const Secret& token, const Dictionary& account, bool* wrongGuess) {
    const std::string verifier = text(account, "DeviceTokenVerifier");
    if (token.empty() || verifier.empty())
        return false;
    const bool matches = directory::PasswordVerifier::verify(token, verifier);
    // A token checked against the account's verifier and found wrong is a
    // guess, throttled like a wrong password.
    *wrongGuess = !matches;
    return matches;
}

// The name must match as well as the fingerprint, so a token given out for one account does not
// open another.
bool CloudBackEnd::tokenIsFor(const Secret& token, const std::string& accountName) const {
    if (token.empty())
        return false;
    auto found = tokens_.find(storage::secretFingerprint(token));
    return found != tokens_.end() && found->second == lowercased(accountName);
}

// Checks run in a fixed order: scripted error, account, then either the token or the password and
// its code. Each failure returns at once with null results and no token; only the end of the
// method fills both.
CloudBackEnd::Authentication CloudBackEnd::authenticate(const std::string& accountName, const Secret& password,
                                                        const Secret& code, const Secret& identityToken) {
    Authentication outcome;
    Value entry = entry_();
    if (auto error = scriptedError(entry)) {
        outcome.error = std::move(error);
        return outcome;
    }
    auto record = account(accountName);
    if (!record) {
        // Same code and text as for a wrong password, so the error does not tell whether the
        // account exists. It counts as a wrong guess too.
        outcome.error = authenticationError(kIncorrectCredentials, "The account name or password is not right.");
        outcome.wrongGuess = true;
        return outcome;
    }
    if (password.empty()) {
        // An empty password selects the token path, where no code is asked. The order matters: a
        // token found in the map skips the verifier, so it is never marked as a wrong guess. An
        // unknown token on an account without "DeviceTokenVerifier" is refused with `wrongGuess`
        // still false.
        if (!tokenIsFor(identityToken, accountName) && !isDeviceToken(identityToken, *record, &outcome.wrongGuess)) {
            outcome.error = authenticationError(kUnknownIdentityToken, "The account needs its password again.");
            return outcome;
        }
    } else {
        if (!directory::PasswordVerifier::verify(password, text(*record, "PasswordVerifier"))) {
            outcome.error = authenticationError(kIncorrectCredentials, "The account name or password is not right.");
            outcome.wrongGuess = true;
            return outcome;
        }
        std::string codeVerifier = text(*record, "CodeVerifier");
        // Reached only after the password proved right, so the request for a code never answers a
        // wrong password. Leaving the code out is the normal first round and is not counted as a
        // guess.
        if (!codeVerifier.empty() && code.empty()) {
            outcome.error = authenticationError(kSecondFactorRequired, "Enter the verification code.");
            return outcome;
        }
        if (!codeVerifier.empty() && !directory::PasswordVerifier::verify(code, codeVerifier)) {
            outcome.error = authenticationError(kIncorrectCode, "The verification code is not right.");
            outcome.wrongGuess = true;
            return outcome;
        }
    }
    outcome.results = resultsOf(*record);
    // Uses the record's own spelling of the name. A fresh token is given out on both paths, which
    // lets a device's token lead to one that signIn() accepts.
    outcome.token = giveOutToken(text(*record, "AccountName"));
    return outcome;
}

// Differs from authenticate() in that an account not signed in is refused before any password
// check and is not counted as a guess.
CloudBackEnd::Authentication CloudBackEnd::reauthenticate(const std::string& accountName,
                                                          const Secret& password) const {
    Authentication outcome;
    if (auto error = scriptedError(entry_())) {
        outcome.error = std::move(error);
        return outcome;
    }
    auto record = signedInAccount(accountName);
    if (!record) {
        outcome.error = authenticationError(kUnknownIdentityToken, "The account needs its password again.");
        return outcome;
    }
    if (password.empty() || !directory::PasswordVerifier::verify(password, text(*record, "PasswordVerifier"))) {
        outcome.error = authenticationError(kIncorrectCredentials, "The account name or password is not right.");
        // An empty password gets the same error as a wrong one, but nothing was checked, so it is
        // not a guess.
        outcome.wrongGuess = !password.empty();
    }
    return outcome;
}

// Accepts only tokens from giveOutToken(); a device's token has to go through authenticate()
// first. The token is not used up by this call. `error` may be null for the refusal here.
bool CloudBackEnd::signIn(const std::string& accountName, const Secret& identityToken, const Value& services,
                          Error* error) {
    auto record = account(accountName);
    if (!record || !tokenIsFor(identityToken, accountName)) {
        if (error)
            *error = authenticationError(kUnknownIdentityToken, "The account needs its password again.");
        return false;
    }
    Dictionary stored = storeRecordOf(*record);
    if (services.arrayValue())
        stored.emplace("Services", services);
    // Removing the old record first keeps one record per account and moves it to the end: signing
    // in "ann" over [Ann, Bob] gives [Bob, Ann]. The old "Services" go with it, even when the new
    // call brings no array. This reads the store itself, so an account signed in only through
    // "SignedIn" is not carried over.
    Array accounts = withoutAccount(homeFiles_.readAccountStore().value_or(Array{}), accountName);
    accounts.push_back(Value(std::move(stored)));
    return writeStore(std::move(accounts), error);
}

// A store that can be read wins outright, and the entry is not consulted. Otherwise "SignedIn"
// must be true and the first account a dictionary; its record is cut to the store's form so
// callers see one shape.
Array CloudBackEnd::signedInAccounts() const {
    if (auto stored = homeFiles_.readAccountStore())
        return *stored;
    Value entry = entry_();
    const Value* signedIn = entry.find("SignedIn");
    const Value* accounts = entry.find("Accounts");
    if (!signedIn || !signedIn->boolValue().value_or(false) || !accounts || !accounts->arrayValue() ||
        accounts->arrayValue()->empty() || !accounts->arrayValue()->front().dictionaryValue())
        return {};
    return Array{Value(storeRecordOf(*accounts->arrayValue()->front().dictionaryValue()))};
}

// Starts from signedInAccounts(), so an account known only through "SignedIn" can be removed as
// well: the store is then written without it.
bool CloudBackEnd::removeAccount(const std::string& accountName, Error* error) {
    Array accounts = signedInAccounts();
    Array kept = withoutAccount(accounts, accountName);
    // An equal size means no record matched, so the store is left unwritten.
    if (kept.size() == accounts.size())
        return true;
    return writeStore(std::move(kept), error);
}

// Writes only when someone is signed in; otherwise it succeeds without touching the store.
bool CloudBackEnd::removeAllAccounts(Error* error) { return signedInAccounts().empty() || writeStore({}, error); }

// The stored record holds little more than the name, so that name is used to fetch the full record
// from the entry.
Value CloudBackEnd::signedInAccountEntry(std::string_view key) const {
    Array accounts = signedInAccounts();
    const Value* name = accounts.empty() ? nullptr : accounts.front().find("AccountName");
    auto record = name && name->stringValue() ? account(*name->stringValue()) : std::nullopt;
    if (!record)
        return Value();
    auto found = record->find(key);
    return found == record->end() ? Value() : found->second;
}

// Both sources must agree: the name has to be among the signed-in accounts and still be in the
// entry, else nothing is returned.
std::optional<Dictionary> CloudBackEnd::signedInAccount(const std::string& accountName) const {
    const Array accounts = signedInAccounts();
    const bool signedIn = std::any_of(accounts.begin(), accounts.end(), [&accountName](const Value& stored) {
        const Value* name = stored.find("AccountName");
        return name && name->stringValue() && sameAccountName(*name->stringValue(), accountName);
    });
    return signedIn ? account(accountName) : std::nullopt;
}

// An account without a "Family" array gives an empty "Members" array, which callers can tell from
// the null for an account not signed in.
Value CloudBackEnd::familyCircle(const std::string& accountName) const {
    auto record = signedInAccount(accountName);
    if (!record)
        return Value();
    Array members;
    auto family = record->find("Family");
    if (family != record->end() && family->second.arrayValue()) {
        for (const Value& member : *family->second.arrayValue()) {
            const Value* name = member.find("AccountName");
            if (!member.dictionaryValue() || !name || !name->stringValue())
                continue;
            auto flag = [&member](const char* key) {
                const Value* value = member.find(key);
                return Value(value && value->boolValue().value_or(false));
            };
            // Members are rebuilt from three keys, so nothing else in the entry's record is passed
            // on, and both flags are always present as booleans.
            members.push_back(Value::dictionary({{"AccountName", *name},
                                                 {"ParentalControls", flag("ParentalControls")},
                                                 {"AskToBuyEnabled", flag("AskToBuyEnabled")}}));
        }
    }
    return Value::dictionary({{"Members", Value(std::move(members))}});
}

// "username", "isManaged" and "properties" are always present, with absent flags as false. Names
// and picture appear only when the entry holds them in the right type.
Value CloudBackEnd::signedInAccountObject(const std::string& accountName) const {
    auto record = signedInAccount(accountName);
    if (!record)
        return Value();
    auto flag = [&record](const char* key) {
        auto found = record->find(key);
        return found != record->end() && found->second.boolValue().value_or(false);
    };
    Dictionary object{{"username", Value(text(*record, "AccountName"))}, {"isManaged", Value(flag("Managed"))}};
    for (const auto& [from, to] : {std::pair{"FirstName", "firstName"}, std::pair{"LastName", "lastName"}}) {
        if (auto found = record->find(from); found != record->end() && found->second.stringValue())
            object.emplace(to, found->second);
    }
    // The account's profile picture, as image data.
    if (auto found = record->find("Picture"); found != record->end() && found->second.dataValue())
        object.emplace("picture", found->second);
    object.emplace("properties",
                   Value::dictionary({{"AccountDelegate",
                                       Value::dictionary({{"corvaneAccountInfo",
                                                           Value::dictionary({{"hasPaymentInfo",
                                                                               Value(flag("HasPaymentInfo"))}})}})}}));
    return Value(std::move(object));
}

bool CloudBackEnd::writeStore(Array accounts, Error* error) { return homeFiles_.writeAccountStore(accounts, error); }

}  // namespace platform::services::useragent
