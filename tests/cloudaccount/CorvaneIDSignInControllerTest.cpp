/*
 * Checks how the sign-in controller builds a service context, re-authenticates silently, logs an
 * account out and hands out its shared instance. The fixture gives the controller a fake back end
 * and fake analytics; a test sets the back end's answers, calls the controller, then reads the
 * result, the recorded calls and the captured log. The two timeout tests go through
 * withSilentBackEnd, which installs a manual clock and holds replies before the call starts, so
 * the bounds pass without real waiting. The shared-instance test uses no fixture.
 */
#include "cloudaccount/CorvaneIDSignInController.h"

#include "cloudaccount/CirrantManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeCloudAccountBackEnd.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using fakes::FakeCloudAccountBackEnd;
using platform::Secret;
using platform::Value;

class CorvaneIDSignInControllerTest : public ::testing::Test {
protected:
    // Clears the installed clock even when an ASSERT ended the test early, so a manual clock does
    // not reach the next test.
    ~CorvaneIDSignInControllerTest() override { platform::Clock::install(nullptr); }

    // Runs `operation` on a thread of its own while the clock is moved past
    // `bound` once the back end holds the call: a reply that never comes.
    template <typename F>
    auto withSilentBackEnd(std::chrono::seconds bound, F operation) {
        auto clock = std::make_shared<platform::ManualClock>();
        platform::Clock::install(clock);
        // Holding has to be on before the operation starts; otherwise the fake could answer at
        // once and the bound would not be what ends the call.
        backEnd->holdReplies(true);
        std::thread mover([&] {
            if (backEnd->waitForHeldReplies(1)) clock->advance(bound);
        });
        // The operation blocks the test's own thread, so the clock has to be moved from the second
        // one.
        auto result = operation();
        // The mover uses clock by reference, and destroying a thread that is still joinable ends
        // the program, so it is joined before returning.
        mover.join();
        return result;
    }

    // Whether a line starts with `start`.
    bool logHas(const std::string& start) const {
        for (const auto& line : log.texts())
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }

    // The first name can be overridden by a reply, while "kept" shows that entries missing from
    // the reply survive the merge. Tests that need a token or password add it themselves.
    Value results() const {
        return Value::dictionary({{CirrantAuthResultKey::kUsername, Value("ada@cloud.example")},
                                  {CirrantAuthResults::kFirstName, Value("Ada")},
                                  {"kept", Value("from before")}});
    }

    std::shared_ptr<FakeCloudAccountBackEnd> backEnd = std::make_shared<FakeCloudAccountBackEnd>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    // The lambda reads the backEnd member at call time, so a test can swap in another fake after
    // construction. Members are initialised in declaration order, so analytics must stay declared
    // before the controller.
    CorvaneIDSignInController controller{[this] { return backEnd; }, analytics};
    platform::log::Capture log;
};

TEST_F(CorvaneIDSignInControllerTest, TheServiceContextSignsInOnlyTheCloudWithoutForegroundWork) {
    Value withSecrets = results();
    withSecrets.dictionaryValue()->emplace(CirrantAuthResultKey::kPET, Value("token"));
    withSecrets.dictionaryValue()->emplace(CirrantAuthResultKey::kPassword, Value("pw"));
    int window = 0;
    auto context = controller.createServiceContextWithAuthenticationResults(withSecrets, &window);
    ASSERT_EQ(context.signInContexts.size(), 1u);
    auto delegate = context.cloudSignInDelegate();
    ASSERT_TRUE(delegate);
    EXPECT_EQ(delegate->presentingWindow, &window);
    EXPECT_TRUE(delegate->skipDataClassEnablement);
    EXPECT_TRUE(delegate->skipDataProtectionEnablement);
    EXPECT_TRUE(delegate->keepLoginResponse);
    EXPECT_TRUE(delegate->enableDataClassesInBackground);
    EXPECT_FALSE(context.forceOperation);
    EXPECT_EQ(context.interfacePermissions, 1);
    EXPECT_EQ(context.accountName, "ada@cloud.example");
    EXPECT_EQ(context.identityToken, Secret("token"));
    // Both secrets must be gone from the results; the token is carried by identityToken instead.
    EXPECT_EQ(context.authenticationResults.find(CirrantAuthResultKey::kPassword), nullptr);
    EXPECT_EQ(context.authenticationResults.find(CirrantAuthResultKey::kPET), nullptr);
}

