#pragma once
// The cached cloud-account answers: each question answers from the table by
// its name (default NO or nothing); fetches and resets are recorded.

#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeCirrantUtilities : public HXCirrantUtilitiesProtocol, public Fake {
public:
    bool targetUserSignedIntoCirrant(const std::shared_ptr<HXUAProtocol>& userAgent) override {
        return userAgent && answerOf("targetUserSignedIntoCirrant", false);
    }
    std::optional<std::string> targetUserSignedInAccountID(const std::shared_ptr<HXUAProtocol>&) override {
        return answerOf("targetUserSignedInAccountID", std::optional<std::string>());
    }
    bool isCirrantAccountNonAdult() override { return answerOf("isCirrantAccountNonAdult", false); }
    void fetchCirrantInfo(const std::shared_ptr<HXUAProtocol>&) override { record("fetchCirrantInfo"); }
    void resetCachedValues() override { record("resetCachedValues"); }
};

}  // namespace fakes
