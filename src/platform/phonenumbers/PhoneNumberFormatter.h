#pragma once
// Parses a phone number as dialled in a region and formats it in one of the
// formatter's styles. Any thread.

#include <optional>
#include <string>

namespace platform::phonenumbers {

// 0 "+14085550123", 1 "+1 408-555-0123", 2 "(408) 555-0123", 3 "tel:+1-408-555-0123".
enum class PhoneNumberStyle { E164 = 0, International = 1, National = 2, Uri = 3 };

class PhoneNumberFormatter {
public:
    // `number` read for `region` (an ISO code, any case); nothing when it
    // cannot be parsed, an empty text when the style gives none.
    static std::optional<std::string> format(const std::string& number, const std::string& region,
                                             PhoneNumberStyle style);
};

}  // namespace platform::phonenumbers
