#pragma once
// The texts of the pairing and serving panes, from the "MigrationPairing"
// string table in the person's language, else the application's own table
// (the shared button titles); a format's "%@" placeholders take the
// arguments in order.

#include <initializer_list>
#include <string>
#include <string_view>

class PairingStrings {
public:
    static std::string localized(std::string_view key);
    static std::string formatted(std::string_view key, std::initializer_list<std::string> arguments);
};
