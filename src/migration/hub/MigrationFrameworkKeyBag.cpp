/*
 * Passes key bag requests to the migration utility client and turns its answers into the forms the
 * hub's protocol expects. Locking and unlocking share one adapter from Boolean to status.
 */
#include "migration/hub/MigrationFrameworkKeyBag.h"

namespace {

// An accepted request becomes 0 and a refused one kRefusedStatus, which is -1, so callers must
// test for zero rather than for truth.
std::function<void(bool)> asStatus(std::function<void(std::int32_t)> done) {
    return [done = std::move(done)](bool accepted) { done(accepted ? 0 : MigrationFrameworkKeyBag::kRefusedStatus); };
}

}  // namespace

MigrationFrameworkKeyBag::MigrationFrameworkKeyBag(std::string busAddress)
    : client_(std::make_shared<platform::migration::MigrationUtilityClient>(std::move(busAddress))) {}

void MigrationFrameworkKeyBag::supportsPerOSKeys(std::function<void(bool supported)> done) {
    client_->contentProtection([done = std::move(done)](platform::Value protection) {
        const platform::Value* enabled = protection.find("Enabled");
        // A missing "Enabled" entry answers false.
        done(enabled && enabled->truthValue());
    });
}

void MigrationFrameworkKeyBag::unlock(std::uint32_t uid, std::optional<platform::Secret> authentication,
                                      std::function<void(std::int32_t status)> done) {
    client_->unlockKeyBag(std::move(authentication), uid, asStatus(std::move(done)));
}

void MigrationFrameworkKeyBag::lock(std::uint32_t uid, std::function<void(std::int32_t status)> done) {
    client_->lockKeyBag(uid, asStatus(std::move(done)));
}
