#pragma once
// The texts of the transfer's panes (progress, connection details, summary,
// done), from their own string table in the person's language.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class ProgressStrings {
public:
    // The text of `key`; the key itself when the table has none.
    static std::string localized(std::string_view key);
    // The text of `key` with each "%@" filled, in order, by the arguments.
    static std::string formatted(std::string_view key, std::initializer_list<std::string> arguments);
    // `count` with its thousands grouped ("12,345").
    static std::string grouped(std::int64_t count);
};
