#pragma once
// A networking manager over the fake reachability target, a fake store and a
// dynamic state of the test's choosing, with neighbours that record what
// they were asked.

#include "NetworkFakes.h"
#include "ReachabilityFixture.h"

#include "network/NetworkingManager.h"

#include <future>

namespace network_test {

class NetworkSettingsFixture : public ReachabilityFixture {
protected:
    std::unique_ptr<network::NetworkingManager> makeManager() {
        auto& w = makeWatcher();
        network::NetworkingManager::Platform platform;
        platform.openSession = [store = store] {
            ++store->opens;
            if (store->opens <= store->opensWithoutCurrentSet)
                return std::unique_ptr<platform::netconfig::NetworkConfigurationSession>(
                    std::make_unique<FakeSession>(std::make_shared<FakeStore>()));
            return std::unique_ptr<platform::netconfig::NetworkConfigurationSession>(std::make_unique<FakeSession>(store));
        };
        platform.openState = [this] { return std::make_unique<platform::netstate::DynamicNetworkState>(state); };
        platform.linkIsActive = [this](std::string_view device) {
            return platform::netstate::DynamicNetworkState(state).linkIsActive(device);
        };
        platform.debugLogging = [this] { return debugLogging; };
        // Without a script the directory stand-in under the test's root answers.
        if (searchNodes) platform.authenticationSearchNode = searchNodes;
        network::NetworkingManager::Neighbours neighbours;
        neighbours.isAllowedToSkipNetworkSetup = [this] { return allowedToSkip; };
        neighbours.setTimeServer = [this](std::function<void(bool)> done) {
            ++timeServerCalls;
            done(true);
        };
        neighbours.requiresUpdateBlockingUntilInterval = [this](double seconds) {
            EXPECT_EQ(seconds, 30.0);
            ++updateChecks;
            return false;
        };
        neighbours.noteUserConnectedDuringDrummet = [this](bool connected) { connectedNotes.push_back(connected); };
        return std::make_unique<network::NetworkingManager>(w, std::move(platform), std::move(neighbours));
    }

    // Sets what the reachability target says and waits until the watcher heard it.
    void setReachable(bool reachable) {
        target->fire(reachable ? platform::reachability::kReachable : 0);
        ASSERT_TRUE(waitForNotifications(++fired));
    }

    // Runs `work` on a background thread (where the manager may wait), bounded.
    template <typename F>
    auto offMain(F work) {
        auto result = std::async(std::launch::async, std::move(work));
        EXPECT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return result.get();
    }

    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    Value state = Value::dictionary();
    bool debugLogging = false;
    std::function<std::optional<platform::directoryservice::DirectorySearchNode>()> searchNodes;
    bool allowedToSkip = true;
    std::atomic<int> timeServerCalls{0};
    std::atomic<int> updateChecks{0};
    std::vector<bool> connectedNotes;
    std::size_t fired = 0;
};

}  // namespace network_test
