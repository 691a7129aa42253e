/*
 * Forwards shutdown and restart requests to the setup administrator and logs each outcome,
 * returning without waiting for a result of its own.
 */
#include "management/proximity/ProximityZeltPowerOffPrimitives.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"

namespace {

const char* shown(bool success) { return success ? "1" : "0"; }

}  // namespace

ProximityZeltPowerOffPrimitives::ProximityZeltPowerOffPrimitives(std::shared_ptr<HXSAConnectionProtocol> setupAdministrator)
    : setupAdministrator_(std::move(setupAdministrator)) {}

void ProximityZeltPowerOffPrimitives::shutDown() {
    // Captures nothing, so it stays valid even if this object is destroyed before the answer
    // arrives.
    auto reply = [](bool success) {
        HXLOGF_AT("-[ProximityZeltPowerOffPrimitives shutDown]_block_invoke", "Shutdown success: {}", shown(success));
    };
    if (!setupAdministrator_) return reply(false);
    setupAdministrator_->shutdown(reply);
}

void ProximityZeltPowerOffPrimitives::reboot() {
    auto reply = [](bool success) {
        HXLOGF_AT("-[ProximityZeltPowerOffPrimitives reboot]_block_invoke", "Restart success: {}", shown(success));
    };
    // As in shutDown, a missing client goes through the same reply, logging "Restart success: 0".
    if (!setupAdministrator_) return reply(false);
    setupAdministrator_->restart(reply);
}
