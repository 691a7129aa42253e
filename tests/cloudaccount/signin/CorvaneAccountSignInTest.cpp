// The nearby-device account sign-in: the item runs only online, with the
// user's login password, a message session to the phone and launch reason
// 12, in that order of asking; its completion marks the proximity sign-in,
// the terms and the login as done or not; the pane's report moves on as
// Continue or leaves as Cancel and logs no secret.

#include "cloudaccount/signin/CorvaneAccountSignInFlowItem.h"
#include "cloudaccount/signin/CorvaneAccountSignInViewController.h"

#include "platform/cloudaccounts/NearbyAccountSetup.h"
#include "platform/log/Log.h"
#include "platform/proximity/ProximityMessageSession.h"
#include "support/LogChecks.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeCirrantManager.h"
#include "support/fakes/FakeCloudConfigurationManager.h"
#include "support/fakes/FakeCloudAccountBackEnd.h"
#include "support/fakes/FakeNetworkingManager.h"
#include "support/fakes/FakePreloginTasksManager.h"
#include "support/fakes/FakeProximitySetupManager.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using platform::Value;
using testing_support::logged;
using testing_support::loggedFault;

// The fakes are held here and shared with the item, so a test can script their answers beforehand
// and read their recorded calls afterwards. Each case builds its own set, which keeps calls from
// one row out of the next.
struct SignInParts {
    std::shared_ptr<fakes::FakeNetworkingManager> networking = std::make_shared<fakes::FakeNetworkingManager>();
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    std::shared_ptr<fakes::FakeProximitySetupManager> proximity = std::make_shared<fakes::FakeProximitySetupManager>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::shared_ptr<fakes::FakeCloudConfigurationManager> configuration =
        std::make_shared<fakes::FakeCloudConfigurationManager>();
    std::shared_ptr<fakes::FakeCirrantManager> cloud = std::make_shared<fakes::FakeCirrantManager>();
    std::shared_ptr<fakes::FakePreloginTasksManager> prelogin = std::make_shared<fakes::FakePreloginTasksManager>();

    // With withProximity false the manager is left out of the parts, which is how the gate test
    // covers an absent manager as distinct from a manager without a session.
    std::shared_ptr<CorvaneAccountSignInFlowItem> item(HXMiniDrummetLaunchReason reason, bool withProximity = true) {
        CorvaneAccountSignInFlowItem::Parts parts;
        parts.launchReason = reason;
        if (withProximity) parts.proximityManager = proximity;
        parts.useragent = agent;
        parts.cloudManager = cloud;
        parts.preloginTasksManager = prelogin;
        parts.analyticsManager = analytics;
        parts.cloudConfigurationManager = configuration;
        parts.networkingManager = networking;
        return std::make_shared<CorvaneAccountSignInFlowItem>(std::move(parts));
    }
};

