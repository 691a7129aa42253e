#pragma once
// The authentication results as the cloud panes and CirrantManager read them
// (CirrantAuthResultKey), made from what the cloud back end answers. The
// password and the identity token enter the dictionary only on their way to
// CirrantManager::updatedWithAuthResultsDict(), which takes them out again
// into Secrets; the dictionary is never logged (CirrantLogRedaction) or kept.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace CirrantAuthResults {

inline constexpr const char* kAccountID = "corvane.auth.altDSID";
inline constexpr const char* kFirstName = "corvane.auth.firstName";
inline constexpr const char* kLastName = "corvane.auth.lastName";
inline constexpr const char* kAgeRange = "corvane.auth.ageRange";
inline constexpr const char* kNewAccountSetupInfo = "corvane.auth.new-account-setup-info";

// The back end's {"AccountName", "AccountID", "FirstName", "LastName",
// "AgeRange"}, with the password and the token when given.
platform::Value fromBackEnd(const platform::Value& backEndResults, const platform::Secret* password,
                            const platform::Secret* identityToken);
std::string accountName(const platform::Value& results);
// The identity token the results carry, when they carry one.
std::optional<platform::Secret> identityToken(const platform::Value& results);
// The results without the password and the token.
platform::Value withoutSecrets(platform::Value results);

}  // namespace CirrantAuthResults
