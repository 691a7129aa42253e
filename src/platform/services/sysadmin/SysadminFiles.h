#pragma once
// The files of the stand-in system-administration daemon under the root.
//
// What it answers (written by scripts/sandbox from a machine description; the
// daemon only reads it, once and again whenever it changes on disk):
//   var/lib/arvenel/services/corvane.hxsystemadministration.plist, a dictionary:
//     "SetupUserUID"         integer  uid of the setup user (default 248)
//     "DrummetUser"          dictionary: what getDrummetUser: answers; absent:
//                            the daemon has no setup session for the caller (NO)
//         "Success" boolean (default true), "PrimaryType", "SecondaryType",
//         "TargetUID" integers, "AdditionalInfo" dictionary
//     "DrummetUserIsLoggedIn" boolean (default true)
//     "TimeServer"           string   (default "time.corvane.com")
//     "FacelessConfiguration" dictionary (absent: NO, nil)
//     "IncompatibleSoftware" {"RelativePath": string, "DataFileName": string}: where
//                            migration leaves its data files (in "/data/" and in homes)
//     "QuennetComputerName"  string   (default "Demo")
//     "Fail"                 array of operation selectors that answer with an error
//                            (their callers get their failure replies)
//
// The migration application's credentials have a root-only file of their
// own, which the daemon takes as it starts (MigrationCredentialsFile.h).
//
// What it keeps itself (read once and again when it changes on disk; a
// damaged file is kept aside as "<name>.corrupt" before the next change
// replaces it, and one that cannot be read is never replaced):
//   var/lib/arvenel/services/state/corvane.hxsystemadministration.plist
//     "PreservedAnalytics" array, "SwitchTarget" integer (uid of the last user
//     switch), "AccentColor" integer, "ServerEnvironments" dictionary,
//     "TestingMode" boolean, "SetupSession" dictionary (as "DrummetUser"),
//     "CirrantPasswordReset" {"UID", "AccountID"}: the session's target user may
//     reset the local password through that cloud account (CloudPasswordReset)

#include "platform/foundation/Value.h"
#include "platform/fs/CachedPropertyListFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services::sysadmin {

inline constexpr const char* kServiceName = "corvane.hxsystemadministration";
// The answer to a caller the daemon will not serve that question.
inline constexpr const char* kAccessDeniedError = "org.freedesktop.DBus.Error.AccessDenied";

// The answers file.
class SysadminAnswers {
public:
    static std::filesystem::path path();
    // The whole file; an empty dictionary when it is missing or damaged.
    static std::shared_ptr<const Value> read();
    static std::optional<Value> value(std::string_view key);
    static bool flag(std::string_view key, bool fallback);
    static std::string string(std::string_view key, std::string fallback);
    // Whether the operation is listed under "Fail".
    static bool isScriptedToFail(std::string_view selector);
};

// The daemon's own state file; every change is written at once, atomically.
class SysadminState {
public:
    static std::filesystem::path path();
    std::optional<Value> value(std::string_view key) const;
    bool set(const std::string& key, Value value);

private:
    // The state as the file holds it; nothing when the file exists but
    // could not be read (nor kept aside), so that it must not be replaced.
    std::optional<Dictionary> load() const;
    mutable std::mutex mutex_;
    mutable fs::CachedPropertyListFile file_{{true, Value::Type::Dictionary}};
};

}  // namespace platform::services::sysadmin
