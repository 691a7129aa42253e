#pragma once
// The migration framework's stand-in process, hxmigrationd: owns
// "corvane.platform.migration" and offers "corvane.platform.Migration" at
// "/corvane/platform/migration" (operations: platform/migration/MigrationBusNames.h).
//
// - It runs as root against the root folder (--root) and writes only under
//   it: its state (var/lib/arvenel/migration/), users in the user database,
//   and files into the homes that database names.
// - Callers: the uid comes from the bus; only the trusted callers of the
//   platform services (root, the setup user, the process's own user) are
//   served, unless a test names others. A refused call does nothing.
// - The transfer's events go to every connection that attached or submitted,
//   as calls of their listener object; a listener that is gone is dropped.
// - Key bags: unlocked for a uid only with that user's password, checked
//   against its verifier; kept in memory only.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"
#include "platform/services/host/ServiceHost.h"
#include "platform/services/migration/MigrationEngine.h"
#include "platform/services/migration/MigrationPairing.h"
#include "platform/services/migration/MigrationScanner.h"
#include "platform/services/migration/MigrationServing.h"
#include "platform/services/migration/MigrationSources.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace platform::services::migration {

class MigrationService {
public:
    struct Options {
        // The users served; empty means the platform services' trusted callers.
        std::set<uid_t> allowedUids;
    };

    MigrationService();
    explicit MigrationService(Options options);
    ~MigrationService();

    // Takes the name on the bus at `busAddress` (empty: the system bus),
    // resumes an interrupted request, and serves.
    bool start(const std::string& busAddress, Error* error);
    void stop();
    void setDisconnectedHandler(std::function<void()> handler);

    bool mayCall(uid_t uid) const;
    // Whether the key bag of `uid` is unlocked.
    bool keyBagUnlocked(uid_t uid) const;

private:
    void registerOperations();
    // The progress client's operations (MigrationProgressOperations.cpp).
    void registerProgressOperations();
    void listen(const std::string& sender);
    void broadcast(const Value& event);
    // An event for one caller only (its pairing, its server).
    void tell(const std::string& sender, const Value& event);
    bool unlockKeyBag(const Secret& password, std::uint32_t uid);
    // A source whose file says it "drops" goes away once it has been sized
    // (MigrationCustomizationDrops.cpp).
    void dropWhileCustomizing(const std::string& systemName);

    Options options_;
    std::shared_ptr<MigrationSources> sources_;
    std::unique_ptr<MigrationEngine> engine_;
    std::unique_ptr<MigrationScanner> scanner_;
    std::shared_ptr<ipc::ExportedInterface> interface_;
    mutable std::mutex mutex_;
    std::set<std::string> listeners_;
    std::set<uid_t> unlockedKeyBags_;
    log::Logger log_{"corvane.platform.migration", "service"};
    // The calls run one after another here, so that going away can wait for
    // the ones the bus already accepted before the engine they use goes.
    QueuePtr calls_ = DispatchQueue::makeSerial("corvane.platform.migration.calls");
    ServiceHost host_;
    // The peers: a PC to pair with, a computer to serve.
    std::unique_ptr<MigrationPairing> pairing_;
    std::unique_ptr<MigrationServing> serving_;
};

}  // namespace platform::services::migration
