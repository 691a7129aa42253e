#pragma once
// The texts of the cloud-account panes: the "Cirrant" string table in the
// person's language; the window's common button titles come from the
// program's own table (PelwickStrings).

#include <string>
#include <string_view>

class CirrantStrings {
public:
    static constexpr const char* kTableName = "Cirrant";
    // The text of `key`, or the key itself when the table has none.
    static std::string localized(std::string_view key);
};
