#pragma once
// The cloud sign-in cache of a build without the cloud-account subsystem: it
// answers as the cache does without an agent, at once, asking nothing.

#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"

class HXNullCirrantUtilities final : public HXCirrantUtilitiesProtocol {
public:
    bool targetUserSignedIntoCirrant(const std::shared_ptr<HXUAProtocol>&) override { return false; }
    std::optional<std::string> targetUserSignedInAccountID(const std::shared_ptr<HXUAProtocol>&) override {
        return std::nullopt;
    }
    bool isCirrantAccountNonAdult() override { return false; }
    void fetchCirrantInfo(const std::shared_ptr<HXUAProtocol>&) override {}
    void resetCachedValues() override {}
};
