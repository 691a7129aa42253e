#pragma once
// The location interface of the platform services (at "/corvane/platform" of
// "corvane.platform") and its one operation.

namespace platform::location {

inline constexpr const char* kLocationInterfaceName = "corvane.platform.Location";
// "setLocationServicesEnabled:" (v: a boolean) -> b: whether location services
// are on once the request has been handled (the platform may keep the old
// state). Its member is "setLocationServicesEnabled_".
inline constexpr const char* kSetLocationServicesEnabledSelector = "setLocationServicesEnabled:";
inline constexpr const char* kSetLocationServicesEnabledMember = "setLocationServicesEnabled_";
inline constexpr const char* kLocationNotAllowedError = "corvane.platform.Location.NotAllowed";
inline constexpr const char* kLocationInvalidValueError = "corvane.platform.Location.InvalidValue";
inline constexpr const char* kLocationWriteFailedError = "corvane.platform.Location.WriteFailed";

}  // namespace platform::location
