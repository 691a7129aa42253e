#include "services/tetherlock/TetherlockMasking.h"

#include "platform/phonenumbers/PhoneNumberFormatter.h"

#include <vector>

namespace tetherlock {
namespace {

constexpr const char* kBullet = "\u2022";

// The text split into code points (a stray byte stands alone).
std::vector<std::string> codePoints(const std::string& text) {
    std::vector<std::string> points;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. A stray
        // continuation byte or a sequence cut off by the end counts as one byte, so the loop moves
        // on and no byte is lost.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (at + length > text.size()) length = 1;
        points.push_back(text.substr(at, length));
        at += length;
    }
    return points;
}

std::string joined(const std::vector<std::string>& points) {
    std::string text;
    for (const auto& point : points) text += point;
    return text;
}

bool isDigit(const std::string& point) { return point.size() == 1 && point[0] >= '0' && point[0] <= '9'; }

}  // namespace

std::string obfuscateEmailAddress(const std::string& address) {
    auto points = codePoints(address);
    std::size_t at = 0;
    while (at < points.size() && points[at] != "@") ++at;
    if (at == points.size() || at < 2) return address;
    if (at == 2) {
        points[1] = kBullet;
    } else {
        for (std::size_t i = 1; i + 1 < at; ++i) points[i] = kBullet;
    }
    return joined(points);
}

std::string obfuscateFormattedPhoneNumber(const std::string& formatted) {
    auto points = codePoints(formatted);
    if (points.size() < 3) {
        for (auto& point : points) point = kBullet;
        return joined(points);
    }
    // "+1 555-0123" has 11 points, so indexes 1 to 8 are looked at and the result is "+•
    // •••-••23".
    for (std::size_t i = 1; i + 2 < points.size(); ++i) {
        if (isDigit(points[i])) points[i] = kBullet;
    }
    return joined(points);
}

std::string formattedPhoneNumber(const std::string& number, const std::string& countryCode) {
    using platform::phonenumbers::PhoneNumberFormatter;
    using platform::phonenumbers::PhoneNumberStyle;
    // Without a "#" the position is npos and substr takes the whole number.
    const auto hash = number.find('#');
    const std::string dialled = number.substr(0, hash);
    std::string text;
    if (auto international = PhoneNumberFormatter::format(dialled, countryCode, PhoneNumberStyle::International)) {
        text = *international;
        if (text.empty()) text = PhoneNumberFormatter::format(dialled, countryCode, PhoneNumberStyle::E164).value_or("");
    }
    // A number that could not be formatted stays empty; its "#" part is not returned alone.
    if (hash != std::string::npos && !text.empty()) text += number.substr(hash);
    return text;
}

std::string obfuscateAccountName(const std::string& name, const std::string& countryCode) {
    // Tested before the length, so a short name such as "a@b" still counts as an e-mail name.
    if (name.find('@') != std::string::npos) return obfuscateEmailAddress(name);
    if (codePoints(name).size() < 4) return {};
    return obfuscateFormattedPhoneNumber(formattedPhoneNumber(name, countryCode));
}

}  // namespace tetherlock
