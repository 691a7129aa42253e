/*
 * Turns a number into locale digits and pads it on the left to a fixed width. The constructor
 * settles the formatter and the fill once, so the conversion only reads them. Every other value
 * passes through untouched.
 */
#include "migration/pairing/PasscodeTransformer.h"

#include "platform/prefs/Preferences.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace {

std::unique_ptr<icu::NumberFormat> plainDigits(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !formatter) return nullptr;
    // Separators would add to the length: 123456 could come out as "123,456", seven characters
    // instead of six.
    formatter->setGroupingUsed(false);
    formatter->setMaximumFractionDigits(0);
    return formatter;
}

std::string format(const icu::NumberFormat* formatter, double number) {
    // Without a formatter the number still gets plain digits, its fraction cut off.
    if (!formatter) return std::to_string(static_cast<long long>(number));
    icu::UnicodeString text;
    formatter->format(number, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// The number of characters (code points) of a UTF-8 text.
std::size_t characters(const std::string& utf8) {
    // Bytes would miscount: an Arabic-Indic digit takes two in UTF-8, so 42 would count as four
    // and get two fills instead of four.
    return static_cast<std::size_t>(icu::UnicodeString::fromUTF8(utf8).countChar32());
}

std::optional<std::vector<std::string>> personsLanguages() {
    auto list = platform::Preferences(platform::Preferences::kAnyApplication).arrayValue("CorvaneLanguages");
    if (!list) return std::nullopt;
    std::vector<std::string> languages;
    for (const auto& entry : *list) {
        // Entries that are not strings are skipped, so the first string counts as the first
        // language.
        if (const std::string* language = entry.stringValue()) languages.push_back(*language);
    }
    return languages;
}

}  // namespace

PasscodeTransformer::PasscodeTransformer() : PasscodeTransformer(personsLanguages()) {}

PasscodeTransformer::PasscodeTransformer(const std::optional<std::vector<std::string>>& preferredLanguages) {
    formatter_ = plainDigits(icu::Locale::getDefault());
    // The fill is the default locale's zero, taken before any change of locale.
    fill_ = format(formatter_.get(), 0);
    if (preferredLanguages && !preferredLanguages->empty() && preferredLanguages->front() == "ar") {
        // If no Arabic formatter can be made, the default locale's stays in use.
        if (auto arabic = plainDigits(icu::Locale("ar"))) formatter_ = std::move(arabic);
    }
}

PasscodeTransformer::~PasscodeTransformer() = default;

platform::Value PasscodeTransformer::transformedValue(const platform::Value& value) const {
    std::optional<double> number;
    if (auto integer = value.integerValue(); value.type() == platform::Value::Type::Integer && integer)
        number = static_cast<double>(*integer);
    if (value.type() == platform::Value::Type::Real) number = value.realValue();
    if (!number) return value;
    std::string text = format(formatter_.get(), *number);
    std::string padding;
    // 42 has length 2 and gets four fills; 1234567 is already longer than the width and is kept
    // whole, never cut.
    for (std::size_t length = characters(text); length < static_cast<std::size_t>(kFormatWidth); ++length)
        padding += fill_;
    return platform::Value(padding + text);
}

// The languages are read when this runs, so the registered transformer does not follow a later
// change of the preference.
void PasscodeTransformer::registerTransformer() {
    platform::ValueTransformerRegistry::setValueTransformer(std::make_shared<PasscodeTransformer>(), kName);
}
