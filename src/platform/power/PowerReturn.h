#pragma once
// The result codes of the power-management service: 0 for success, a non-zero
// code naming what went wrong otherwise. Callers log the code as it stands.

#include <cstdint>

namespace platform::power {

using PowerReturn = std::int32_t;

inline constexpr PowerReturn kPowerSuccess = 0;
// The service is missing on this machine.
inline constexpr PowerReturn kPowerErrorNotAvailable = 1;
// No assertion, message or registration with that identifier.
inline constexpr PowerReturn kPowerErrorNotFound = 2;
// The machine cannot do what was asked (it cannot sleep).
inline constexpr PowerReturn kPowerErrorUnsupported = 3;
// The service refused the request.
inline constexpr PowerReturn kPowerErrorFailed = 4;

}  // namespace platform::power
