#pragma once
// The retail-demonstration interface of the platform services
// ("corvane.platform.RetailDemo" at "/corvane/platform" of
// "corvane.platform") and its members:
//
//   serviceStatus -> (b offersCredentials, b offersDownload)
//       Whether the machine has a retail-demonstration service at all (it
//       answers the credential fetch) and whether it offers the download.
//   isDeviceEnrolled -> (b)
//       The unit is enrolled as a retail demonstration unit.
//   validateCode: (s code, a secret) -> (b accepted, b skipCodeEntry)
//       The code (possibly empty) is checked; the second answer tells that
//       the code screen is to be skipped.
//   downloadPackage -> (b)
//       The demonstration package is fetched and installed: accepted only
//       when its digest is the one the service holds.
//   demoUserCredentials -> (v records)
//       The demonstration users, an array of dictionaries with "UserName",
//       "FullName" (optional) and "IsAdminUser" (optional). Never a password.
//   demoUserPassword: (v userName) -> (s password, a secret)
//       The password of one of those users, apart from the records; absent
//       for an unknown user.
//   startDemoEnrollment -> (b)
//       The demonstration enrollment is started.
//
// Only root and the setup user may call them.

namespace platform::retail {

inline constexpr const char* kRetailDemoInterfaceName = "corvane.platform.RetailDemo";

inline constexpr const char* kServiceStatusMember = "serviceStatus";
inline constexpr const char* kIsDeviceEnrolledMember = "isDeviceEnrolled";
inline constexpr const char* kValidateCodeSelector = "validateCode:";
inline constexpr const char* kValidateCodeMember = "validateCode_";
inline constexpr const char* kDownloadPackageMember = "downloadPackage";
inline constexpr const char* kDemoUserCredentialsMember = "demoUserCredentials";
inline constexpr const char* kDemoUserPasswordSelector = "demoUserPassword:";
inline constexpr const char* kDemoUserPasswordMember = "demoUserPassword_";
inline constexpr const char* kStartDemoEnrollmentMember = "startDemoEnrollment";

// Keys of a credential record.
inline constexpr const char* kUserNameKey = "UserName";
inline constexpr const char* kFullNameKey = "FullName";
inline constexpr const char* kPasswordKey = "Password";
inline constexpr const char* kIsAdminUserKey = "IsAdminUser";

inline constexpr const char* kRetailDemoInvalidArgumentError = "corvane.platform.RetailDemo.InvalidArgument";

}  // namespace platform::retail
