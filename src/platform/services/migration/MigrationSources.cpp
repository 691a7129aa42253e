/*
 * Reads the file that describes the migration sources and turns its loosely typed dictionary into
 * records. The public getters go through contents(), which reads on every call and yields an empty
 * dictionary when the file is missing, refused or unreadable. Small helpers fetch one key each and
 * treat a value of the wrong type like a missing one, so a bad entry costs a default rather than a
 * failure. userFrom() and systemFrom() then reject entries whose names, homes or kinds break the
 * rules the rest of the service counts on.
 */
#include "platform/services/migration/MigrationSources.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/fs/Root.h"
#include "platform/services/migration/MigrationTree.h"

#include <fmt/format.h>

#include <sys/stat.h>

namespace platform::services::migration {
namespace {

// The fallback stands in for a missing or non-text value only. A present but empty string is
// returned empty, which userFrom() relies on to tell "Home": "" from no "Home" at all.
std::string text(const Value& dictionary, std::string_view key, std::string fallback = {}) {
    const Value* value = dictionary.find(key);
    return value && value->stringValue() ? *value->stringValue() : fallback;
}

bool flag(const Value& dictionary, std::string_view key, bool fallback = false) {
    const Value* value = dictionary.find(key);
    return value && value->boolValue() ? *value->boolValue() : fallback;
}

std::optional<std::int64_t> number(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    return value ? wholeNumber(*value) : std::nullopt;
}

std::vector<std::string> texts(const Value& dictionary, std::string_view key) {
    std::vector<std::string> out;
    const Value* value = dictionary.find(key);
    if (!value || !value->arrayValue()) return out;
    // Items that are not text are dropped and the others keep their order: ["a", 3, "b"] gives "a"
    // and "b".
    for (const Value& item : *value->arrayValue())
        if (item.stringValue()) out.push_back(*item.stringValue());
    return out;
}

std::optional<MigrationSourceUser> userFrom(const Value& value) {
    MigrationSourceUser user;
    user.shortName = text(value, "ShortName");
    // The short name is the only key a user must have; it also fills in for a missing full name
    // and home.
    if (user.shortName.empty()) return std::nullopt;
    user.fullName = text(value, "FullName", user.shortName);
    user.uid = number(value, "UID").value_or(0);
    user.administrator = flag(value, "Administrator");
    user.verifier = text(value, "Verifier");
    user.home = text(value, "Home", user.shortName);
    user.needsLogin = flag(value, "NeedsLogin");
    // Checked after the fallback, so a short name standing in for the home has to pass too. An
    // empty "Home" fails here and drops the user, while an absent one becomes the short name:
    // "ada" gives the home "ada".
    if (!MigrationTree::staysInside(user.home)) return std::nullopt;
    return user;
}

std::optional<MigrationSystem> systemFrom(const Value& value) {
    MigrationSystem system;
    system.name = text(value, "Name");
    // The name is also a folder's name.
    if (system.name.empty() || system.name.find('/') != std::string::npos || system.name == "." || system.name == "..")
        return std::nullopt;
    // A missing or non-whole kind counts as 0 and is accepted, whereas -1 or 14 drops the whole
    // system.
    auto kind = number(value, "Kind").value_or(0);
    if (kind < 0 || kind > 13) return std::nullopt;
    system.kind = kind;
    system.version = text(value, "Version");
    system.network = flag(value, "Network");
    system.windows = flag(value, "Windows");
    system.backup = flag(value, "Backup");
    system.connection = text(value, "Connection", "connected");
    // A rejected user is left out without a log line and its system stays, perhaps with no users.
    if (const Value* users = value.find("Users"); users && users->arrayValue()) {
        for (const Value& item : *users->arrayValue())
            if (auto user = userFrom(item)) system.users.push_back(std::move(*user));
    }
    return system;
}

}  // namespace

// Relies on systemFrom() having refused names with a slash: joining an absolute name would replace
// the sources' folder instead of extending it.
std::filesystem::path MigrationSystem::folder() const { return MigrationSources::sourcesFolder() / name; }

Value MigrationSystem::publicValue() const {
    Array users;
    for (const auto& user : this->users)
        users.push_back(Value::dictionary({{"ShortName", user.shortName},
                                           {"FullName", user.fullName},
                                           {"UID", user.uid},
                                           {"Administrator", user.administrator},
                                           {"Home", user.home},
                                           {"NeedsLogin", user.needsLogin}}));
    Value value = Value::dictionary({{"Name", name},
                              {"Kind", kind},
                              {"Version", version},
                              {"Network", network},
                              {"Windows", windows},
                              {"Backup", backup},
                              {"Connection", connection},
                              {"Users", Value(std::move(users))}});
    // A local source is mounted where its files are.
    if (!network)
        if (auto* dictionary = value.dictionaryValue()) dictionary->insert_or_assign("MountedPath", Value(folder().string()));
    return value;
}

std::filesystem::path MigrationSources::path() { return fs::underRoot("/var/lib/arvenel/services/migration.plist"); }
std::filesystem::path MigrationSources::sourcesFolder() { return fs::underRoot("/srv/migration"); }

Value MigrationSources::contents() {
    // lstat looks at a symbolic link itself, not at its target. On Linux a link's own mode is
    // 0777, so a link at this path fails the test below and is refused.
    struct stat info {};
    // No file is an ordinary case, so nothing is logged.
    if (::lstat(path().c_str(), &info) != 0) return Value(Dictionary{});
    // Either write bit is enough to refuse: 0600 and 0644 pass, 0664 and 0646 do not. The test
    // runs on each call, before the cache is asked, so a mode loosened later is noticed as well.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        log_.write(log::Level::Error, "Refusing the migration sources' file: others may write it");
        return Value(Dictionary{});
    }
    auto read = file_.read(path());
    return read.value ? *read.value : Value(Dictionary{});
}

