#pragma once
// What the phone-number module (module/PhoneNumberModule.cpp, built as
// lib/libarvenel_phonenumbers.so beside the programs' bin folder) exports to
// PhoneNumberFormatter, which loads it on the first number it formats. Both
// sides are this project's code built by one compiler, so the function takes
// the standard library's strings.

#include <string>

namespace platform::phonenumbers::module {

inline constexpr const char* kFileName = "libarvenel_phonenumbers.so";
inline constexpr const char* kFormatSymbol = "arvenel_phonenumbers_format";

// `number` read for `region` (an ISO code in capitals) into `text` in the
// style of PhoneNumberStyle's value; false when it cannot be parsed.
using FormatFunction = bool(const std::string& number, const std::string& region, int style, std::string& text);

}  // namespace platform::phonenumbers::module
