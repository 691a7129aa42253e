#pragma once
// The texts of the express-setup pane: the "Services" string table in the
// person's language.

#include <string>
#include <string_view>
#include <vector>

class ServicesStrings {
public:
    static constexpr const char* kTableName = "Services";
    // The text of `key`, or the key itself when the table has none.
    static std::string localized(std::string_view key);
    // The text of `key` with each "%@" filled with the next argument.
    static std::string localizedFormat(std::string_view key, const std::vector<std::string>& arguments);
};
