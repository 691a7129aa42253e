#pragma once
// The update panes' texts, from the program's main string table.

#include <initializer_list>
#include <string>
#include <string_view>

class SoftwareUpdateStrings {
public:
    // The text of `key` (the key when the table has none).
    static std::string localized(std::string_view key);
    // The text of `key` with its "%@" placeholders replaced by `arguments`, in order.
    static std::string localizedFormat(std::string_view key, std::initializer_list<std::string_view> arguments);
};
