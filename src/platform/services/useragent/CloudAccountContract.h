#pragma once
// The wire contract of the cloud back end that the per-user agent serves
// beside "corvane.HXUAProtocol": interface "corvane.platform.CloudAccount"
// on the agent's object, forwarded unchanged by the user trampoline (on its
// own object, for a connection bound to a user) like the agent's operations.
// The setup program holds no verifier of a cloud password or code: its
// account services send what the person typed and get back only results.
//
// | operation                                   | arguments                       | reply                        |
// |---------------------------------------------|---------------------------------|------------------------------|
// | authenticateAccount:password:code:          | account name; password, code    | results (no secret), the     |
// |   identityToken:completion:                 | and identity token as secrets   | identity token, an error     |
// |                                             | (each may be absent)            |                              |
// | signInAccount:identityToken:services:       | account name, token, service    | success, an error            |
// |   completion:                               | names (array of strings)        |                              |
// | signedInAccounts:                           | none                            | array of {"AccountName",     |
// |                                             |                                 | "AccountID"}                 |
// | removeAccount:completion:                   | account name                    | success, an error            |
// | storagePlans:                               | none                            | array of {"Name", "Bytes"}   |
// | purchaseStoragePlan:forAccount:completion:  | plan name, account name         | success, an error            |
// | familyCircleForAccount:                     | account name                    | {"Members": [{"AccountName", |
// |                                             |                                 | "ParentalControls",          |
// |                                             |                                 | "AskToBuyEnabled"}]} of an   |
// |                                             |                                 | account the user is signed   |
// |                                             |                                 | in with, else null           |
//
// Authentication answers, in the error domain kCloudAuthenticationErrorDomain:
// kIncorrectCredentials for a name or password that is not right,
// kSecondFactorRequired when the password is right and the account asks for
// a code that was not given, kIncorrectCode for a wrong code,
// kUnknownIdentityToken for a token the agent did not give out; and any
// error the back end's entry scripts (the codes the sign-in panes react to).
// The results carry "AccountName", "AccountID", "FirstName", "LastName" and
// "AgeRange"; the identity token travels beside them, as a secret.

#include "platform/services/useragent/UserAgentContract.h"

#include <cstdint>
#include <vector>

namespace platform::services::useragent {

inline constexpr const char* kCloudAccountInterfaceName = "corvane.platform.CloudAccount";
inline constexpr const char* kCloudAuthenticationErrorDomain = "corvane.cloudaccounts.AuthenticationError";

enum CloudAuthenticationCode : std::int64_t {
    kIncorrectCredentials = -7006,
    kSecondFactorRequired = -7050,
    kIncorrectCode = -7051,
    kUnknownIdentityToken = -7052,
    kCloudServiceUnavailable = -7099,
};

inline constexpr const char* kCloudAuthenticateSelector = "authenticateAccount:password:code:identityToken:completion:";
inline constexpr const char* kCloudSignInSelector = "signInAccount:identityToken:services:completion:";
inline constexpr const char* kCloudSignedInAccountsSelector = "signedInAccounts:";
inline constexpr const char* kCloudRemoveAccountSelector = "removeAccount:completion:";
inline constexpr const char* kCloudStoragePlansSelector = "storagePlans:";
inline constexpr const char* kCloudPurchaseStorageSelector = "purchaseStoragePlan:forAccount:completion:";
inline constexpr const char* kCloudFamilyCircleSelector = "familyCircleForAccount:";

// Why a storage purchase was refused.
inline constexpr const char* kCloudStorageErrorDomain = "corvane.cloudaccounts.StorageError";
enum CloudStorageCode : std::int64_t {
    kCloudStorageNoAccount = 1,
    kCloudStorageUnknownPlan = 2,
    kCloudStorageRefused = 3,
    kCloudStorageUnavailable = 4,
};

class CloudAccountContract {
public:
    // The four operations, with the answer a caller takes when the back end
    // cannot be reached (no results, "unavailable", no account).
    static const std::vector<AgentOperation>& operations();
    static const AgentOperation& operation(const char* selector);
};

}  // namespace platform::services::useragent
