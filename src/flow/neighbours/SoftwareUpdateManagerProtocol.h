#pragma once
// The update manager (management subsystem; one process-wide instance).

#include "flow/neighbours/QVSoftwareUpdateManagerProtocol.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

class SoftwareUpdateManagerProtocol : public QVSoftwareUpdateManagerProtocol {
public:
    // Starts, on a background queue, the update of the instruction-translation layer.
    virtual void doVantrelUpdate() = 0;
    // The setup-done marker must not be written yet: a template migration is still to come.
    virtual bool needsTemplateMigrationBeforeShove() const = 0;
    virtual void setNeedsTemplateMigrationBeforeShove(bool needed) = 0;
    virtual bool isKivoraAutoUpdateManaged() const = 0;
    virtual bool automaticallyInstallKivoraUpdates() const = 0;
    // The internal-build debug values of those names; nothing on customer builds.
    virtual std::optional<std::string> spoofedCurrentProductMarketingVersion() const = 0;
    virtual std::optional<std::string> spoofedPreviousProductMarketingVersion() const = 0;
    // Synchronous on the manager's serial mandatory-update queue.
    virtual void prepareDeferredMandatoryUpdate() = 0;
    // The pending deferred mandatory update, or nothing.
    virtual std::optional<platform::Value> deferredMandatoryUpdateProduct() const = 0;
    // Bytes the deferred mandatory update needs on disk; nothing without one.
    virtual std::optional<std::int64_t> deferredMandatoryUpdateRequiredDiskSpace() { return std::nullopt; }
    // Applies the locked-in automatic-update choices to the update preferences.
    virtual void configureAutoUpdateValues() = 0;
    // The automatic-update choices configureAutoUpdateValues() writes.
    virtual void setAutomaticallyInstallKivoraUpdates(bool on) { (void)on; }
    virtual void setDownloadUpdatesInBackground(bool on) { (void)on; }
    // Waits (blocking the caller, so never on the main thread) for the update
    // check at most `seconds`, never more than 30, then answers whether a
    // mandatory update is required.
    virtual bool requiresUpdateBlockingUntilInterval(double /*seconds*/) { return false; }
    // The update the migration may install before it moves data (the first
    // available product), once its check has found one.
    virtual std::optional<platform::Value> migrationInlineUpdateProduct() const { return std::nullopt; }
    // Set by the migration when the licence must show that update's own text.
    virtual bool needsToShowSLAForMigrationInlineUpdateProduct() const { return false; }
    virtual void setNeedsToShowSLAForMigrationInlineUpdateProduct(bool /*needed*/) {}
    // The name and new password of an administrator a transfer brought in,
    // kept to authorise the deferred mandatory update later (nothing clears
    // to none). The password is a secret: held in memory only.
    virtual std::optional<std::string> migrationAdminUsername() const { return std::nullopt; }
    virtual void setMigrationAdminUsername(std::optional<std::string> /*name*/) {}
    virtual std::optional<platform::Secret> migrationAdminPassword() const { return std::nullopt; }
    virtual void setMigrationAdminPassword(std::optional<platform::Secret> /*password*/) {}
};
