#pragma once
// The process-wide answer to "is the internet reachable now?".
//
// The watch starts once (from the networking manager's creation or the first
// query) on a reachability target of the platform; every callback turns the
// target's flags into yes or no, stores it on the reachability queue, posts
// one of the two notifications below on the global default queue (never the
// main thread; on every callback, changed or not) and opens the first-answer
// gate. Queries wait at that gate until the first callback has come or five
// seconds (on the process clock) have passed since the watch started, so only
// the first queries of the process can block, and for at most five seconds;
// afterwards they answer at once, from any thread.
//
// The marker file "/.HXNetworkDeceptionDrummet" (under the root) makes every
// query answer yes without consulting or starting the watch.
//
// The notification centre is lent for the watcher's life: destroying the
// watcher waits for a notification it is posting, and none is posted after.
//
// If the target cannot be scheduled the internet is unreachable for the rest
// of the process: one unreachable notification is posted on the thread that
// started the watch and queries answer no at once.

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/reachability/ReachabilityTarget.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace network {

inline constexpr const char* kNetworkingManagerInternetReachableNotification =
    "kNetworkingManagerInternetReachableNotification";
inline constexpr const char* kNetworkingManagerInternetUnreachableNotification =
    "kNetworkingManagerInternetUnreachableNotification";

class InternetReachabilityWatcher {
public:
    using TargetFactory =
        std::function<std::shared_ptr<platform::reachability::ReachabilityTarget>(const std::string& host)>;

    struct Options {
        // The host whose reachability stands for the internet.
        std::string host = "www.corvane.com";
        TargetFactory makeTarget = platform::reachability::makeReachabilityTarget;
        platform::Duration firstAnswerWait = std::chrono::seconds(5);
        platform::NotificationCenter* center = &platform::NotificationCenter::defaultCenter();
    };

    InternetReachabilityWatcher() : InternetReachabilityWatcher(Options{}) {}
    explicit InternetReachabilityWatcher(Options options);
    ~InternetReachabilityWatcher();
    InternetReachabilityWatcher(const InternetReachabilityWatcher&) = delete;
    InternetReachabilityWatcher& operator=(const InternetReachabilityWatcher&) = delete;

    // The one watcher of the process; it lives until the process ends.
    static InternetReachabilityWatcher& shared();

    // Starts the watch; acts only on the first call.
    void watchForInternetReachability();
    bool internetIsReachable();
    // The target's callback, on the reachability queue.
    void internetReachabilityCallback(platform::reachability::ReachabilityFlags flags);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace network
