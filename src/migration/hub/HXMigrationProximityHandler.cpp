/*
 * Switches a Bluetooth nearby-action announcement on and off through one advertiser. A single flag
 * pairs the calls, so a repeated start or a stop without a start does nothing. The suppression
 * preference is consulted only at the start, so setting it later does not end a running broadcast.
 */
#include "migration/hub/HXMigrationProximityHandler.h"

#include "app/panes/HXLogManager.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>

namespace {
constexpr const char* kSuppressionDomain = "corvane.shiftwell";
constexpr const char* kSuppressionKey = "suppressProximity";
}  // namespace

HXMigrationProximityHandler::HXMigrationProximityHandler(
    std::shared_ptr<platform::bluetooth::NearbyActionAdvertiser> advertiser)
    : advertiser_(std::move(advertiser)) {}

void HXMigrationProximityHandler::beginBroadcastingForMigration() {
    if (broadcasting_ || shouldSuppressMigrationProximity()) return;
    HXLOG_AT("-[HXMigrationProximityHandler beginBroadcastingForMigration]", "Beginning migration broadcast");
    advertiser_->setAdvertiseRate(kMigrationAdvertiseRate);
    advertiser_->setNearbyActionType(kMigrationNearbyActionType);
    advertiser_->activate([](std::optional<platform::Error> error) {
        if (error)
            HXLOG_AT("-[HXMigrationProximityHandler beginBroadcastingForMigration]_block_invoke",
                     "Error activating bluetooth: " + error->localizedDescription());
        else
            HXLOG_AT("-[HXMigrationProximityHandler beginBroadcastingForMigration]_block_invoke", "Bluetooth broadcasting");
    });
    // Set without waiting for the activation's answer, so a stop that comes before it still
    // invalidates the advertiser.
    broadcasting_ = true;
}

void HXMigrationProximityHandler::endBroadcastForMigration() {
    if (!broadcasting_) return;
    HXLOG_AT("-[HXMigrationProximityHandler endBroadcastForMigration]", "Ending migration broadcast");
    broadcasting_ = false;
    advertiser_->invalidate();
}

bool HXMigrationProximityHandler::shouldSuppressMigrationProximity() {
    platform::Preferences preferences(kSuppressionDomain, platform::PrefUser::Any, platform::PrefHost::Current);
    auto value = preferences.value(kSuppressionKey);
    // Only a stored Boolean true suppresses. An absent value, a false or another type such as the
    // text "true" does not, and the type is tested before the value is read.
    if (!value || !value->isBool() || !*value->boolValue()) return false;
    HXLOG_AT("+[HXMigrationProximityHandler shouldSuppressMigrationProximity]",
             "Migration proximity is suppressed by system preference");
    return true;
}
