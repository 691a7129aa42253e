// Numbers from outside made into integers: only whole numbers an int64 holds.

#include "platform/foundation/WholeNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

// `std::nullopt` stands for a value refused; a `Value` already holding an int64 passes through
// unchanged, even at the minimum.
TEST(WholeNumber, OnlyWholeFiniteRealsInRangeAreNumbers) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The range is lopsided for doubles: -2^63 is exactly representable and accepted, while the
    // largest int64, 2^63 - 1, rounds up to 2^63 when made a double, so comparing with `<=` would
    // let 2^63 through.
    const std::vector<std::pair<Value, std::optional<std::int64_t>>> cases = {
        {Value(std::int64_t{42}), 42},
        {Value(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::int64_t>::min()},
        {Value(3.0), 3},
        {Value(-0.0), 0},
        {Value(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {Value(9223372036854775808.0), std::nullopt},  // 2^63: one past the largest
        {Value(1e300), std::nullopt},
        {Value(-1e300), std::nullopt},
        {Value(2.5), std::nullopt},
        {Value(std::nan("")), std::nullopt},
        {Value(kInf), std::nullopt},
        {Value(-kInf), std::nullopt},
        {Value("3"), std::nullopt},
        {Value(true), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(wholeNumber(value), expected) << value.description();
}
