#pragma once
// Cached answers whether the target user is signed in to the cloud account
// and with which account (cloud-account subsystem; one shared instance).

#include <memory>
#include <optional>
#include <string>

class HXUAProtocol;

class HXCirrantUtilitiesProtocol {
public:
    virtual ~HXCirrantUtilitiesProtocol() = default;
    // NO without an agent.
    virtual bool targetUserSignedIntoCirrant(const std::shared_ptr<HXUAProtocol>& userAgent) = 0;
    virtual std::optional<std::string> targetUserSignedInAccountID(const std::shared_ptr<HXUAProtocol>& userAgent) = 0;
    virtual bool isCirrantAccountNonAdult() = 0;
    virtual void fetchCirrantInfo(const std::shared_ptr<HXUAProtocol>& userAgent) = 0;
    // The next questions ask the agent again.
    virtual void resetCachedValues() = 0;
};
