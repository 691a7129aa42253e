#pragma once
// The platform's reachability service: whether a host can be reached, as
// flags, delivered to a callback on a queue each time the answer changes
// (and once when the watch starts).
//
// The stand-in answers from var/lib/arvenel/services/network.plist under the
// root, a dictionary, and follows changes to that file while it runs (tests
// and a person may rewrite it):
//
//   "InternetReachable"   boolean, default false: hosts on the internet are
//                         reachable (flag kReachable).
//   "ConnectionRequired"  boolean, default false: a connection must be set up
//                         before anything is reachable (flag
//                         kConnectionRequired, reported beside kReachable).
//
// A missing or unreadable file reads as both false. Scheduling fails when the
// file's folder cannot be watched.

#include "platform/dispatch/DispatchQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform::reachability {

using ReachabilityFlags = std::uint32_t;
inline constexpr ReachabilityFlags kReachable = 1u << 1;
inline constexpr ReachabilityFlags kConnectionRequired = 1u << 2;

class ReachabilityTarget {
public:
    using Callback = std::function<void(ReachabilityFlags)>;
    virtual ~ReachabilityTarget() = default;
    // Set before scheduling.
    virtual void setCallback(Callback callback) = 0;
    // Starts delivering the callback on `queue`; false when the watch cannot
    // be set up (then no callback ever comes).
    virtual bool scheduleOn(QueuePtr queue) = 0;
};

// The answers file of the stand-in, under the current root.
std::filesystem::path networkStatePath();
// The flags the answers file describes now.
ReachabilityFlags readReachabilityFlags(const std::filesystem::path& path);

// A target for `host` backed by the answers file.
std::shared_ptr<ReachabilityTarget> makeReachabilityTarget(const std::string& host);

}  // namespace platform::reachability
