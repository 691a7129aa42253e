// The phone-number parser and its metadata (libphonenumber, with protobuf and
// abseil: ten shared libraries), kept out of the programs' start: it is
// loaded the first time a number is formatted.

#include "platform/phonenumbers/PhoneNumberModule.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool arvenel_phonenumbers_format(const std::string& number,
                                                                                    const std::string& region,
                                                                                    int style, std::string& text) {
    using ::i18n::phonenumbers::PhoneNumber;
    using ::i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util.Parse(number, region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) return false;
    util.Format(parsed, static_cast<PhoneNumberUtil::PhoneNumberFormat>(style), &text);
    return true;
}

// The loader takes the export for this type.
static_assert(std::is_same_v<decltype(arvenel_phonenumbers_format), platform::phonenumbers::module::FormatFunction>);
