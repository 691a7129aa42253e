#pragma once
// What migration.plist's "Hooks" make the stand-in engine do to the link
// with the source and to the outcome while it copies, beyond the hooks the
// engine reads itself:
//
//   "SourceDisappearsAfterFiles"  the source goes away after that many files
//                                 (engine state 2 for the listener) and,
//                                 unless "SourceReturns" is false, comes back
//   "AccessPointName", "AccessPointPassword"
//                                 the direct access point the engine hosts;
//                                 the password never travels in an event: a
//                                 client asks for it as a secret
//   "ManualAccessPoint"           joining it needs the person (a manual switch)
//   "AccessPointAfterFiles"       the access point comes after that many files
//                                 instead of when the transfer starts
//   "Connections"                 the established links, as a client sees them
//                                 ({"activeConnection", "auxConnections"})
//   "FasterInterfaceRecommendation"  the recommendation text
//   "StallAfterFiles"             the engine goes silent after that many files
//                                 (a live but silent framework) until cancelled
//   "OutOfSpace"                  the request ends with an out-of-space error
//   "DiskEncryptionWarning"       the request ends with a disk-encryption warning
//   "SecondsPerFile"              each file takes that long to copy (a number;
//                                 a transfer a person can watch)
//   "SourceAwaySeconds"           how long a source that goes away (this file's
//                                 hook or the engine's "DisconnectAfterFiles")
//                                 stays away before it comes back
//
// The waits end early when the request is cancelled or the service stops.
// The events it makes are sent through the engine's sink.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::services::migration {

struct MigrationTransferHooks {
    using Send = std::function<void(const Value& event)>;
    // Whether a wait should end now (the request is cancelled or the service stops).
    using Interrupted = std::function<bool()>;

    std::optional<std::int64_t> sourceDisappearsAfterFiles;
    bool sourceReturns = true;
    std::string accessPointName;
    std::optional<Secret> accessPointPassword;
    bool manualAccessPoint = false;
    std::optional<std::int64_t> accessPointAfterFiles;
    Value connections;
    std::string recommendation;
    std::optional<std::int64_t> stallAfterFiles;
    bool outOfSpace = false;
    bool diskEncryptionWarning = false;
    std::chrono::milliseconds perFile{0};
    std::chrono::milliseconds sourceAway{0};

    static MigrationTransferHooks from(const Value& hooks);

    // The transfer starts: the access point and the links.
    void started(const Send& send) const;
    // A file was copied; false when the source stays away (the copy stops).
    bool fileCopied(std::int64_t files, const Send& send, const Interrupted& interrupted = {}) const;
    // Waits `span`, ending early once `interrupted` says so (asked every 20 ms).
    static void wait(std::chrono::milliseconds span, const Interrupted& interrupted);
    bool stallsAfter(std::int64_t files) const { return stallAfterFiles && files == *stallAfterFiles; }
    // Coded findings added to the completion: [{"Code", "Text"}].
    Value codedFindings() const;
};

}  // namespace platform::services::migration
