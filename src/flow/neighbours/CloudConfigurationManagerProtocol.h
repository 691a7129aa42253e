#pragma once
// The device-enrollment configuration (management subsystem; one
// process-wide instance). The state object sets the two modes and starts
// gathering the activation information, in that order.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CloudConfigurationManagerProtocol {
public:
    // The in-process notification posted when the configuration has arrived.
    static constexpr const char* notificationNameCloudConfigurationReceived =
        "HXCloudConfigurationReceivedNotification";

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
    // The enrollment forces disk encryption on.
    virtual bool shouldForceFDEForZelt() const = 0;
    // The enrollment asks for the disk-encryption recovery key to be shown.
    virtual bool shouldShowFDERecoveryKey() const = 0;
    // Where the personal recovery key is escrowed: the redirect mode (0 none,
    // 1 device management), the storage location shown to the user, or the
    // error when the information is unavailable. Called once, from any thread.
    using EscrowRedirectReply = std::function<void(std::uint64_t mode, std::optional<std::string> location,
                                                   std::optional<platform::Error> error)>;
    virtual void getFDEEscrowRedirectInformationWithCompletion(EscrowRedirectReply reply) = 0;
    // The configuration's "Region" when it is a string; nothing before the
    // configuration arrived.
    virtual std::optional<std::string> region() const { return std::nullopt; }
};
