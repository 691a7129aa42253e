#pragma once
// The enrollment status the per-user agent answers at every step of the
// cloud data-protection enrollment (0 to 12), with its two text forms: the
// log name the panes write ("HXVexaRequiresTolkAuth"; any other value reads
// "HXVexaSkipped", as it is handled like a skip) and the case name the flow
// items write ("requiresTolkAuth"; any other value reads "unknown(<n>)").
// The keys of the status information that comes with each status follow.

#include <cstdint>
#include <string>

enum HXVexaEnrollmentStatus : std::int64_t {
    HXVexaEnrollFailed = 0,
    HXVexaEnrolled = 1,
    HXVexaRequiresLocalSecret = 2,
    HXVexaRequiresMultipleDeviceAuth = 3,
    HXVexaRequiresTolkAuth = 4,
    HXVexaShouldPromptForAdoptingMultipleTolks = 5,
    HXVexaShouldPromptForAccountUnlock = 6,
    HXVexaShouldPromptForAccountLockOut = 7,
    HXVexaShouldPromptForGeneric = 8,
    HXVexaPromptUseRecoveryKey = 9,
    HXVexaRequireUseRecoveryKey = 10,
    HXVexaSkipped = 11,
    HXVexaStatusUnknown = 12,
};

std::string HXVexaStatusLogName(std::int64_t status);
std::string HXVexaStatusCaseName(std::int64_t status);

// Keys of the status information (each key's value is its own name).
namespace HXVexaStatusInfoKey {
inline constexpr const char* kOfferRemoteApproval = "kHXVexaOfferRemoteApproval";
inline constexpr const char* kOfferToUseRecoveryKey = "kHXVexaOfferToUseRecoveryKey";
inline constexpr const char* kLocalizedAlertTitle = "kHXVexaLocalizedAlertTitleKey";
inline constexpr const char* kLocalizedAlertMessage = "kHXVexaLocalizedAlertMessageKey";
inline constexpr const char* kLocalizedAlertButtons = "kHXVexaLocalizedAlertButtonsKey";
inline constexpr const char* kDefaultAlertButtonIndex = "kHXVexaDefaultAlertButtonIndexKey";
inline constexpr const char* kLockedOut = "kHXVexaLockedOut";
inline constexpr const char* kDeviceLimitReached = "kHXVexaDeviceLimitReached";
inline constexpr const char* kDeviceSecretIncorrectAndMatchesLocalSecret =
    "kHXVexaDeviceSecretIncorrectAndMatchesLocalSecret";
inline constexpr const char* kUserRequestedRemoteApproval = "kHXVexaUserRequestedRemoteApproval";
inline constexpr const char* kDeviceSecretUnknownError = "kHXVexaDeviceSecretUnknownError";
inline constexpr const char* kTolkIsNumeric = "kHXVexaTolkIsNumericKey";
inline constexpr const char* kTolkIsRandom = "kHXVexaTolkIsRandomKey";
inline constexpr const char* kTolkNumericLength = "kHXVexaTolkNumericLengthKey";
}  // namespace HXVexaStatusInfoKey
