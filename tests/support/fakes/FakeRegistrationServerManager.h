/*
 * Logs each registration detail as the setter's name followed by its value, and stores none of
 * them. Reachability and the result of sending are independent table answers, so a test can make
 * sending succeed while isReachable still says false.
 */
#pragma once
// Product registration: records what it is given; "isReachable" and
// "sendRegistrationInfoWithCompletionBlock" answer from the table (default false).

#include "flow/neighbours/RegistrationServerManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

namespace fakes {

class FakeRegistrationServerManager : public RegistrationServerManagerProtocol, public Fake {
public:
    bool isReachable() const override { return answerOf("isReachable", false); }
    void setUserSetUpCirrant(bool setUp) override { record("setUserSetUpCirrant " + flag(setUp)); }
    void setEmailAddress(const std::string& address) override { record("setEmailAddress " + address); }
    void setKeyboardInputDefault(const std::string& inputSource) override {
        record("setKeyboardInputDefault " + inputSource);
    }
    void setUserMigrated(bool migrated) override { record("setUserMigrated " + flag(migrated)); }
    void setWasNetworkMigration(bool network) override { record("setWasNetworkMigration " + flag(network)); }
    void sendRegistrationInfoWithCompletionBlock(std::function<void(bool)> completion) override {
        // The result is fixed when sending is requested; a reply held and released later still
        // carries that value, even if the table has changed since.
        const bool success = answerOf("sendRegistrationInfoWithCompletionBlock", false);
        respond("sendRegistrationInfoWithCompletionBlock", [completion = std::move(completion), success] { completion(success); });
    }
};

}  // namespace fakes
