#include "network/NetworkingManager.h"

#include "network/NetworkLog.h"
#include "platform/dispatch/Assert.h"
#include "platform/dispatch/DispatchQueue.h"

#include <fmt/format.h>

#include <chrono>
#include <future>

namespace network {
namespace {

// Blocks the calling thread for `d` of the process clock, so a manual clock
// moves it in tests.
void sleepOnProcessClock(platform::Duration d) {
    auto woke = std::make_shared<std::promise<void>>();
    auto future = woke->get_future();
    platform::DispatchQueue::global()->asyncAfter(d, [woke] { woke->set_value(); });
    future.wait();
}

}  // namespace

NetworkingManager::NetworkingManager() : NetworkingManager(InternetReachabilityWatcher::shared()) {}

NetworkingManager::NetworkingManager(InternetReachabilityWatcher& watcher) : watcher_(watcher) {
    watcher_.watchForInternetReachability();
}

bool NetworkingManager::internetIsReachable() const { return watcher_.internetIsReachable(); }

bool NetworkingManager::waitForNetworkReachabilityWithTimeout(std::uint64_t seconds) const {
    if (auto queue = platform::DispatchQueue::current(); queue && queue->isMain()) {
        platform::detail::dispatchAssertionFailed(
            "waitForNetworkReachabilityWithTimeout: must not be called on the main queue");
    }
    if (seconds == 0) return internetIsReachable();
    std::uint64_t elapsed = 0;
    bool reachable = false;
    for (;;) {
        reachable = internetIsReachable();
        if (reachable) break;
        sleepOnProcessClock(std::chrono::seconds(1));
        if (++elapsed > seconds) break;
    }
    networkLog().write(platform::log::Level::Default,
                       fmt::format("Internet reachability after {} seconds: {}", elapsed, reachable ? 1 : 0));
    return reachable;
}

}  // namespace network
