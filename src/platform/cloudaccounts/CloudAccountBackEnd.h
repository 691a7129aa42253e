#pragma once
// The cloud back end as the program's account services see it: they send
// what the person typed (the name, and the password, code or identity token
// as secrets) and get back only the results of the sign-in, never a
// verifier. On a machine the back end is the per-user agent's cloud entry,
// reached through the user trampoline (AgentCloudAccountBackEnd).
//
// Every operation answers exactly once, on a thread of the back end's
// choosing, within its bound; a back end that cannot be reached answers its
// failure (an error of kCloudAuthenticationErrorDomain,
// kCloudServiceUnavailable; no account).

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudaccounts {

struct CloudAuthenticationRequest {
    std::string accountName;
    Secret password;       // empty: authenticate with the identity token
    Secret code;           // the second factor, when one was asked
    Secret identityToken;  // from earlier results
};

struct CloudAuthentication {
    Value results;                // "AccountName", "AccountID", "FirstName", "LastName", "AgeRange"; null on failure
    std::optional<Secret> token;  // the identity token, with the results
    std::optional<Error> error;
};

class CloudAccountBackEnd {
public:
    using AuthenticateReply = std::function<void(CloudAuthentication)>;
    using DoneReply = std::function<void(bool success, std::optional<Error> error)>;
    using AccountsReply = std::function<void(Array accounts)>;

    virtual ~CloudAccountBackEnd() = default;
    virtual void authenticate(CloudAuthenticationRequest request, AuthenticateReply reply) = 0;
    // Signs the account in to the named services (the account store records it).
    virtual void signIn(std::string accountName, Secret identityToken, std::vector<std::string> services,
                        DoneReply reply) = 0;
    // {"AccountName", "AccountID"} of each account the user is signed in with.
    virtual void signedInAccounts(AccountsReply reply) = 0;
    virtual void removeAccount(std::string accountName, DoneReply reply) = 0;

    // The storage-upgrade sheet's: the plans the account can buy, each
    // {"Name", "Bytes"} (none on failure), and the purchase of one for a
    // signed-in account, which raises its quota.
    using PlansReply = std::function<void(Array plans)>;
    virtual void storagePlans(PlansReply reply) = 0;
    virtual void purchaseStorage(std::string planName, std::string accountName, DoneReply reply) = 0;

    // The family circle of an account the user is signed in with:
    // {"Members": [{"AccountName", "ParentalControls", "AskToBuyEnabled"}]};
    // null when there is none or the back end has no family service.
    using FamilyReply = std::function<void(Value circle)>;
    virtual void familyCircle(std::string /*accountName*/, FamilyReply reply) { reply(Value()); }
};

}  // namespace platform::cloudaccounts
