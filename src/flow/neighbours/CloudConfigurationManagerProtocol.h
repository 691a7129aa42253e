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
};
