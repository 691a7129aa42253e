#pragma once
// Turns one DER value into an entry of a property dictionary: how the
// key-bag configuration read from the key store becomes the caller's
// dictionary.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

enum class ZormDerValueType { Number, Boolean, Data };

// Adds `key` to `dictionary` from the element at [begin, end): an INTEGER as a
// signed 64-bit number, a BOOLEAN as true or false, an OCTET STRING's body as
// data. Nothing is added when `begin` is null, the element does not decode as
// the type, or `dictionary` is not a dictionary.
void zorm_dict_add_der_value(platform::Value& dictionary, const std::string& key, ZormDerValueType type,
                             const std::uint8_t* begin, const std::uint8_t* end);
