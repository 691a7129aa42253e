#pragma once
// The disk-encryption interface of the system-administration daemon's
// stand-in ("corvane.platform.DiskEncryption" at
// "/corvane/hxsystemadministration" of "corvane.hxsystemadministration"):
//
//   diskUnlockUsers                         -> v: [{"UUID": s, "Type": i}, ...]
//   checkDiskPassword_ (s secret)           -> b
//   removeDiskUser_withPassword_ (v: UUID as a string, s secret) -> b
//   createRecoveryKey_forUser_mechanism_ (s secret key or null: generate
//       one, v: user name, v: "Personal" | "Institutional")
//       -> (s secret key or null, (sxv) error)
//   enableForUser_withPassword_ (v: user name, s secret) -> (b, (sxv) error)
//   decline -> (b, (sxv) error)
//   canAutoEnable -> b
//   secureTokenUsers -> v: [UUID string, ...], the accounts holding a secure token
//
// The errors are DiskEncryptionService's (its kErrorDomain and codes).
// Callers: root, the setup user and the daemon's own user. The disk password
// checks (also the one of a removal) share one back-off of wrong tries.

#include <chrono>

namespace platform::storage {

inline constexpr const char* kDiskEncryptionServiceName = "corvane.hxsystemadministration";
inline constexpr const char* kDiskEncryptionObjectPath = "/corvane/hxsystemadministration";
inline constexpr const char* kDiskEncryptionInterfaceName = "corvane.platform.DiskEncryption";
// Selectors as the service declares them, and their members on the bus.
inline constexpr const char* kDiskUnlockUsersSelector = "diskUnlockUsers";
inline constexpr const char* kDiskUnlockUsersMember = "diskUnlockUsers";
inline constexpr const char* kCheckDiskPasswordSelector = "checkDiskPassword:";
inline constexpr const char* kCheckDiskPasswordMember = "checkDiskPassword_";
inline constexpr const char* kRemoveDiskUserSelector = "removeDiskUser:withPassword:";
inline constexpr const char* kRemoveDiskUserMember = "removeDiskUser_withPassword_";
inline constexpr const char* kCreateRecoveryKeySelector = "createRecoveryKey:forUser:mechanism:";
inline constexpr const char* kCreateRecoveryKeyMember = "createRecoveryKey_forUser_mechanism_";
inline constexpr const char* kEnableSelector = "enableForUser:withPassword:";
inline constexpr const char* kEnableMember = "enableForUser_withPassword_";
inline constexpr const char* kDeclineSelector = "decline";
inline constexpr const char* kDeclineMember = "decline";
inline constexpr const char* kCanAutoEnableSelector = "canAutoEnable";
inline constexpr const char* kCanAutoEnableMember = "canAutoEnable";
inline constexpr const char* kSecureTokenUsersSelector = "secureTokenUsers";
inline constexpr const char* kSecureTokenUsersMember = "secureTokenUsers";
// What a caller waits at most for any of them.
inline constexpr std::chrono::seconds kDiskEncryptionCallBound{30};

}  // namespace platform::storage
