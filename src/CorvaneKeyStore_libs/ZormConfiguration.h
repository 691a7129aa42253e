#pragma once
// The key-bag configuration: the caller's dictionary of numbers, data and
// booleans ("GracePeriod", "UserUUID", ...) translated to and from the key
// store's parameter dictionary, sent with method 30 and read with method 31.

#include "platform/foundation/Value.h"

#include <cstdint>

// Sets the settable keys of `dictionary` (others are ignored). A value of the
// wrong type, or nothing settable, gives 0xe00002c2 and sends nothing. The
// secret, when given, goes under "acmh" when it is an access-control handle,
// else under "p".
std::uint32_t _zorm_set_configuration(std::int32_t handle, const void* secret, std::int32_t secret_length,
                                      bool secret_is_handle, const platform::Value& dictionary);
std::uint32_t zorm_set_configuration(std::int32_t handle, const void* secret, std::int32_t secret_length,
                                     const platform::Value& dictionary);
std::uint32_t zorm_set_configuration_with_acm(std::int32_t handle, const void* handle_data, std::int32_t length,
                                              const platform::Value& dictionary);
std::uint32_t zorm_set_configuration_with_secret(bool secret_is_handle, std::int32_t handle, const void* secret,
                                                 std::int32_t secret_length, const platform::Value& dictionary);

// Reads the configuration into a new dictionary. "InactivityRebootEnabled"
// and "UnrelAutomaticMode" are always set, from bits 0x2 and 0x8 of "cf". A
// reply that is not a parameter dictionary gives 0xe00002ca.
std::uint32_t zorm_get_configuration(std::int32_t handle, platform::Value* out_dictionary);
