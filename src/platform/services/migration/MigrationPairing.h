#pragma once
// The migration stand-in's pairing with a personal computer of another
// operating system: it plays the transfer tool on that computer, as the
// sources' file says under "Pairing":
//
//   "Pairing": { "Code": "ddd ddd"        the code both screens show (default: drawn at random)
//                "System": identifier      the source the pairing ends with (default: the
//                                          first of "Systems" with "Windows")
//                "FailWith": integer       ends with this failure code instead (0, 100, 300, ...)
//                "CodeAfterSeconds"        default 0.5: the code is made
//                "PairAfterSeconds"        default 5: the PC's person confirms the code
//                "CompleteAfterSeconds" }  default 1: the pairing ends
//
// One pairing per caller; a caller's new pairing or stop ends its earlier
// one, whose later steps then send nothing. Events go to the caller only.
// Codes never reach a log line.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::services::migration {

class MigrationSources;

class MigrationPairing {
public:
    using Tell = std::function<void(const std::string& sender, const Value& event)>;

    MigrationPairing(std::shared_ptr<MigrationSources> sources, Tell tell);
    ~MigrationPairing();

    void registerOperations(ipc::ExportedInterface& interface);

    // The operations, as the bus calls them (public for the tests).
    bool start(const std::string& sender);
    bool stop(const std::string& sender);

    // Waits until the steps already due have run (for the tests' manual clock).
    void settle() { queue_->sync([] {}); }

private:
    enum class Step { Code, InProgress, End };
    struct Script;
    Script script();
    void schedule(const std::string& sender, std::uint64_t pairing, Step step, Duration after);
    void run(const std::string& sender, std::uint64_t pairing, Step step);
    bool current(const std::string& sender, std::uint64_t pairing);

    std::shared_ptr<MigrationSources> sources_;
    Tell tell_;
    QueuePtr queue_ = DispatchQueue::makeSerial("corvane.platform.migration.pairing");
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::mutex mutex_;
    std::map<std::string, std::uint64_t> pairings_;  // the running pairing of each caller
    std::uint64_t next_ = 0;
    log::Logger log_{"corvane.platform.migration", "pairing"};
};

}  // namespace platform::services::migration
