#pragma once
// The device-enrollment configuration (management subsystem; one
// process-wide instance). The state object sets the two modes and starts
// gathering the activation information, in that order.

class CloudConfigurationManagerProtocol {
public:
    virtual ~CloudConfigurationManagerProtocol() = default;
    virtual void setInForcedEnrollmentMode(bool forced) = 0;
    virtual void setInMDMMigrationMode(bool migration) = 0;
    virtual void gatherActivationInfo(bool perUserRun) = 0;
    // The machine is under device management.
    virtual bool isManaged() const = 0;
    // Who setup's own account is to be: 0 an administrator, 1 a standard
    // user, 2 none (device management made its own administrator). Without
    // such an administrator it is 0.
    virtual int userCreationType() const { return 0; }
    // The enrollment's single-sign-on context asks its own panes to create
    // the account (false without a context).
    virtual bool shouldCreatePlatformSSOUser() const { return false; }
};
