#pragma once
// The texts of the migration customization (its lists and sheets), from
// the "MigrationCustomize" string table in the person's language.

#include <string>
#include <string_view>

class CustomizeStrings {
public:
    // The text of `key`; the key itself when the table has none.
    static std::string localized(std::string_view key);
    // The text of `key`; empty when the table has none.
    static std::string localizedOrEmpty(std::string_view key);
    // The text of `key` with each "%@" (or "%lu") replaced, in order, by the
    // next argument.
    static std::string formatted(std::string_view key, std::initializer_list<std::string> arguments);
};
