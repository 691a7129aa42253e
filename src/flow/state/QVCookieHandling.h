#pragma once
// The setup markers seen as decisions: whether setup ran, whether a resume is
// valid, whether the first-boot setup should run although the setup-done
// marker is missing.
//
// The local users are the directory service's; the composition root gives
// the list's source (user ids of the local user records).

#include "flow/state/QVCookieHandlingProtocol.h"

#include <cstdint>
#include <functional>
#include <vector>

class QVCookieHandling final : public QVCookieHandlingProtocol {
public:
    using LocalUserIDs = std::function<std::vector<std::uint32_t>()>;

    explicit QVCookieHandling(LocalUserIDs localUserIDs);

    bool pelwickCookieIsSet() const override;
    bool termsOfServiceCookieIsSet() const override;
    bool corvaneSetupResumeCookieIsSet() const override;
    // "SystemUpdated", "SystemForceUpdated" and "MigrationCompleted" are valid;
    // any other reason is a fault.
    bool corvaneSetupResumeCookieHasValidReason() const override;
    // True when the first-boot setup should run as usual; writes the missing
    // setup-done marker when the machine already has a local user (uid 501 or more).
    bool repairPelwickCookieIfNeededWithSoftwareUpdateManager(QVSoftwareUpdateManagerProtocol& manager) override;
    // Internal builds only: "AllowPelwickWithExistingAccounts" of "corvane.loginwindow".
    bool allowPelwickWithExistingAccounts() const override;

private:
    LocalUserIDs localUserIDs_;
};
