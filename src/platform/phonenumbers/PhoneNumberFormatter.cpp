#include "platform/phonenumbers/PhoneNumberFormatter.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <cctype>

namespace platform::phonenumbers {

std::optional<std::string> PhoneNumberFormatter::format(const std::string& number, const std::string& region,
                                                        PhoneNumberStyle style) {
    using ::i18n::phonenumbers::PhoneNumber;
    using ::i18n::phonenumbers::PhoneNumberUtil;
    std::string upperRegion = region;
    std::transform(upperRegion.begin(), upperRegion.end(), upperRegion.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util.Parse(number, upperRegion, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) return std::nullopt;
    std::string text;
    util.Format(parsed, static_cast<PhoneNumberUtil::PhoneNumberFormat>(static_cast<int>(style)), &text);
    return text;
}

}  // namespace platform::phonenumbers
