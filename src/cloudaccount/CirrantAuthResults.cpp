/*
 * Turns the back end's answer into a results dictionary under the keys CirrantManager reads, and
 * reads single entries back out. Missing and non-text entries count as absent throughout, so a
 * partial answer gives a smaller dictionary, not an error.
 */
#include "cloudaccount/CirrantAuthResults.h"

#include "cloudaccount/CirrantManager.h"

namespace CirrantAuthResults {

namespace {

// Hands back the stored text itself, not a copy, so callers copy it while the dictionary is still
// alive.
const std::string* textAt(const platform::Value& dictionary, const char* key) {
    const platform::Value* value = dictionary.find(key);
    return value ? value->stringValue() : nullptr;
}

}  // namespace

platform::Value fromBackEnd(const platform::Value& backEndResults, const platform::Secret* password,
                            const platform::Secret* identityToken) {
    platform::Dictionary results;
    const std::pair<const char*, const char*> keys[] = {{"AccountName", CirrantAuthResultKey::kUsername},
                                                        {"AccountID", kAccountID},
                                                        {"FirstName", kFirstName},
                                                        {"LastName", kLastName},
                                                        {"AgeRange", kAgeRange}};
    for (const auto& [from, to] : keys) {
        if (const std::string* text = textAt(backEndResults, from)) results.emplace(to, platform::Value(*text));
    }
    // An empty password is left out like a null one, so key presence alone tells CirrantManager
    // that there is a password.
    if (password && !password->empty())
        results.emplace(CirrantAuthResultKey::kPassword, platform::Value(std::string(password->reveal())));
    if (identityToken && !identityToken->empty())
        results.emplace(CirrantAuthResultKey::kPET, platform::Value(std::string(identityToken->reveal())));
    return platform::Value(std::move(results));
}

std::string accountName(const platform::Value& results) {
    const std::string* name = textAt(results, CirrantAuthResultKey::kUsername);
    return name ? *name : std::string();
}

std::optional<platform::Secret> identityToken(const platform::Value& results) {
    const std::string* token = textAt(results, CirrantAuthResultKey::kPET);
    if (!token || token->empty()) return std::nullopt;
    return platform::Secret(*token);
}

// Works on its own copy, so the caller's dictionary keeps its secrets; a value that is no
// dictionary comes back as it was.
platform::Value withoutSecrets(platform::Value results) {
    if (platform::Dictionary* entries = results.dictionaryValue()) {
        entries->erase(CirrantAuthResultKey::kPassword);
        entries->erase(CirrantAuthResultKey::kPET);
    }
    return results;
}

}  // namespace CirrantAuthResults
