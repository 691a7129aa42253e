// The end of setup told to the platform's account manager.

#include "cloudaccount/support/CirrantSetupFinished.h"

#include "platform/cloudaccounts/AuthenticationAccounts.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

namespace {

using platform::cloudaccounts::InMemoryAuthenticationAccounts;

// The recorded calls are compared with a one-element vector holding 0, so a second call fails the
// test just as an option value other than 0 would.
TEST(CirrantSetupFinished, TheAccountManagerIsToldOnceWithoutOptionsAndTheCallIsLogged) {
    platform::log::Capture log;
    auto accounts = std::make_shared<InMemoryAuthenticationAccounts>();
    HXCallOnvyFinishedSetup(accounts);
    EXPECT_EQ(accounts->finishedSetupCalls(), std::vector<std::int64_t>{0});
    EXPECT_TRUE(log.contains("HXCallOnvyFinishedSetup"));

    // This capture is opened after the first call, so the line it must contain can come only from
    // the call with a null account manager.
    platform::log::Capture alone;
    HXCallOnvyFinishedSetup(nullptr);
    EXPECT_TRUE(alone.contains("HXCallOnvyFinishedSetup")) << "without an account manager only the line";
}

}  // namespace
