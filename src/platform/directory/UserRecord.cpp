/*
 * Turns a UserRecord into its property-list dictionary and back, and checks account and display
 * names. fromValue() refuses a value without a usable short name or uid and gives other fields
 * defaults; entries under unknown keys go to `extra`, from which toValue() starts, so they survive
 * a read and a write.
 */
#include "platform/directory/UserRecord.h"

#include <algorithm>
#include <cctype>

namespace platform::directory {
namespace {

// Must list each key that toValue() writes. Were "Hint" absent here, a stored hint would also land
// in `extra` and come back on the next write after `hint` was cleared.
const char* const kKnownKeys[] = {"ShortName", "FullName", "UID",  "GID",     "UUID",    "Home",
                                  "Shell",     "Administrator",    "Hint",    "Picture", "DemoUser"};

std::string stringOr(const Value& record, const char* key, std::string fallback = {}) {
    const Value* value = record.find(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : fallback;
}

}  // namespace

Value UserRecord::toValue() const {
    // The named fields go in after `extra`, so they win over an entry with the same key.
    Value record = Value(extra);
    record["ShortName"] = shortName;
    record["FullName"] = fullName;
    record["UID"] = static_cast<std::int64_t>(uid);
    record["GID"] = static_cast<std::int64_t>(gid);
    record["UUID"] = uuid;
    record["Home"] = home;
    record["Shell"] = shell;
    record["Administrator"] = administrator;
    if (hint)
        record["Hint"] = *hint;
    if (picture)
        record["Picture"] = *picture;
    if (demoUser)
        record["DemoUser"] = true;
    return record;
}

std::optional<UserRecord> UserRecord::fromValue(const Value& value) {
    const Dictionary* dictionary = value.dictionaryValue();
    if (!dictionary)
        return std::nullopt;
    UserRecord user;
    user.shortName = stringOr(value, "ShortName");
    const Value* uid = value.find("UID");
    // The highest uid accepted is 4294967294: 4294967295 is (uid_t)-1, which calls such as chown
    // take to mean no id.
    if (!isValidShortName(user.shortName) || !uid || !uid->integerValue() || *uid->integerValue() < 0 ||
        *uid->integerValue() > 0xFFFFFFFELL)
        return std::nullopt;
    user.uid = static_cast<std::uint32_t>(*uid->integerValue());
    if (const Value* gid = value.find("GID"); gid && gid->integerValue() && *gid->integerValue() >= 0 &&
                                          *gid->integerValue() <= 0xFFFFFFFELL)
        user.gid = static_cast<std::uint32_t>(*gid->integerValue());
    // The fallbacks build on the short name checked above: "ada" without these entries gets the
    // full name "ada" and the home "/home/ada".
    user.fullName = stringOr(value, "FullName", user.shortName);
    user.uuid = stringOr(value, "UUID");
    user.home = stringOr(value, "Home", "/home/" + user.shortName);
    user.shell = stringOr(value, "Shell", "/bin/bash");
    if (const Value* admin = value.find("Administrator"))
        user.administrator = admin->truthValue();
    if (const Value* hint = value.find("Hint"); hint && hint->stringValue())
        user.hint = *hint->stringValue();
    if (const Value* picture = value.find("Picture"); picture && picture->dataValue())
        user.picture = *picture->dataValue();
    if (const Value* demo = value.find("DemoUser"))
        user.demoUser = demo->truthValue();
    for (const auto& [key, entry] : *dictionary) {
        if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key) == std::end(kKnownKeys))
            user.extra.emplace(key, entry);
    }
    return user;
}

bool UserRecord::isValidShortName(std::string_view name) {
    if (name.empty() || name.size() > 32)
        return false;
    unsigned char first = static_cast<unsigned char>(name.front());
    if (!std::isalpha(first) && first != '_')
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are refused first, since isalnum() may accept some of them in certain
        // locales.
        if (u >= 0x80 || !(std::isalnum(u) || c == '_' || c == '.' || c == '-'))
            return false;
    }
    // This refuses "a..b" as well; a lone "." has already failed on its first character.
    return name.find("..") == std::string_view::npos;
}

bool UserRecord::isValidFullName(std::string_view name) {
    if (name.size() > 255)
        return false;
    // Bytes of 0x80 and above pass, so UTF-8 text is allowed; an empty name passes too.
    return std::none_of(name.begin(), name.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

}  // namespace platform::directory
