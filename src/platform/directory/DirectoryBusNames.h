#pragma once
// The directory interface of the system-administration daemon's stand-in
// ("corvane.platform.Directory" at "/corvane/hxsystemadministration" of
// "corvane.hxsystemadministration"): the directory's checks that need the
// users' password verifiers, which only root may read.
//
//   verifyPassword_forUserWithShortName_ (s secret, v: short name) -> b
//       whether the password is that local user's
//   callFunction_onNode_withPayload_ (v: function, v: node, a{sv} with the
//       secret "Password") -> v: the function's answer dictionary
//       "TokenVerify" on "/Local/Main", payload {"UUID": s, "Password": secret}:
//       {"Result": b}, whether the password is that of the account the
//       secure token's UUID names
//
// Callers: root, the setup user and the daemon's own user; besides them any
// local user may ask verifyPassword about its own account (another user's is
// refused with org.freedesktop.DBus.Error.AccessDenied). Every password
// check shares the daemon's back-off of wrong tries for that user. A node or
// function the stand-in does not have answers the errors below.

#include <chrono>

namespace platform::directory {

inline constexpr const char* kDirectoryServiceName = "corvane.hxsystemadministration";
inline constexpr const char* kDirectoryObjectPath = "/corvane/hxsystemadministration";
inline constexpr const char* kDirectoryInterfaceName = "corvane.platform.Directory";
inline constexpr const char* kVerifyPasswordSelector = "verifyPassword:forUserWithShortName:";
inline constexpr const char* kVerifyPasswordMember = "verifyPassword_forUserWithShortName_";
inline constexpr const char* kCallFunctionSelector = "callFunction:onNode:withPayload:";
inline constexpr const char* kCallFunctionMember = "callFunction_onNode_withPayload_";
inline constexpr const char* kNoSuchNodeError = "corvane.platform.Directory.NoSuchNode";
inline constexpr const char* kNoSuchFunctionError = "corvane.platform.Directory.NoSuchFunction";
inline constexpr const char* kInvalidPayloadError = "corvane.platform.Directory.InvalidPayload";
// What a caller waits at most for any of them.
inline constexpr std::chrono::seconds kDirectoryCallBound{30};

}  // namespace platform::directory
