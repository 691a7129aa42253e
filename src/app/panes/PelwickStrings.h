#pragma once
// The program's own texts, from its main string table in the person's
// language: every pane and window reads its titles and messages here.

#include <string>
#include <string_view>

class PelwickStrings {
public:
    // The text of `key`; the key itself when the table has none, so a
    // missing text shows rather than an empty control.
    static std::string localized(std::string_view key);
    // The text of `key`; empty when the table has none (a button keeps no
    // title rather than showing a key).
    static std::string localizedOrEmpty(std::string_view key);
};