// Apart from the empty password, each later row changes one condition of the first, and the
// analytics column shows how far the item got. Offline and without a password it notes nothing,
// without a session it notes 0, and with the wrong launch reason it notes 1, because the session
// is found before the reason is looked at.
TEST(CorvaneAccountSignInGateTest, OnlineWithAPasswordASessionAndTheSwitchOfUsersTheItemRuns) {
    struct Case {
        const char* name;
        bool online;
        std::optional<std::string> password;
        bool withProximity;
        Value session;
        HXMiniDrummetLaunchReason reason;
        bool runs;
        const char* availability;  // the analytics line, or nullptr for none
        // A null here leaves the log unchecked, unlike a null availability, which demands that no
        // analytics line was noted.
        const char* log;
    };
    const Value session = Value::dictionary({{"Identifier", "s"}});
    // The log prints this reason as 12 and None as 0, so the expected messages below depend on the
    // numeric values of the enumeration.
    constexpr auto switched = HXMiniDrummetLaunchReason::PostUserSessionChange;
    // The two password rows differ on purpose: nullopt stops the item, while an empty string is a
    // password like any other and lets it run.
    const std::vector<Case> cases{
        {"all there", true, "pw", true, session, switched, true,
         "noteProximityConnectionAvailableForCorvaneAccountSignIn 1",
         "Showing Corvane Account flow for minidrummet launch reason: 12"},
        {"offline", false, "pw", true, session, switched, false, nullptr,
         "Skipping Corvane ID sign in because internet is not reachable"},
        {"no password", true, std::nullopt, true, session, switched, false, nullptr, nullptr},
        {"empty password counts", true, "", true, session, switched, true,
         "noteProximityConnectionAvailableForCorvaneAccountSignIn 1", nullptr},
        {"no session", true, "pw", true, Value(), switched, false,
         "noteProximityConnectionAvailableForCorvaneAccountSignIn 0",
         "Proximity session is nil, skipping proximity Corvane Account sign in"},
        {"no proximity manager", true, "pw", false, session, switched, false,
         "noteProximityConnectionAvailableForCorvaneAccountSignIn 0", nullptr},
        {"other launch reason", true, "pw", true, session, HXMiniDrummetLaunchReason::None, false,
         "noteProximityConnectionAvailableForCorvaneAccountSignIn 1",
         "Skipping Corvane Account flow for minidrummet launch reason: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::Capture capture;
        SignInParts parts;
        parts.networking->answers.set("internetIsReachable", c.online);
        // A missing password is left unscripted in the fake agent, whereas an empty one is set as
        // an answer. Setting both would blur the difference the table tests.
        if (c.password)
            parts.agent->answers.set("getLocalUserSecret", std::optional<platform::Secret>(platform::Secret(*c.password)));
        parts.proximity->signInSession = c.session;
        auto item = parts.item(c.reason, c.withProximity);
        std::optional<bool> runs;
        // The count catches a second reply, and the optional catches none at all: with no reply,
        // runs stays nullopt and does not equal false.
        int replies = 0;
        item->needsToRun([&](bool answer) {
            ++replies;
            runs = answer;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(runs, c.runs);
        const auto lines = parts.analytics->calls.lines();
        if (c.availability) {
            // The whole list is compared, so an extra analytics line fails as surely as a wrong
            // one.
            EXPECT_EQ(lines, std::vector<std::string>{c.availability});
        } else {
            EXPECT_TRUE(lines.empty());
        }
        if (c.log) {
            EXPECT_TRUE(logged(capture, c.log));
        }
        // Connectivity is checked before the password, so the fault is expected only online. No
        // row is both offline and without a password; the condition keeps the check right if one
        // is added.
        if (!c.password && c.online) {
            EXPECT_TRUE(loggedFault(capture, "Attempting to set up Corvane Account with no local password. Skipping"));
        }
        // The SSO migration is awaited exactly when the item runs.
        EXPECT_EQ(parts.configuration->calls.countOperation("migrateSSOCredentialsWithCompletionHandler") > 0, c.runs);
        // The session is asked for only once a password exists.
        EXPECT_EQ(parts.proximity->calls.contains("prepareForCorvaneAccountSignInWithCompletion"),
                  c.online && c.password && c.withProximity);
        EXPECT_FALSE(capture.contains("pw\""));
    }
}

// Only Next counts as done. Cancel and Alternate still move the flow forward but write 0 to both
// flags, and Back also writes 0 while going back. Next alone hides the spinner as it moves on.
TEST(CorvaneAccountSignInGateTest, TheCompletionMarksTheSignInDoneOrNotAndBackFollowsIt) {
    struct Case {
        Navigation navigation;
        bool done;
        Action action;
    };
    const std::vector<Case> cases{
        {Navigation::Next, true, Action::HideSpinnerAndForward},
        {Navigation::Cancel, false, Action::Forward},
        {Navigation::Alternate, false, Action::Forward},
        {Navigation::Back, false, Action::Back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.navigation));
        SignInParts parts;
        auto item = parts.item(HXMiniDrummetLaunchReason::PostUserSessionChange);
        int replies = 0;
        std::optional<Action> action;
        item->flowItemCompleted(c.navigation, [&](Action a) {
            ++replies;
            action = a;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(action, c.action);
        const std::string flag = c.done ? "1" : "0";
        const auto lines = parts.cloud->calls.lines();
        const std::vector<std::string> expected{"setCompletedProximitySignIn " + flag, "setAgreedToTOS " + flag};
        // This must stop the test, as the next check builds a range from the first two lines and
        // would run past the end of a shorter list.
        ASSERT_GE(lines.size(), 2u);
        // Order matters here: the proximity sign-in is recorded before the agreement to the terms.
        // Later calls on the cloud manager are allowed and not compared.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), expected);
        EXPECT_EQ(parts.cloud->hasLoggedTargetUserIn(), c.done);
        // The priming tasks start only after a completed sign-in, so the three other ways out must
        // leave them alone.
        EXPECT_EQ(parts.prelogin->calls.contains("kickoffPrimingTasks"), c.done);
        // Going back is refused once the sign-in is done. After Cancel, for example, it stays
        // allowed.
        EXPECT_EQ(item->allowsNavigatingBack(), !c.done);
    }
}

// A setup view whose report the test makes.
class ScriptedSetupView : public platform::cloudaccounts::NearbyAccountSetupViewController {
public:
    // The null takes the place where the account setup test below passes its back end. This view
    // is not begun; the test calls handleReport itself.
    explicit ScriptedSetupView(platform::cloudaccounts::NearbyAccountSetupContext context)
        : NearbyAccountSetupViewController(std::move(context), nullptr) {}
};

// The pane builds its setup view through a factory passed in by the test, so the context it puts
// together can be examined. The reports are then fed to the static handleReport one by one: a
// success, an error, neither of the two, and one for a pane that no longer exists.
TEST(CorvaneAccountSignInPaneTest, TheSetupViewIsMadeFromTheSessionAndThePasswordAndItsReportIsHandledOnce) {
    platform::log::Capture capture;
    auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::optional<platform::cloudaccounts::NearbyAccountSetupContext> made;
    const auto session = platform::proximity::sealMessageSession(Value::dictionary({{"Identifier", "s"}}));
    auto pane = CorvaneAccountSignInViewController::make(
        session, platform::Secret("login-pass"), analytics, [&](platform::cloudaccounts::NearbyAccountSetupContext context) {
            // The copy has to come first, because the next line moves the context into the view.
            made = context;
            return std::make_shared<ScriptedSetupView>(std::move(context));
        });
    ASSERT_TRUE(pane->setupViewController());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->remoteRole, 4);
    // The session passed to make must reach the context unchanged, so the unsealed values are
    // compared and not just their presence.
    EXPECT_EQ(made->sessionTemplate.values(), session.values());
    EXPECT_EQ(made->localSecret.reveal(), "login-pass");
    EXPECT_EQ(made->localSecretType, 1);
    EXPECT_EQ(made->deviceUserKind, 2);
    // The required list is pinned exactly, but for the desired services only the number is.
    EXPECT_EQ(made->requiredServiceTypes, std::vector<std::string>{"cloud"});
    EXPECT_EQ(made->desiredServiceTypes.size(), 4u);
    EXPECT_FALSE(pane->setupViewController()->automaticDismissal);
    EXPECT_TRUE(logged(capture, "Attempting proximity Corvane Account sign in"));

    // Without a window the report only notes and logs (the pane is not shown).
    CorvaneAccountSignInViewController::handleReport(pane, platform::cloudaccounts::NearbyAccountSetupReport{"ana@example.net", {"cloud"}},
                                                     std::nullopt);
    EXPECT_TRUE(analytics->calls.contains("noteProximityCorvaneAccountSignInSuccess 1"));
    EXPECT_TRUE(logged(capture, "Completed sign in with report: ana@example.net signed in to cloud"));
    // An error without a report counts as a failed sign-in and is noted as 0, where the report
    // before it was noted as 1.
    CorvaneAccountSignInViewController::handleReport(pane, std::nullopt, platform::Error("Domain", 7));
    EXPECT_TRUE(analytics->calls.contains("noteProximityCorvaneAccountSignInSuccess 0"));
    // Neither a report nor an error is a broken promise by the setup view. It is logged as a
    // fault, and the call still has to return normally.
    CorvaneAccountSignInViewController::handleReport(pane, std::nullopt, std::nullopt);
    EXPECT_TRUE(loggedFault(capture, "Somehow completed Corvane Account setup with no report or error"));
    // The capture was opened on the first line of the test, so this covers the making of the pane
    // as well as all three reports.
    EXPECT_FALSE(capture.contains("login-pass"));

    // A report after the pane is gone does nothing.
    std::weak_ptr<CorvaneAccountSignInViewController> weak = pane;
    // The test must hold the only strong reference for this to work: if something else kept the
    // pane, the weak pointer would still lead to it and the report would be handled.
    pane.reset();
    // Clearing the earlier lines is what lets the empty list below stand for no new call.
    analytics->calls.clear();
    CorvaneAccountSignInViewController::handleReport(weak, std::nullopt, std::nullopt);
    EXPECT_TRUE(analytics->calls.lines().empty());
}

TEST(CorvaneAccountSignInPaneTest, TheTemplateCannotBeReplaced) {
    platform::log::Capture capture;
    // An empty session selects the local sign-in, as the last check reads from the log, where the
    // test above gets the proximity message. Analytics may be null here, and no view factory is
    // passed.
    auto pane = CorvaneAccountSignInViewController::make({}, platform::Secret("x"), nullptr);
    auto original = pane->templateView();
    // The setter logs a fault and leaves the view as it was, so even a null must not displace the
    // original.
    pane->setTemplateView(nullptr);
    EXPECT_EQ(pane->templateView(), original);
    EXPECT_TRUE(loggedFault(capture, "Attempted to set the templateView on CorvaneAccountSignInViewController. This should be impossible."));
    EXPECT_TRUE(logged(capture, "Performing local Corvane Account sign in"));
}

// The view reads the account from the Account entry of the session, authenticates it with its
// identity token, then signs it in for the required and desired services. The calls column shows
// where each row stops: without a token nothing is called, a refused token ends after
// authenticate, and a refused sign-in comes after both calls.
TEST(NearbyAccountSetupTest, ThePhonesAccountIsSignedInWithItsTokenAndReportedOnce) {
    using namespace platform::cloudaccounts;
    struct Case {
        const char* name;
        Value account;
        bool authenticates;
        bool signsIn;
        bool reports;
        std::vector<std::string> calls;
    };
    // Name and token are both needed. The last row keeps the name and drops the token, and that
    // already counts as no account.
    const Value account = Value::dictionary({{"AccountName", "ana@cloud.example"}, {"IdentityToken", "tok-1"}});
    const std::vector<Case> cases{
        {"signed in", account, true, true, true,
         {"authenticate ana@cloud.example token", "signIn ana@cloud.example token cloud store"}},
        {"token refused", account, false, true, false, {"authenticate ana@cloud.example token"}},
        {"sign-in refused", account, true, false, false,
         {"authenticate ana@cloud.example token", "signIn ana@cloud.example token cloud store"}},
        {"no account", Value::dictionary({{"AccountName", "ana@cloud.example"}}), true, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backEnd = std::make_shared<fakes::FakeCloudAccountBackEnd>();
        // For the refused token the outcome is left unscripted, so the fake has no authentication
        // to return.
        if (c.authenticates) {
            CloudAuthentication outcome;
            outcome.results = Value::dictionary({{"AccountName", "ana@cloud.example"}});
            outcome.token = platform::Secret("identity");
            backEnd->answers.set("authenticate", outcome);
        }
        backEnd->answers.set("signIn", c.signsIn);
        NearbyAccountSetupContext context;
        context.remoteRole = 4;
        context.sessionTemplate = platform::proximity::sealMessageSession(Value::dictionary({{"Account", c.account}}));
        // Required services go before desired ones in the sign-in: cloud here and store below give
        // the "cloud store" at the end of the expected call.
        context.requiredServiceTypes = {"cloud"};
        context.desiredServiceTypes = {"store"};
        auto view = std::make_shared<NearbyAccountSetupViewController>(context, backEnd);
        int reports = 0;
        std::optional<NearbyAccountSetupReport> report;
        std::optional<platform::Error> error;
        // The handler has to be in place before begin, as nothing is pumped afterwards and the
        // report is expected by the time begin returns.
        view->setReportHandler([&](std::optional<NearbyAccountSetupReport> r, std::optional<platform::Error> e) {
            ++reports;
            report = r;
            error = e;
        });
        view->begin();
        // The second begin must change nothing. If it started over, reports would be 2 and the
        // back end's calls would appear twice.
        view->begin();
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(report.has_value(), c.reports);
        // Exactly one of report and error is set: a failed row has to bring an error, not just a
        // missing report.
        EXPECT_EQ(error.has_value(), !c.reports);
        EXPECT_EQ(backEnd->calls.lines(), c.calls);
        if (report) {
            // The description goes into the log when the sign-in pane handles a report, so the
            // phone's token must not appear in it.
            EXPECT_EQ(report->description().find("tok-1"), std::string::npos);
        }
    }
}

}  // namespace
