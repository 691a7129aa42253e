#pragma once
// Numbers that arrive from outside (a message, a file) as property-list
// values, made into integers without undefined behaviour: a real that is not
// finite, not whole, or outside the range of a 64-bit integer is no number.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

namespace platform {

// The integer, or the real when it is a whole number an int64 can hold;
// nothing for anything else.
std::optional<std::int64_t> wholeNumber(const Value& value);
// The same for a double.
std::optional<std::int64_t> wholeNumber(double real);

}  // namespace platform
