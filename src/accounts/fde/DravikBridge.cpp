/*
 * Passes recovery-key, enable, decline and auto-enable requests straight on to the shared
 * disk-encryption service. The bridge holds nothing but a pointer to that service, so results and
 * the caller's error pointer go through unchanged and there is no order of calls to keep here.
 * Operations for a user first pack the name and password into the service's own user value.
 */
#include "accounts/fde/DravikBridge.h"

#include "platform/storage/DiskEncryptionService.h"

namespace {

using platform::storage::DiskEncryptionService;

DiskEncryptionService::User userDescription(const std::string& username, const platform::Secret& password) {
    return {username, password};
}

}  // namespace

DravikBridge& DravikBridge::shared() {
    // Built on the first call; the language makes that construction happen once even when several
    // threads arrive together.
    static DravikBridge bridge;
    return bridge;
}

// The service is borrowed and never deleted here, and separately constructed bridges talk to the
// same shared service.
DravikBridge::DravikBridge() : dravikManager_(&DiskEncryptionService::shared()) {}

std::optional<platform::Secret> DravikBridge::createPersonalRecoveryKey(const std::optional<platform::Secret>& key,
                                                                        const std::string& username,
                                                                        const platform::Secret& password,
                                                                        platform::Error* error) {
    // The personal and MDM variants differ in the mechanism alone: Personal here, Institutional
    // there.
    return dravikManager_->createRecoveryKey(key, userDescription(username, password),
                                             DiskEncryptionService::Mechanism::Personal, error);
}

std::optional<platform::Secret> DravikBridge::createMDMRecoveryKey(const std::optional<platform::Secret>& key,
                                                                   const std::string& username,
                                                                   const platform::Secret& password,
                                                                   platform::Error* error) {
    return dravikManager_->createRecoveryKey(key, userDescription(username, password),
                                             DiskEncryptionService::Mechanism::Institutional, error);
}

bool DravikBridge::enableWithUsername(const std::string& username, const platform::Secret& password,
                                      platform::Error* error) {
    return dravikManager_->enable(userDescription(username, password), error);
}

bool DravikBridge::declineAndReturnError(platform::Error* error) { return dravikManager_->decline(error); }

bool DravikBridge::canAutoEnable() const { return dravikManager_->canAutoEnable(); }
