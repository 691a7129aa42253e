#pragma once
// The texts of the licence, appearance and safety panes: the "Legal" string
// table in the person's language, so the subsystem's wording lives in one
// table of its own.

#include <string>
#include <string_view>

class LegalStrings {
public:
    static constexpr const char* kTableName = "Legal";
    // The text of `key`, or the key itself when the table has none.
    static std::string localized(std::string_view key);
    // The text of `key`, or empty when the table has none.
    static std::string localizedOrEmpty(std::string_view key);
};
