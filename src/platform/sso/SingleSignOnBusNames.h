#pragma once
// The single-sign-on registration interface of the platform services
// ("corvane.platform.SingleSignOn" at "/corvane/platform" of
// "corvane.platform"), its members, and the keys of what it answers.
//
// Members (a selector's ':' become '_' on the bus):
//
//   needsToRun: (v registration) -> (b needsToRun, b registrationCompleted)
//       Whether the registration step named by `registration` (one of the
//       kRegistration* texts) has work to do, and whether the user's
//       registration has already been completed.
//   authenticate:password: (v account, v password) -> (v context, (sxv) error)
//       Checks the organisation account and its password (a secret). On
//       success the context's names (kContext* keys); the password is never
//       handed back: the caller keeps the one the person typed. Root and the
//       setup user only.
//   registerDevice -> ((sxv) error)
//   registerUser -> ((sxv) error)
//       The registration's outcome: no error, or why it did not succeed.
//   saveCreatedUser:password: (v userName, v password) -> (b)
//       The local account made from the organisation account: its short
//       name and its password (a secret, kept only in the service's memory).
//       Root and the setup user only.
//
// needsToRun, registerDevice and registerUser may be called by every local
// user (the per-user run asks as its own user); none of them takes or gives
// a secret.

#include <cstddef>

namespace platform::sso {

inline constexpr const char* kSingleSignOnInterfaceName = "corvane.platform.SingleSignOn";

inline constexpr const char* kNeedsToRunSelector = "needsToRun:";
inline constexpr const char* kNeedsToRunMember = "needsToRun_";
inline constexpr const char* kAuthenticateSelector = "authenticate:password:";
inline constexpr const char* kAuthenticateMember = "authenticate_password_";
inline constexpr const char* kRegisterDeviceMember = "registerDevice";
inline constexpr const char* kRegisterUserMember = "registerUser";
inline constexpr const char* kSaveCreatedUserSelector = "saveCreatedUser:password:";
inline constexpr const char* kSaveCreatedUserMember = "saveCreatedUser_password_";

// The four registration steps, as needsToRun names them.
inline constexpr const char* kRegistrationPreMDMDevice = "PreMDMDeviceRegistration";
inline constexpr const char* kRegistrationDevice = "DeviceRegistration";
inline constexpr const char* kRegistrationNewUser = "NewUser";
inline constexpr const char* kRegistrationUser = "UserRegistration";

// The context's names as authenticate answers them.
inline constexpr const char* kContextFullName = "FullName";
inline constexpr const char* kContextUserName = "UserName";
inline constexpr const char* kContextAccountDisplayName = "AccountDisplayName";
inline constexpr const char* kContextShouldCreateUser = "ShouldCreateUser";

// The error of a refused argument or caller.
inline constexpr const char* kSingleSignOnInvalidArgumentError = "corvane.platform.SingleSignOn.InvalidArgument";
// The error domain of the service's answers and of the client's own failures.
inline constexpr const char* kSingleSignOnErrorDomain = "corvane.platform.sso";
inline constexpr int kSingleSignOnErrorServiceUnavailable = 1;
inline constexpr int kSingleSignOnErrorTimedOut = 2;
inline constexpr int kSingleSignOnErrorUnreadable = 3;
inline constexpr int kSingleSignOnErrorWrongCredentials = 4;
inline constexpr int kSingleSignOnErrorRegistrationFailed = 5;

// The longest account name and password the service takes.
inline constexpr std::size_t kLongestAccountName = 256;
inline constexpr std::size_t kLongestPassword = 1024;

}  // namespace platform::sso
