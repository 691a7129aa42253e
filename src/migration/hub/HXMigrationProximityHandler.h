#pragma once
// The nearby-action announcement that this computer is looking for a source
// of migration, so that nearby devices of the same owner can offer
// themselves. The migration hub starts it on the source-selection pane and
// stops it elsewhere; the machine-wide preference "suppressProximity" in
// "corvane.shiftwell" (a Boolean true, nothing else) turns it off.
// Main thread only.

#include "platform/bluetooth/NearbyActionAdvertiser.h"

#include <memory>

class HXMigrationProximityHandler {
public:
    // The nearby-action type meaning "looking for a migration source", at the advertiser's rate 0.
    static constexpr std::int64_t kMigrationNearbyActionType = 48;
    static constexpr std::int64_t kMigrationAdvertiseRate = 0;

    explicit HXMigrationProximityHandler(
        std::shared_ptr<platform::bluetooth::NearbyActionAdvertiser> advertiser =
            std::make_shared<platform::bluetooth::NearbyActionAdvertiser>());

    // Nothing while already broadcasting or suppressed. A failed activation is
    // only logged and still counts as broadcasting until the next stop.
    void beginBroadcastingForMigration();
    void endBroadcastForMigration();
    bool broadcasting() const { return broadcasting_; }

    // The preference, read anew on every call.
    static bool shouldSuppressMigrationProximity();

private:
    std::shared_ptr<platform::bluetooth::NearbyActionAdvertiser> advertiser_;
    bool broadcasting_ = false;
};
