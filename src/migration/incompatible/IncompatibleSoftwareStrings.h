#pragma once
// The texts of the incompatible-software pane, from the
// "IncompatibleSoftware" string table in the person's language.

#include <string>
#include <string_view>

class IncompatibleSoftwareStrings {
public:
    // The text of `key`; the key itself when the table has none.
    static std::string localized(std::string_view key);
};
