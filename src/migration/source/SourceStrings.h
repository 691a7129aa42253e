#pragma once
// The source picker's texts, from the application's string table; a format
// key's placeholders ("%@", "%ld", "%lu") take the arguments in order.

#include <initializer_list>
#include <string>
#include <string_view>

class SourceStrings {
public:
    static std::string localized(std::string_view key);
    static std::string formatted(std::string_view key, std::initializer_list<std::string> arguments);
};