std::vector<MigrationSystem> MigrationSources::systems() {
    std::vector<MigrationSystem> out;
    // Kept in a local because the list and its items are pointers and references into it.
    Value all = contents();
    if (const Value* list = all.find("Systems"); list && list->arrayValue()) {
        for (const Value& item : *list->arrayValue()) {
            if (auto system = systemFrom(item))
                out.push_back(std::move(*system));
            else
                log_.write(log::Level::Error, "Skipping a migration source the file describes badly");
        }
    }
    return out;
}

// Reads and checks the whole list for each lookup. When two systems share a name, the first in the
// file wins.
std::optional<MigrationSystem> MigrationSources::system(const std::string& name) {
    for (auto& system : systems())
        if (system.name == name) return system;
    return std::nullopt;
}

std::optional<std::int64_t> MigrationSources::capacity() {
    auto bytes = number(contents(), "Capacity");
    // A negative capacity counts as none configured; 0 is kept, and so forces a full disk.
    if (bytes && *bytes < 0) return std::nullopt;
    return bytes;
}

Value MigrationSources::contentProtection() {
    Value all = contents();
    const Value* value = all.find("ContentProtection");
    return value && value->dictionaryValue() ? *value : Value(Dictionary{});
}

MigrationHooks MigrationSources::hooks() {
    MigrationHooks hooks;
    Value all = contents();
    const Value* value = all.find("Hooks");
    // The defaults of the struct agree with the fallbacks below: reconnect is true and the other
    // flags are false.
    if (!value || !value->dictionaryValue()) return hooks;
    hooks.disconnectAfterFiles = number(*value, "DisconnectAfterFiles");
    hooks.reconnect = flag(*value, "Reconnect", true);
    hooks.crashAfterFiles = number(*value, "CrashAfterFiles");
    hooks.accessPoint = flag(*value, "AccessPoint");
    hooks.errors = texts(*value, "Errors");
    hooks.warnings = texts(*value, "Warnings");
    hooks.quarantinedApplications = texts(*value, "QuarantinedApplications");
    hooks.restartRequired = flag(*value, "RestartRequired");
    return hooks;
}

// Unlike hooks(), this does not check the type of the value. MigrationTransferHooks::from() does
// that itself and answers with its defaults for anything but a dictionary.
Value MigrationSources::hooksValue() {
    Value all = contents();
    const Value* value = all.find("Hooks");
    return value ? *value : Value();
}

bool MigrationSources::newPairing() { return flag(contents(), "NewPairing"); }

}  // namespace platform::services::migration
