/*
 * Writes a dictionary as text in two steps: the values are first swapped for the placeholder, then
 * the pairs are joined, so the joining step never receives a real value.
 */
#include "app/panes/HXKeysOnlyDescription.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

std::string HXKeysOnlyDescription(const platform::Value& dictionary) {
    const platform::Dictionary* entries = dictionary.dictionaryValue();
    if (!entries) return std::string(kHXPrivateValue);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& [key, value] : *entries) shown.emplace_back(key, std::string(kHXPrivateValue));
    return HXDictionaryDescription(shown);
}

std::string HXDictionaryDescription(const std::vector<std::pair<std::string, std::string>>& entries) {
    if (entries.empty()) return "{}";
    std::vector<std::string> parts;
    for (const auto& [key, value] : entries) parts.push_back(key + " = " + value);
    // Doubled braces are literal braces in fmt. The pairs a, 1 and b, 2 give "{a = 1; b = 2;}":
    // the join puts separators between pairs, and the format adds the last semicolon.
    return fmt::format("{{{};}}", fmt::join(parts, "; "));
}
