#pragma once
// The texts of the disk-encryption panes: the "DiskEncryption" string table in
// the person's language.

#include <string>
#include <string_view>

class DiskEncryptionStrings {
public:
    static constexpr const char* kTableName = "DiskEncryption";
    // The text of `key`, or empty when the table has none.
    static std::string localized(std::string_view key);
    // The text of `key` with its one "%@" placeholder replaced by `argument`.
    static std::string localizedFormat(std::string_view key, std::string_view argument);
};
