#pragma once
// What the migration hub needs of the migration framework and of the
// machine, as small interfaces the hub is given: the process's progress
// client (the daemon's request and its control), the shared system scanner
// (source discovery callbacks), the key bag, the power source and the disk
// utility's volume-unlock prompt. Every completion runs exactly once, on any
// thread; the hub moves what it does with an answer to the main queue.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/power/PowerFacts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Window;
}

// The migration daemon's state as the progress client reports it in one call.
struct MigrationProgressValues {
    std::uint32_t engineState = 0;   // 0: the engine has no request
    std::uint32_t requestType = 0;   // 1 an upgrade, 4 a software update, 0 none
    std::uint32_t requestState = 0;  // 2 a restart is required (3 is taken like 2 at start)
    bool isCombinedSUMigration = false;
};

class MigrationProgressClientProtocol {
public:
    virtual ~MigrationProgressClientProtocol() = default;
    // The engine state, request type and request state, then whether the
    // request combines an update with a migration.
    virtual void currentValues(std::function<void(MigrationProgressValues values)> done) = 0;
    virtual void currentRequestState(std::function<void(std::uint32_t requestState)> done) = 0;
    virtual void removeAbandonedBackups() = 0;
    virtual void acknowledgeCompletion() = 0;
    virtual void cancelCurrentRequest(std::function<void(bool cancelled)> done) = 0;
    // Dictionaries with the application's name under "Application Name".
    virtual void incompatibleApplications(std::function<void(platform::Array applications)> done) = 0;
    virtual void copiedUsers(std::function<void(platform::Array users)> done) = 0;
    // Whether the engine has ended the request, with its request state and
    // its errors and warnings (error dictionaries and strings).
    virtual void isEngineDone(
        std::function<void(bool done, std::uint32_t requestState, platform::Value errorsAndWarnings)> done) = 0;
    // The pairing client's switch for the new pairing.
    virtual void newPairingEnabled(std::function<void(bool enabled)> done) = 0;
};

// The callbacks of the shared system scanner that the hub acts on.
class MigrationScannerClient {
public:
    virtual ~MigrationScannerClient() = default;
    // True when the source disk went away, false when it came back.
    virtual void systemScannerLostCurrentSourceDisk(bool lost) = 0;
    // The framework is gone or stopped answering.
    virtual void daemonConnectionLost() = 0;
    // A locked source volume asks to be unlocked.
    virtual void unlockSystemWithPrimaryID(const std::string& volume) = 0;
};

class MigrationSystemScannerProtocol {
public:
    virtual ~MigrationSystemScannerProtocol() = default;
    // Adds the client as scanner client and listener for system changes; held weakly.
    virtual void addClient(std::weak_ptr<MigrationScannerClient> client) = 0;
    virtual void removeClient(const MigrationScannerClient* client) = 0;
};

class MigrationKeyBagProtocol {
public:
    virtual ~MigrationKeyBagProtocol() = default;
    // Whether the device is formatted for content protection (per-system keys).
    virtual void supportsPerOSKeys(std::function<void(bool supported)> done) = 0;
    // The volume key bag for a user with that user's authentication data;
    // status 0 is success. May answer late or, for a silent service, only
    // when its call's bound ends.
    virtual void unlock(std::uint32_t uid, std::optional<platform::Secret> authentication,
                        std::function<void(std::int32_t status)> done) = 0;
    virtual void lock(std::uint32_t uid, std::function<void(std::int32_t status)> done) = 0;
};

// The disk utility's modal unlock prompt for a volume, as a sheet on a window.
using MigrationVolumeUnlockPrompt =
    std::function<void(const std::string& volume, platform::ui::Window* window, std::function<void(bool unlocked)> done)>;

struct MigrationHubServices {
    std::shared_ptr<MigrationProgressClientProtocol> progress;
    std::shared_ptr<MigrationSystemScannerProtocol> scanner;
    std::shared_ptr<MigrationKeyBagProtocol> keyBag;
    // The machine's power facts (the source now and its timed changes).
    std::function<platform::power::PowerFacts()> powerFacts;
    MigrationVolumeUnlockPrompt volumeUnlockPrompt;
    // The framework prepares the system for the restart that ends a
    // migration; answers whether it did. Absent: nothing to prepare.
    std::function<void(std::function<void(bool prepared)> done)> prepareForRestart;
    // Stops the host access-point mode (the computer-to-computer network) of
    // the last Wi-Fi interface; may wait for the Wi-Fi service, so never on
    // the main thread. Absent: nothing to stop.
    std::function<void()> stopHostAccessPoint;
    // Whether this build carries internal diagnostics for the migration;
    // absent: the build's own facts say.
    std::function<bool()> hasInternalDiagnostics;
};
