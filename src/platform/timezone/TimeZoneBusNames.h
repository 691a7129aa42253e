#pragma once
// The time-zone interface of the platform services (at "/corvane/platform"
// of "corvane.platform") and its one operation.

namespace platform::timezone {

inline constexpr const char* kTimeZoneInterfaceName = "corvane.platform.TimeZone";
// The selector "setTimeZone:"; its member is "setTimeZone_".
inline constexpr const char* kSetTimeZoneSelector = "setTimeZone:";
inline constexpr const char* kSetTimeZoneMember = "setTimeZone_";

}  // namespace platform::timezone
