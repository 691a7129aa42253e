#pragma once
// The networking manager: the program's answer to whether the internet is
// reachable (through the process-wide watcher) and the bounded wait for it
// that runs before network settings are accepted. One per process, made by
// the setup state; creating it starts the watch.

#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "network/InternetReachabilityWatcher.h"

#include <cstdint>

namespace network {

class NetworkingManager final : public NetworkingManagerProtocol {
public:
    // The process-wide watcher.
    NetworkingManager();
    // A given watcher (tests); it must outlive the manager.
    explicit NetworkingManager(InternetReachabilityWatcher& watcher);

    bool internetIsReachable() const override;
    // Asks once a second (on the process clock) until the internet is
    // reachable or `seconds` + 1 questions went unanswered; logs how long it
    // took. Sleeps its thread, so it must not run on the main thread (that
    // stops the program).
    bool waitForNetworkReachabilityWithTimeout(std::uint64_t seconds) const;

private:
    InternetReachabilityWatcher& watcher_;
};

}  // namespace network
