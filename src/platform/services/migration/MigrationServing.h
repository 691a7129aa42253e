#pragma once
// The migration stand-in's source server: this computer serving another
// computer that takes its data. It plays that other computer, as the
// sources' file says under "Serving":
//
//   "Serving": { "ServiceRecord": bool       a valid service record can be published (default true)
//                "UnableToStartReason": n    why the server cannot start; not 0: it does not
//                "SharedSecret": bool        a shared secret is in use (the continuity case)
//                "ConnectAfterSeconds"       default 3: the other computer connects and a
//                                            passcode is drawn (again after a rejection)
//                "PairAfterSeconds"          default 1: after the passcode is trusted here,
//                                            the other computer trusts it too: paired
//                "CrashOnAccept": bool }     the framework ends when the passcode is trusted
//
// One server: the caller that started it last owns it and hears its state
// ("SourceState" events). Passcodes are six digits from the kernel's random
// source, kept in memory only and never logged.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services::migration {

class MigrationSources;

class MigrationServing {
public:
    using Tell = std::function<void(const std::string& sender, const Value& event)>;

    MigrationServing(std::shared_ptr<MigrationSources> sources, Tell tell);
    ~MigrationServing();

    void registerOperations(ipc::ExportedInterface& interface);

    // The operations, as the bus calls them (public for the tests).
    Value serviceRecord();
    Value start(const std::string& sender, const std::function<void(const Value&)>& answer = {});
    bool stop(const std::string& sender);
    bool accept(const std::string& sender);
    bool reject(const std::string& sender);

    // Waits until the steps already due have run (for the tests' manual clock).
    void settle() { queue_->sync([] {}); }

private:
    struct Script;
    Script script();
    Value stateLocked() const;
    void tellOwner();
    void after(Duration delay, std::uint64_t session, std::function<void()> step);
    void connect(std::uint64_t session);
    void pair(std::uint64_t session);

    std::shared_ptr<MigrationSources> sources_;
    Tell tell_;
    QueuePtr queue_ = DispatchQueue::makeSerial("corvane.platform.migration.serving");
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    mutable std::mutex mutex_;
    std::string owner_;
    std::uint64_t session_ = 0;  // a new one at each start and stop: older steps do nothing
    bool serving_ = false;
    bool paired_ = false;
    bool sharedSecret_ = false;
    std::uint64_t reason_ = 0;
    std::optional<std::uint32_t> passcode_;
    log::Logger log_{"corvane.platform.migration", "serving"};
};

}  // namespace platform::services::migration
