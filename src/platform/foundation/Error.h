#pragma once
// An error as the program passes it around: a domain, a code and user info.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace platform {

struct Error {
    std::string domain;
    std::int64_t code = 0;
    Value userInfo;  // a dictionary, or null

    Error() = default;
    Error(std::string d, std::int64_t c, Value info = {}) : domain(std::move(d)), code(c), userInfo(std::move(info)) {}

    // The localised description in user info, when there is one.
    std::string localizedDescription() const;
    // The full description, as internal builds log it.
    std::string description() const;

    friend bool operator==(const Error&, const Error&) = default;
};

// The user-info key of the readable text of an error.
inline constexpr const char* kErrorLocalizedDescriptionKey = "NSLocalizedDescription";

}  // namespace platform
