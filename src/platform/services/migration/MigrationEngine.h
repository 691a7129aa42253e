#pragma once
// The stand-in migration framework's engine: sizes sources, and carries out
// one request at a time: it makes the incoming users in the user database
// (as the system-administration daemon does: under the database's lock,
// homes made aside and put in place once the record is stored), then copies
// the selected items of each user's source home into the new home, owned by
// the new user, sending progress events as it goes and one completion.
//
// Its state is kept (MigrationStateStore) at every step, so that a service
// started again after a restart, or after it died, resumes the request.
// Requests run on the engine's own serial queue; the other operations answer
// at once from any thread.
//
// A request (a dictionary):
//   "Source"          the system's name
//   "Type"            MigrationRequestType
//   "CombinedUpdate"  bool
//   "Users": [ { "ShortName" (on the source), "NewShortName", "FullName",
//                "Administrator", "Items": [paths inside the user's source home; absent: all],
//                "Verifier" (a new password's verifier; absent: the source's password) } ]

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/log/Log.h"
#include "platform/services/migration/MigrationSources.h"
#include "platform/services/migration/MigrationStateStore.h"
#include "platform/services/migration/MigrationTree.h"
#include "platform/services/migration/MigrationTransferHooks.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::services::migration {

class MigrationEngine {
public:
    using EventSink = std::function<void(const Value& event)>;

    explicit MigrationEngine(std::shared_ptr<MigrationSources> sources);
    ~MigrationEngine();

    // Where the events go (any thread); none by default.
    void setEventSink(EventSink sink);

    // Sizes every user of the system: {"Bytes", "Files", "Users": {...}}.
    std::optional<Value> size(const std::string& systemName, Error* error);
    // Bytes free on this computer (the file may force a number).
    std::int64_t freeBytes();
    // Accepts the request and starts it; an Error says why not.
    std::optional<Error> submit(const Value& request);
    // Stops the running request after the file being copied; false when none runs.
    bool cancel();
    // The kept state as a client sees it.
    Value state() const;
    // Picks up a request a previous life of the service left running.
    void resumeIfInterrupted();
    // Waits (bounded) until queued work is done; for an orderly stop and tests.
    void drain();
    // The finished request was seen: the engine is idle again; false while one runs.
    bool acknowledgeCompletion();
    // The password of the access point the running request hosts.
    std::optional<Secret> accessPointPassword() const;
    // The restart the finished request asked for is being prepared: after it
    // the request no longer asks for one, and ends as completed.
    void restartPrepared();
    // For a client that attaches after that restart: the request's
    // completion, as the engine tells it once its work after the restart is
    // done; nothing otherwise (until the completion is acknowledged).
    std::optional<Value> completionAfterRestart() const;
    // For a client that attaches while the running request's source is away:
    // the events that told it (reconnecting, source missing), as they were
    // sent; nothing while the source is there.
    std::vector<Value> standingLinkEvents() const;

private:
    struct PlannedUser {
        MigrationSourceUser source;
        std::string newShortName;
        std::string fullName;
        bool administrator = false;
        std::vector<std::string> items;
        // The verifier of a new password the person gave; empty: the source's password stays.
        std::string verifier;
    };
    struct Plan {
        MigrationSystem system;
        std::vector<PlannedUser> users;
    };

    std::optional<Plan> plan(const Value& request, Error* error);
    void run(Plan plan);
    bool makeUser(const PlannedUser& user);
    void copyUser(const Plan& plan, const PlannedUser& user, const TreeSize& total, const MigrationHooks& hooks);
    bool fileCopied(std::int64_t bytes, const TreeSize& total, const MigrationHooks& hooks);
    void finish(const MigrationHooks& hooks);
    // The completion event of the ended request (the lock held).
    Value completionEvent(const MigrationHooks& hooks) const;
    void keep();
    void send(const Value& event);
    void sendState();

    std::shared_ptr<MigrationSources> sources_;
    QueuePtr queue_;
    mutable std::mutex mutex_;
    MigrationEngineRecord record_;
    EventSink sink_;
    std::atomic<bool> cancelled_{false};
    // The service is ending (a restart): the request stops where it is and
    // stays running in the kept state, for the next start to resume.
    std::atomic<bool> stopping_{false};
    bool disconnected_ = false;
    // The link conditions last told (under mutex_), told again to a client
    // that attaches while they hold.
    bool reconnecting_ = false;
    bool sourceMissing_ = false;
    // The link hooks of the running request, read when it starts.
    MigrationTransferHooks transferHooks_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastEvent_;
    log::Logger log_{"corvane.platform.migration", "engine"};
};

}  // namespace platform::services::migration
