#pragma once
// The migration stand-in's source scanner: the sources migration.plist
// describes under "Systems" (with their children), their connection and
// mount states as this run changes them, and shares added by address, which
// resolve against the file's "Shares" table:
//
//   "Systems": [ { "ID" (default: the Name), "Name", "Kind", "State", "StateError",
//                  "Ineligible", "IneligibilityReason", "StateText", "Version",
//                  "ClientInstallation" (default true), "BetaProgram", "Network",
//                  "Connection": "connected" | "unreachable", "Encrypted",
//                  "PasswordVerifier" ("$y$..."), "TotalSystems", "BackupDate",
//                  "VolumeName", "SystemName", "FileProviderBusy", "MountFails",
//                  "AnswersNearbyDevice", "LockedVolume", "DatedBackups", "MountPoint",
//                  "DiskID", "RemoteDiskID", "Children": [ sources ] } ]
//   "Shares":  [ { "URL": "smb://host/path", "Name", "Children": [ sources ] } ]
//
// A backed-up system's "DatedBackups" ([ { "BackupDate": date } ]) are the
// dated snapshots of its backup: each is described as the framework's dated
// backup record ("mount_point", "daDisk_id", "remoteDisk_id", "volume_info",
// "backup_date", and "is_latest" on the newest), newest first. The newest
// one's "volume_info" is the system's own identifier; an older one's names
// the snapshot, and the scanner makes a source for it on request (not shown
// among the sources, but mountable and choosable like them).
//
// A network source that answers the nearby-device advertisement is announced
// to each client that advertises, with the scanner's passcode; it connects
// only with that passcode as its credentials.
//
// A source with a "LockedVolume" (a volume identifier) asks, when mounted,
// for that volume to be unlocked (a notice to every listener) and stays
// connecting until the disk utility has it among the machine's unlocked
// volumes (platform/storage/UnlockedVolumes.h), looked for every 100 ms for
// at most kUnlockBound; then it is mounted, or failed as locked.
//
// Nothing leaves the machine: a mount only changes the recorded state. The
// final selection is written to var/lib/arvenel/migration/selection.plist.
// Verifiers never leave the process.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::services::migration {

class MigrationSources;

class MigrationScanner {
public:
    using Listen = std::function<void(const std::string& sender)>;
    using Notify = std::function<void(const Value& event)>;

    // How long a locked source waits for its volume to be unlocked.
    static constexpr std::chrono::minutes kUnlockBound{5};

    explicit MigrationScanner(std::shared_ptr<MigrationSources> sources);
    // Ends a wait for an unlock; the wait tells nothing more.
    ~MigrationScanner();

    // Adds the scanner's operations; `listen` makes a caller hear notices, `notify` sends one.
    void registerOperations(ipc::ExportedInterface& interface, Listen listen, Notify notify);

    static std::filesystem::path selectionPath();

    // The operations, as the bus calls them (public for the tests).
    Value systems();
    bool mount(const std::string& id, const std::optional<Secret>& credentials);
    bool unmount(const std::string& id);
    bool setFinalSelection(const std::string& id);
    // Matched and named without the user name and password the address may carry.
    bool addRemoteShare(const std::string& url);
    std::string probeScheme(const std::string& host);
    // A source for the dated backup `record` names (its "mount_point",
    // "daDisk_id", "remoteDisk_id" and "volume_info" must match one of a
    // system's records), described as the sources are; an empty dictionary for
    // an unknown record.
    Value createSystemForBackup(const Value& record);
    // The nearby-device responses of the file's network sources.
    std::vector<Value> nearbyResponses();

private:
    struct Overlay {
        std::optional<std::int64_t> state;
        std::optional<std::int64_t> stateError;
        std::optional<std::int64_t> foundSystems;
    };
    // The file's sources with this run's changes, by identifier, children included.
    Value describe(const Value& source) const;
    std::optional<Value> find(const std::string& id);
    Array allSources();
    void setState(const std::string& id, std::int64_t state, std::optional<std::int64_t> error,
                  std::optional<std::int64_t> found = std::nullopt);
    void changed(const std::string& id);
    // Asks for the locked volume of the source to be unlocked and waits for it.
    void awaitUnlock(const Value& source, const std::string& volume);

    std::shared_ptr<MigrationSources> sources_;
    Notify notify_;
    std::mutex mutex_;
    std::map<std::string, Overlay> overlays_;
    Array addedShares_;
    // Sources made for older dated backups: found by identifier, never listed.
    Array createdSystems_;
    std::optional<std::string> finalSelection_;
    // Made at start: what a nearby device answered with, never logged.
    const std::string passcode_;
    // The one wait for a locked volume (one locked source is asked for at a time).
    std::thread unlockWait_;
    std::atomic<bool> awaitingUnlock_{false};
    std::atomic<bool> ending_{false};
    log::Logger log_{"corvane.platform.migration", "scanner"};
};

}  // namespace platform::services::migration
