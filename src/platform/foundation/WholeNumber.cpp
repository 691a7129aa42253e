#include "platform/foundation/WholeNumber.h"

#include <cmath>

namespace platform {

std::optional<std::int64_t> wholeNumber(double real) {
    // 2^63 is exact as a double; every double below it converts safely.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(real) || real != std::trunc(real) || real < -kLimit || real >= kLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(real);
}

std::optional<std::int64_t> wholeNumber(const Value& value) {
    if (value.isInteger())
        return value.integerValue();
    if (value.isReal())
        return wholeNumber(*value.realValue());
    return std::nullopt;
}

}  // namespace platform
