#pragma once
// Result codes of the device-service interface (unsigned 32-bit, 0 success).
// A service may answer any code of its own; these are the ones the registry
// itself produces and the stand-in services use.

#include <cstdint>

namespace platform::devices {

inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kError = 0xe00002bc;           // general error
inline constexpr std::uint32_t kNoMemory = 0xe00002bd;
inline constexpr std::uint32_t kBadArgument = 0xe00002c2;
inline constexpr std::uint32_t kUnsupported = 0xe00002c7;     // method or command not offered
inline constexpr std::uint32_t kNotOpen = 0xe00002cd;         // no such connection
inline constexpr std::uint32_t kNotFound = 0xe00002f0;
inline constexpr std::uint32_t kUnsupportedMode = 0xe00002e6;

}  // namespace platform::devices
