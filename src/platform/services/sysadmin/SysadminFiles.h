#pragma once
// The files of the stand-in system-administration daemon under the root.
//
// What it answers (written by scripts/sandbox from a machine description; the
// daemon only reads it, on every call):
//   var/lib/arvenel/services/corvane.hxsystemadministration.plist, a dictionary:
//     "SetupUserUID"         integer  uid of the setup user (default 248)
//     "DrummetUser"          dictionary: what getDrummetUser: answers; absent:
//                            the daemon has no setup session for the caller (NO)
//         "Success" boolean (default true), "PrimaryType", "SecondaryType",
//         "TargetUID" integers, "AdditionalInfo" dictionary
//     "DrummetUserIsLoggedIn" boolean (default true)
//     "TimeServer"           string   (default "time.corvane.com")
//     "Seekra"               {"Enabled": boolean, "AccountName": string}
//     "CirrantPasswordReset" boolean  (default true)
//     "FacelessConfiguration" dictionary (absent: NO, nil)
//     "SWAdminCredentials"   dictionary
//     "Tracepack"            {"Path": string, "ErrorDomain": string, "ErrorCode": integer,
//                             "ProgressPercent": number}
//     "BetaProgramEnrollment", "SeedingFixUp"  booleans (default true)
//     "Proximity"            {"Activate": boolean, "Invalidate": boolean,
//                             "MessageSession": dictionary, "SignInSession": dictionary}
//     "IncompatibleSoftware" {"RelativePath": string, "DataFileName": string}: where
//                            migration leaves its data files (in "/data/" and in homes)
//     "QuennetComputerName"  string   (default "Demo")
//     "Fail"                 array of operation selectors that answer with an error
//                            (their callers get their failure replies)
//
// What it keeps itself:
//   var/lib/arvenel/services/state/corvane.hxsystemadministration.plist
//     "PreservedAnalytics" array, "SwitchTarget" integer (uid of the last user
//     switch), "AccentColor" integer, "ServerEnvironments" dictionary,
//     "TestingMode" boolean, "SetupSession" dictionary (as "DrummetUser")

#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services::sysadmin {

inline constexpr const char* kServiceName = "corvane.hxsystemadministration";

// The answers file, read afresh on every call.
class SysadminAnswers {
public:
    static std::filesystem::path path();
    // The whole file; an empty dictionary when it is missing or damaged.
    static Dictionary read();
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
    Dictionary load() const;
    mutable std::mutex mutex_;
};

}  // namespace platform::services::sysadmin
