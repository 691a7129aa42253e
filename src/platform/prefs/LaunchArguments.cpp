/*
 * Scans the arguments once from left to right, pairing keys with values, and turns value text into
 * typed values. The number readers accept a text only when it is used up to its last character;
 * the real reader also serves the scan, to tell a negative number from a key.
 */
#include "platform/prefs/LaunchArguments.h"

#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace platform::prefs {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Given both ends, std::equal also compares the lengths, so "YE" does not match "YES".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isValueAfterKey(std::string_view arg) {
    // "-5" is a value here, but "-Key" and a lone "-" are not.
    return arg.empty() || arg.front() != '-' || realFromArgument(arg).has_value();
}

}  // namespace

Dictionary parseLaunchArguments(const std::vector<std::string>& args) {
    Dictionary domain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // For "-A -B 3", "-A" is passed over because "-B" is no value, and the next turn stores B
        // as "3".
        if (arg.size() < 2 || arg.front() != '-' || i + 1 >= args.size() || !isValueAfterKey(args[i + 1])) continue;
        domain[std::string(arg.substr(1))] = parseArgumentValue(args[i + 1]);
        // Steps over the value, so that in "-A -5 7" the "-5" is not taken for a key as well.
        ++i;
    }
    return domain;
}

Value parseArgumentValue(std::string_view text) {
    auto start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && text[start] == '<') {
        std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
        document += text;
        document += "</plist>\n";
        // Text that starts with '<' but does not parse, such as "<3", falls through and is kept as
        // a string.
        if (auto value = plist::parse(document)) return *value;
    }
    return Value(text);
}

std::optional<bool> boolFromArgument(std::string_view text) {
    for (std::string_view yes : {"YES", "true", "1"}) {
        if (equalsIgnoringCase(text, yes)) return true;
    }
    for (std::string_view no : {"NO", "false", "0"}) {
        if (equalsIgnoringCase(text, no)) return false;
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerFromArgument(std::string_view text) {
    std::int64_t result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // from_chars stops at the first character it cannot use, so the end is compared too: "12x"
    // gives nothing, nor does "+3" or " 3".
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return result;
}

std::optional<double> realFromArgument(std::string_view text) {
    double result = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), result, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which the finite test turns away; "-inf" therefore
    // counts as a key in the scan.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(result)) {
        return std::nullopt;
    }
    return result;
}

}  // namespace platform::prefs
