#pragma once
// One user of the stand-in directory, as the user database keeps it.
//
// Property-list form (a dictionary; entries the database does not know are kept):
//   "ShortName"      string   account name; a valid short name (isValidShortName)
//   "FullName"       string
//   "UID", "GID"     integers
//   "UUID"           string   the record's unique identifier
//   "Home"           string   home folder as a path of the system ("/home/ada")
//   "Shell"          string
//   "Administrator"  boolean
//   "Hint"           string   password hint, when there is one
//   "Picture"        data     account picture, when there is one
//   "DemoUser"       boolean  a retail demonstration account
// The password verifier is not part of this form: it is kept apart, readable
// by root only (see UserDatabase).

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::directory {

struct UserRecord {
    std::string shortName;
    std::string fullName;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::string uuid;
    std::string home;
    std::string shell;
    bool administrator = false;
    std::optional<std::string> hint;
    std::optional<Data> picture;
    bool demoUser = false;
    // "$y$..." (yescrypt); empty when the account has no password set.
    std::string passwordVerifier;
    // Entries of the stored record this type does not name.
    Dictionary extra;

    Value toValue() const;
    // Nothing when the value is not a dictionary with a valid short name and a uid.
    static std::optional<UserRecord> fromValue(const Value& value);

    // Account names: 1 to 32 of A-Z a-z 0-9 "_" "." "-", beginning with a
    // letter or "_", never "." or ".." or containing "/"; safe to use as a
    // folder name.
    static bool isValidShortName(std::string_view name);
    // Display names: up to 255 bytes of text without control characters.
    static bool isValidFullName(std::string_view name);
};

}  // namespace platform::directory
