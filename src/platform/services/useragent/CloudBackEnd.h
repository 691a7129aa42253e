#pragma once
// The cloud back end the agent stands in for ("the maker's servers"), from
// the "Cloud" entry of the agent's answers file (see UserAgentService.h):
//
//   "Cloud": {
//     "Accounts": [{"AccountName", "AccountID", "FirstName", "LastName",
//                   "AgeRange" ("Child", "Teen" or "Adult"),
//                   "PasswordVerifier", "CodeVerifier",     yescrypt verifiers;
//                                                          no CodeVerifier: no code asked
//                   "DeviceTokenVerifier",                 yescrypt verifier of the identity
//                                                          token a device of the account (a
//                                                          nearby phone) holds
//                   "Managed", "HasPaymentInfo",          booleans of the account object
//                                                          (absent: NO)
//                   "Picture",                             the profile picture (data)
//                   "Family": [{"AccountName",             the account's family circle
//                               "ParentalControls",
//                               "AskToBuyEnabled"}]}],
//     "Error": {"Domain", "Code", "Description"},           answered to every
//                                                          authentication instead of its result
//     "SignedIn": bool                                     the user is signed in to the first
//                                                          account until the account store says otherwise
//   }
//
// The entry holds no clear secret. Authentication checks the password (and
// the code) against the verifiers and gives out an identity token, a fresh
// random value the back end remembers only by its fingerprint and only for
// its own life; a later sign-in or re-authentication must show it. An
// authentication with an identity token instead of a password takes such a
// token, or the token of one of the account's devices (its verifier), which
// a nearby phone hands over to sign this computer in; either way the answer
// is a fresh token of the back end's own. The
// accounts the user signed in with are kept in the account store
// (<home>/.config/arvenel/accounts.plist, UserHomeFiles), names and
// identifiers only. Callers serialise calls (the agent runs them on one
// queue); nothing here logs or keeps a password, a code or a token.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/services/useragent/UserHomeFiles.h"

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace platform::services::useragent {

class CloudBackEnd {
public:
    struct Authentication {
        Value results;                // null on failure
        std::optional<Secret> token;  // with the results only
        std::optional<Error> error;
        // A password or code was checked and found wrong (the caller's
        // throttle counts it).
        bool wrongGuess = false;
    };

    // `entry` reads the "Cloud" entry afresh (null: none).
    CloudBackEnd(std::function<Value()> entry, UserHomeFiles homeFiles);

    Authentication authenticate(const std::string& accountName, const Secret& password, const Secret& code,
                                const Secret& identityToken);
    // The silent re-authentication after a sign-in: the account must be one
    // the user is signed in with on this computer and the password its own
    // (no code is asked again). Gives out no token; `results` stays null.
    Authentication reauthenticate(const std::string& accountName, const Secret& password) const;
    // Records the account in the account store once the token is the one
    // given out for it.
    bool signIn(const std::string& accountName, const Secret& identityToken, const Value& services, Error* error);
    // The accounts the user is signed in with: the store's, or, before the
    // store exists, the entry's first account when "SignedIn" says so.
    Array signedInAccounts() const;
    // Removes the account from the store (true also when it was not there).
    bool removeAccount(const std::string& accountName, Error* error);
    // Removes every account (logging out of the cloud account).
    bool removeAllAccounts(Error* error);
    // The entry's `key` of the first account the user is signed in with
    // (null when nobody is signed in or the account has none).
    Value signedInAccountEntry(std::string_view key) const;
    // The account object of an account the user is signed in with:
    // {"username", "firstName", "lastName", "isManaged", "picture" (when the
    // account has one), "properties":
    // {"AccountDelegate": {"corvaneAccountInfo": {"hasPaymentInfo"}}}}; null
    // for an account nobody signed in with or one the entry no longer has.
    Value signedInAccountObject(const std::string& accountName) const;
    // {"Members": [{"AccountName", "ParentalControls", "AskToBuyEnabled"}]}
    // of an account the user is signed in with (members of the wrong type
    // left out, flags absent as NO); null for anyone else.
    Value familyCircle(const std::string& accountName) const;

private:
    std::optional<Dictionary> account(const std::string& accountName) const;
    // The entry's record of an account the user is signed in with.
    std::optional<Dictionary> signedInAccount(const std::string& accountName) const;
    static Value resultsOf(const Dictionary& account);
    static Dictionary storeRecordOf(const Dictionary& account);
    Secret giveOutToken(const std::string& accountName);
    bool tokenIsFor(const Secret& token, const std::string& accountName) const;
    // Whether `token` is the one the account's devices hold; `wrongGuess`
    // is set when it was checked against the verifier and found wrong.
    static bool isDeviceToken(const Secret& token, const Dictionary& account, bool* wrongGuess);
    bool writeStore(Array accounts, Error* error);

    std::function<Value()> entry_;
    UserHomeFiles homeFiles_;
    // Fingerprint of each token given out -> its account name.
    std::map<std::string, std::string> tokens_;
};

}  // namespace platform::services::useragent
