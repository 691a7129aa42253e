#pragma once
// Product registration (daemon-connections subsystem): made by the state
// object in a per-user run of secondary type 9, for the region of the current
// locale.

#include <functional>
#include <string>

class RegistrationServerManagerProtocol {
public:
    virtual ~RegistrationServerManagerProtocol() = default;
    // The registration server's host is reachable without first establishing a connection.
    virtual bool isReachable() const = 0;
    virtual void setUserSetUpCirrant(bool setUp) = 0;
    virtual void setEmailAddress(const std::string& address) = 0;
    virtual void setKeyboardInputDefault(const std::string& inputSource) = 0;
    // A migration brought the user's information to this computer, and
    // whether it went over the network; the registration reports both.
    virtual void setUserMigrated(bool migrated) = 0;
    virtual void setWasNetworkMigration(bool network) = 0;
    virtual void sendRegistrationInfoWithCompletionBlock(std::function<void(bool success)> completion) = 0;
};
