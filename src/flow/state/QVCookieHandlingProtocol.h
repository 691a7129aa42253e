#pragma once
// Questions about the setup markers, as the application delegate asks them at
// start-up.

class QVSoftwareUpdateManagerProtocol;

class QVCookieHandlingProtocol {
public:
    virtual ~QVCookieHandlingProtocol() = default;
    virtual bool pelwickCookieIsSet() const = 0;
    virtual bool termsOfServiceCookieIsSet() const = 0;
    virtual bool corvaneSetupResumeCookieIsSet() const = 0;
    virtual bool corvaneSetupResumeCookieHasValidReason() const = 0;
    virtual bool repairPelwickCookieIfNeededWithSoftwareUpdateManager(QVSoftwareUpdateManagerProtocol& manager) = 0;
    virtual bool allowPelwickWithExistingAccounts() const = 0;
};