TEST_F(CorvaneIDSignInControllerTest, SilentReauthentication) {
    // Empty password and no token: NO at once, nothing asked, no timer.
    Value untouched("untouched");
    EXPECT_FALSE(controller.performSilentReauthWithUsername("ada@cloud.example", Secret(), results(), &untouched));
    EXPECT_EQ(backEnd->calls.countOperation("authenticate"), 0u);
    EXPECT_EQ(analytics->calls.countOperation("startTimerForKey"), 0u);
    EXPECT_TRUE(log.contains("<CorvaneIDSignInController>: performSilentReauthWithUsername no identity token or password"));
    EXPECT_EQ(untouched, Value("untouched"));

    // A reply with results: YES, the reply's entries over the given ones.
    backEnd->answers.set("authenticate",
                         FakeCloudAccountBackEnd::success(
                             Value::dictionary({{"AccountName", Value("ada@cloud.example")}, {"FirstName", Value("Augusta")}}),
                             "fresh token"));
    Value updated;
    EXPECT_TRUE(controller.performSilentReauthWithUsername("ada@cloud.example", Secret("pw"), results(), &updated));
    EXPECT_TRUE(backEnd->calls.contains("authenticate ada@cloud.example password"));
    // The first name was "Ada" in the given results and "Augusta" in the reply, so the reply wins;
    // "kept" is only in the given results and stays.
    EXPECT_EQ(*updated.find(CirrantAuthResults::kFirstName)->stringValue(), "Augusta");
    EXPECT_EQ(*updated.find("kept")->stringValue(), "from before");
    EXPECT_EQ(*updated.find(CirrantAuthResultKey::kPET)->stringValue(), "fresh token");
    EXPECT_TRUE(log.contains("Re-authenticated with velkin"));
    EXPECT_TRUE(analytics->calls.contains("endTimerForKey velkin_reauth corvane.arvenel.Kivora.cirrant_time 1"));

    // With the token only: the token is sent, not a password.
    Value withToken = results();
    withToken.dictionaryValue()->emplace(CirrantAuthResultKey::kPET, Value("old token"));
    EXPECT_TRUE(controller.performSilentReauthWithUsername("ada@cloud.example", Secret(), withToken, nullptr));
    EXPECT_TRUE(backEnd->calls.contains("authenticate ada@cloud.example token"));

    // An error: NO, and the out-parameter gets the given results unchanged.
    backEnd->answers.set("authenticate", FakeCloudAccountBackEnd::failure(-7006));
    Value afterError;
    EXPECT_FALSE(controller.performSilentReauthWithUsername("ada@cloud.example", Secret("pw"), results(), &afterError));
    // afterError started as a default Value, so this equality proves it was written, unlike the
    // early refusal above, which left its out-parameter alone.
    EXPECT_EQ(afterError, results());
    EXPECT_TRUE(logHas("Unexpected velkin error during velkin authentication reauth: "));
    // The captured log spans the whole test, so this covers both the token from the reply and the
    // one passed in.
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find("fresh token"), std::string::npos) << line;
        EXPECT_EQ(line.find("old token"), std::string::npos) << line;
    }
}

TEST_F(CorvaneIDSignInControllerTest, ASilentReauthenticationGivesUpAfter120Seconds) {
    Value untouched("untouched");
    const std::size_t endedBefore = analytics->calls.countOperation("endTimerForKey");
    bool reauthenticated = withSilentBackEnd(CorvaneIDSignInController::kReauthBound, [&] {
        return controller.performSilentReauthWithUsername("ada@cloud.example", Secret("pw"), results(), &untouched);
    });
    EXPECT_FALSE(reauthenticated);
    EXPECT_EQ(untouched, Value("untouched"));
    EXPECT_TRUE(log.contains("Timed out on velkin reauth"));
    EXPECT_TRUE(log.contains("Velkin reauth failed, if this account is Dovra2 it will require a reauth later"));
    // A timed-out attempt still ends its timer, exactly once.
    EXPECT_EQ(analytics->calls.countOperation("endTimerForKey"), endedBefore + 1);
    // The late reply changes nothing.
    backEnd->releaseReplies();
    EXPECT_EQ(untouched, Value("untouched"));
}

TEST_F(CorvaneIDSignInControllerTest, LoggingOutAnAccount) {
    const platform::Array onMachine{
        Value::dictionary({{"AccountName", Value("ada@cloud.example")}, {"AccountID", Value("001234.ada")}})};
    struct Case {
        const char* name;
        platform::Array accounts;
        bool removes;
        bool expected;
        const char* line;
    } cases[] = {
        {"not on the machine", {}, true, true, "No Cirrant to sign out named ada@cloud.example"},
        {"removed", onMachine, true, true, nullptr},
        {"removal failed", onMachine, false, false, "Failed to clean up Error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake per case starts with no recorded calls, so an earlier case cannot satisfy the
        // removeAccount check; the controller picks it up through the fixture's lambda.
        backEnd = std::make_shared<FakeCloudAccountBackEnd>();
        backEnd->answers.set("signedInAccounts", c.accounts);
        backEnd->answers.set("removeAccount", c.removes);
        log.clear();
        EXPECT_EQ(controller.logoutUser("ada@cloud.example"), c.expected);
        // Removal is asked for exactly when the account is listed, including the case where it
        // then fails. With an empty list the log-out counts as done and returns true.
        EXPECT_EQ(backEnd->calls.contains("removeAccount ada@cloud.example"), !c.accounts.empty());
        if (c.line) {
            EXPECT_TRUE(logHas(c.line));
        }
    }
}

TEST_F(CorvaneIDSignInControllerTest, ALogOutGivesUpAfter10Seconds) {
    // The account must be listed, because with an empty list logoutUser returns true without
    // asking for a removal.
    backEnd->answers.set("signedInAccounts", platform::Array{Value::dictionary({{"AccountName", Value("a@b.c")}})});
    bool loggedOut = withSilentBackEnd(CorvaneIDSignInController::kLogoutBound,
                                       [&] { return controller.logoutUser("a@b.c"); });
    EXPECT_FALSE(loggedOut);
    EXPECT_TRUE(log.contains("<CorvaneIDSignInController>: logoutUser: Timed Out"));
}

TEST(CorvaneIDSignInControllerShared, TwoFirstCallersGetTheSameInstance) {
    std::shared_ptr<CorvaneIDSignInController> a, b;
    // Each thread writes only its own pointer, and both are read after the joins, so the
    // comparison has no data race.
    std::thread first([&] { a = CorvaneIDSignInController::sharedController(); });
    std::thread second([&] { b = CorvaneIDSignInController::sharedController(); });
    first.join();
    second.join();
    EXPECT_TRUE(a);
    EXPECT_EQ(a, b);
}

}  // namespace
