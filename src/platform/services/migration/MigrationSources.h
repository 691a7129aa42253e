#pragma once
// What the migration stand-in offers, as its file says:
//
//   var/lib/arvenel/services/migration.plist  (root only, 0600: it holds verifiers)
//     "Systems": [ {
//        "Name": "Ada's computer",       also the folder of its files, srv/migration/<Name>/
//        "Kind": 0..13,                  the system type
//        "Version": "14.2", "Network": bool, "Windows": bool, "Backup": bool,
//        "Connection": "connected" | "drops" | "unreachable",
//        "LockedVolume": a volume identifier (the scanner asks for it to be
//                        unlocked before it mounts the source, MigrationScanner.h),
//                                        ("drops": it goes away once sized and,
//                                        unless "Hooks" "Reconnect" is false, comes back)
//        "Users": [ { "ShortName", "FullName", "UID", "Administrator",
//                     "Verifier" ("$y$..."), "Home" (relative to the system's folder),
//                     "NeedsLogin" (a Windows user who must log in on the source first) } ] } ]
//     "Capacity": bytes free on this computer (absent: the real free space)
//     "ContentProtection": dictionary answered as it stands
//     "Hooks": { "DisconnectAfterFiles", "Reconnect", "CrashAfterFiles", "AccessPoint",
//                "Errors": [text], "Warnings": [text], "QuarantinedApplications": [text],
//                "RestartRequired", and those of MigrationTransferHooks.h }
//     "NewPairing": bool
//
// Read on each use through a cache that reads again only when the file
// changed. A file others may write is refused (read as empty): its hooks and
// verifiers decide what the service does. Numbers go through wholeNumber.

#include "platform/foundation/Value.h"
#include "platform/fs/CachedPropertyListFile.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::migration {

struct MigrationSourceUser {
    std::string shortName;
    std::string fullName;
    std::int64_t uid = 0;
    bool administrator = false;
    std::string verifier;
    std::string home;  // relative to the system's folder
    bool needsLogin = false;  // a Windows user who must log in on the source first
};

struct MigrationSystem {
    std::string name;
    std::int64_t kind = 0;
    std::string version;
    bool network = false;
    bool windows = false;
    bool backup = false;
    std::string connection = "connected";
    std::vector<MigrationSourceUser> users;

    // The folder of its files, under the root.
    std::filesystem::path folder() const;
    // What a client sees: everything but the verifiers, and a local
    // source's "MountedPath" (its folder).
    Value publicValue() const;
};

struct MigrationHooks {
    std::optional<std::int64_t> disconnectAfterFiles;
    bool reconnect = true;
    std::optional<std::int64_t> crashAfterFiles;
    bool accessPoint = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> quarantinedApplications;
    bool restartRequired = false;
};

class MigrationSources {
public:
    static std::filesystem::path path();
    static std::filesystem::path sourcesFolder();

    std::vector<MigrationSystem> systems();
    std::optional<MigrationSystem> system(const std::string& name);
    // The configured capacity, when the file forces one.
    std::optional<std::int64_t> capacity();
    Value contentProtection();
    MigrationHooks hooks();
    // The file's "Hooks" dictionary as it stands (null without one).
    Value hooksValue();
    // The file's "NewPairing": whether a pairing starts a new pairing.
    bool newPairing();
    // The whole file as read (an empty dictionary when it is missing or refused).
    Value document() { return contents(); }

private:
    Value contents();

    fs::CachedPropertyListFile file_{fs::PropertyListReadOptions{true, Value::Type::Dictionary}};
    log::Logger log_{"corvane.platform.migration", "sources"};
};

}  // namespace platform::services::migration
