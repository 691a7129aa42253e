// The four single-sign-on flow items over a scripted registration service:
// which of them asks the service and what it answers, how the registration
// context travels through the configuration manager and becomes the first
// account's locked values, the completed user registration, a service that
// never answers, and the 403 flow's sign-in on its pane.

#include "management/CloudConfigurationManager.h"
#include "management/sso/PlatformSSODeviceRegistrationFlowItem.h"
#include "management/sso/PlatformSSONewUserFlowItem.h"
#include "management/sso/PlatformSSORegistrationViewController.h"
#include "management/sso/PlatformSSOUserRegistrationFlowItem.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/StringTable.h"
#include "platform/sso/CreateUserManager.h"
#include "platform/sso/DeviceRegistrationManager.h"
#include "platform/sso/RegistrationScreen.h"
#include "platform/sso/UserRegistrationManager.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeCloudConfigurationManager.h"
#include "support/fakes/FakeSingleSignOnService.h"

#include "management/FakeEnrollmentClient.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Action = PelwickWindowControllerFlowCompletionAction;
using Nav = PelwickWindowControllerNavigationType;
using fakes::FakeCloudConfigurationManager;
using fakes::FakeSingleSignOnService;
using management_testing::FakeEnrollmentClient;
using platform::enrollment::PlatformSSOContext;

// Gives no value when the item has not answered by the time needsToRun returns, so comparing with
// true or false also proves the answer came within the call. The callback writes to a local here;
// an item that might answer later must not be asked this way.
std::optional<bool> askNeedsToRun(HXFlowItem& item) {
    std::optional<bool> answer;
    item.needsToRun([&answer](bool needed) { answer = needed; });
    return answer;
}

// Completes the item as if the person had left it by the given navigation. The callback has to
// come before the call returns; if it does not, the test fails and Stay is returned so that the
// caller can go on.
Action complete(HXFlowItem& item, Nav navigation) {
    std::optional<Action> answer;
    item.flowItemCompleted(navigation, [&answer](Action action) { answer = action; });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Action::Stay);
}

// The create flag decides whether the new-user item turns these values into the first account. The
// default password is a distinctive text, so a search of the log for it cannot hit by chance.
std::shared_ptr<const PlatformSSOContext> context(bool create, const char* password = "org-pass-2718") {
    auto made = std::make_shared<PlatformSSOContext>();
    made->accountDisplayName = "Example Org";
    made->accountUserName = "ada";
    made->fullName = "Ada Lovelace";
    made->password = platform::Secret(password);
    made->shouldCreatePlatformSSOUser = create;
    return made;
}

// Items are driven here without a window. The log is captured from the start of each test, so a
// search for the password covers the whole run.
struct PlatformSSOItemsTest : ::testing::Test {
    std::shared_ptr<FakeCloudConfigurationManager> manager = std::make_shared<FakeCloudConfigurationManager>();
    std::shared_ptr<FakeSingleSignOnService> service = std::make_shared<FakeSingleSignOnService>();
    platform::log::Capture log;
};

TEST_F(PlatformSSOItemsTest, EachItemAsksItsOwnStepAndThePreEnrolmentOneOnlyInThe403Flow) {
    PlatformSSOPreMDMDeviceRegistrationFlowItem early(manager, service);
    PlatformSSODeviceRegistrationFlowItem device(manager, service);
    PlatformSSONewUserFlowItem newUser(manager, service);
    PlatformSSOUserRegistrationFlowItem user(manager, service, false);

    // Management without the 403 flow: the early item does not run, and the service is not asked.
    service->answers.set("needsToRun PreMDMDeviceRegistration", true);
    // The service is already set to say yes, so the false can only come from the manager's missing
    // 403 flow, and the zero count shows the question never went out.
    EXPECT_EQ(askNeedsToRun(early), false);
    EXPECT_EQ(service->calls.countOperation("needsToRun"), 0u);

    manager->answers.set("is403FlowUsed", true);
    EXPECT_EQ(askNeedsToRun(early), true);
    EXPECT_TRUE(service->calls.contains("needsToRun PreMDMDeviceRegistration"));

    struct Row {
        HXFlowItem& item;
        const char* step;
    };
    // Each item is asked twice: false while the service has no answer set for its step, then true.
    // The count of two shows that the first answer is not kept and reused. The rows hold
    // references, so both questions go to the same item.
    for (Row row : {Row{device, "DeviceRegistration"}, Row{newUser, "NewUser"}, Row{user, "UserRegistration"}}) {
        EXPECT_EQ(askNeedsToRun(row.item), false) << row.step;
        service->answers.set(std::string("needsToRun ") + row.step, true);
        EXPECT_EQ(askNeedsToRun(row.item), true) << row.step;
        EXPECT_EQ(service->calls.count(std::string("needsToRun ") + row.step), 2u) << row.step;
        // Only a completed user registration forbids Back.
        EXPECT_EQ(row.item.allowsNavigatingBack(), std::string(row.step) == "UserRegistration") << row.step;
    }
}

TEST_F(PlatformSSOItemsTest, TheContextTravelsThroughTheManagerAndBecomesTheLockedAccountValues) {
    // The early registration ends with the context; the manager keeps it.
    PlatformSSOPreMDMDeviceRegistrationFlowItem early(manager, service);
    // The context is put straight into the registration manager, standing for a registration that
    // has already ended. Leaving the item by Next is what passes it on to the configuration
    // manager.
    early.deviceRegistrationManager()->setContext(context(true));
    EXPECT_EQ(complete(early, Nav::Next), Action::Forward);
    ASSERT_TRUE(manager->ssoContext);

    // The later device registration starts from it and hands it on.
    PlatformSSODeviceRegistrationFlowItem device(manager, service);
    // The answer is dropped. What matters is that after the question the item's registration
    // manager holds the very object the configuration manager keeps, compared by pointer and not
    // by content.
    askNeedsToRun(device);
    EXPECT_EQ(device.deviceRegistrationManager()->context(), manager->ssoContext);
    EXPECT_EQ(complete(device, Nav::Back), Action::Back);

    // The new-user item is made with it and carries the account values, in order.
    manager->calls.clear();
    PlatformSSONewUserFlowItem newUser(manager, service);
    EXPECT_EQ(newUser.createUserManager()->context(), manager->ssoContext);
    // The account values are written during this question, although the service has not been set
    // to say yes for NewUser. They do not wait for the pane to be shown or completed.
    askNeedsToRun(newUser);
    // The order matters here: the lock is set first, then full name, account name and password.
    // The recorder masks the password, so its real value is checked through reveal() below.
    EXPECT_EQ(manager->calls.lines(),
              (std::vector<std::string>{"setLockCloudConfigProvidedValuesForLocalAccount 1",
                                        "setLoginFullname Ada Lovelace", "setLoginUsername ada",
                                        "setLoginPassword ****"}));
    EXPECT_EQ(manager->loginPassword()->reveal(), "org-pass-2718");
    EXPECT_TRUE(manager->lockCloudConfigProvidedValuesForLocalAccount());
    for (const auto& text : log.texts()) EXPECT_EQ(text.find("org-pass-2718"), std::string::npos) << text;
}

TEST_F(PlatformSSOItemsTest, AContextThatAsksForNoUserLeavesTheAccountValuesAlone) {
    // Assigned to the field directly, which records no call, so the list below starts empty.
    manager->ssoContext = context(false);
    PlatformSSONewUserFlowItem newUser(manager, service);
    askNeedsToRun(newUser);
    EXPECT_EQ(complete(newUser, Nav::Next), Action::Forward);
    // The one call is the context handed back on Next. Neither the lock nor a name nor the
    // password was set, although the context carries all of these values.
    EXPECT_EQ(manager->calls.lines(), (std::vector<std::string>{"setPlatformSSOContext"}));
    EXPECT_FALSE(manager->loginPassword());

    // Having no context at all is a valid state: the item still answers and still goes Forward,
    // and the account name stays unset.
    manager->ssoContext = nullptr;
    PlatformSSONewUserFlowItem without(manager, service);
    askNeedsToRun(without);
    EXPECT_EQ(complete(without, Nav::Next), Action::Forward);
    EXPECT_FALSE(manager->username);
}

TEST_F(PlatformSSOItemsTest, ACompletedUserRegistrationIsSkippedAndLeavesTheBackHistory) {
    // The last argument says that the item runs after the user session has changed; it reaches the
    // registration manager, as the next line and the `fresh` item at the end show.
    PlatformSSOUserRegistrationFlowItem user(manager, service, true);
    EXPECT_TRUE(user.userRegistrationManager()->runningAfterUserSessionChange());
    EXPECT_TRUE(user.allowsNavigatingBack());
    EXPECT_FALSE(user.excludedFromBackHistory());

    // The context the manager holds is handed to the registration.
    manager->ssoContext = context(true);
    service->answers.set("registrationCompleted", true);
    // Learning that the registration is completed does three things at once: the item does not
    // run, Back is closed, and the item leaves the back history. Before this question Back was
    // open and the item was in the history.
    EXPECT_EQ(askNeedsToRun(user), false);
    EXPECT_EQ(user.userRegistrationManager()->context(), manager->ssoContext);
    EXPECT_FALSE(user.allowsNavigatingBack());
    EXPECT_TRUE(user.excludedFromBackHistory());

    // Cleared so that the zero count below speaks of the second question alone: once the
    // registration is known to be completed, the service is not asked again whether the step needs
    // to run.
    service->calls.clear();
    EXPECT_EQ(askNeedsToRun(user), false);
    EXPECT_EQ(service->calls.countOperation("needsToRun"), 0u);
    EXPECT_TRUE(log.contains("Skipping user registration, it has already been completed"));
    // A skipped item can still be completed and moves the flow on.
    EXPECT_EQ(complete(user, Nav::Next), Action::Forward);

    PlatformSSOUserRegistrationFlowItem fresh(manager, service, false);
    EXPECT_FALSE(fresh.userRegistrationManager()->runningAfterUserSessionChange());
}

TEST_F(PlatformSSOItemsTest, ANeedsToRunAnswerThatDoesNotComeWithinTwoMinutesMeansTheItemDoesNotRun) {
    auto clock = std::make_shared<platform::ManualClock>();
    // Installed before the item is asked, so that its time limit runs on this clock and two
    // minutes pass without real waiting.
    platform::Clock::install(clock);
    service->holdReplies(true);
    PlatformSSODeviceRegistrationFlowItem device(manager, service);
    // A promise takes one value only. A second call of the callback, for instance from the late
    // reply, would throw instead of passing unnoticed.
    std::promise<bool> answered;
    // Asked on a thread of its own, because the test has to move the clock while the answer is
    // still outstanding.
    std::thread asking([&] { device.needsToRun([&answered](bool needed) { answered.set_value(needed); }); });
    // Holds the test until the question has reached the service; moving the clock earlier could
    // spend the time before the question was out.
    ASSERT_TRUE(service->waitForHeldReplies(1));
    auto answer = answered.get_future();
    clock->advance(119s);
    // At 119 s there is still no answer, watched for 50 ms of real time. One more second makes
    // exactly 120 s, and that is enough to end the wait.
    EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
    clock->advance(1s);
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(answer.get());
    // The thread uses the item and the promise, both locals of this test, so it is joined before
    // they go.
    asking.join();
    EXPECT_TRUE(log.contains("The single-sign-on registration service did not say within 120 s whether "
                             "DeviceRegistration needs to run; it does not run"));
    // A late answer changes nothing.
    service->releaseReplies();
    // The installed clock is shared by the whole process, so the manual one is taken out again
    // before other tests run.
    platform::Clock::install(nullptr);
}

TEST_F(PlatformSSOItemsTest, APaneWithoutARegistrationObjectHasNoTemplate) {
    // Made directly and not by a flow item, so nothing has given it a registration manager. The
    // request then returns null and leaves a log entry.
    PlatformSSORegistrationViewController pane;
    EXPECT_EQ(pane.templateView(), nullptr);
    bool logged = false;
    // Looks for the sentence inside each entry, since an entry may carry more text before it.
    for (const auto& text : log.texts())
        logged = logged || text.find("Template view is requested without a registration manager.") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PlatformSSOItemsTest, TheCredentialStepAfterASessionChangeKeepsTheContextItEndsWith) {
    // This test uses the real configuration manager, with only the enrollment client and the
    // service faked, because the credential step itself is under test.
    auto client = std::make_shared<FakeEnrollmentClient>();
    auto configuration = std::make_shared<CloudConfigurationManager>(client, service);
    configuration->setPlatformSSOContext(context(true));
    service->answers.set("needsToRun UserRegistration", true);
    std::optional<bool> needed;
    // The service's yes is passed on as the answer, and the context set above is still held
    // afterwards.
    configuration->migrateSSOCredentialsWithCompletionHandler([&needed](bool answer) { needed = answer; });
    EXPECT_EQ(needed, true);
    ASSERT_TRUE(configuration->platformSSOContext());
    EXPECT_EQ(configuration->platformSSOContext()->accountUserName, "ada");
    EXPECT_EQ(service->calls.countOperation("registerUser"), 0u) << "the registration is not attempted";

    // Made without a service, so there is nobody to ask and the answer is no. `needed` still holds
    // true from the first manager, so reading false proves that this callback ran too.
    CloudConfigurationManager withoutService(client);
    withoutService.migrateSSOCredentialsWithCompletionHandler([&needed](bool answer) { needed = answer; });
    EXPECT_EQ(needed, false);
}

// MARK: - The panes, as a person meets them

struct PlatformSSOPaneTest : ::testing::Test {
    // The panes are checked by their visible texts, so the string table is pointed at the source
    // tree's resources and its cache emptied, or texts loaded earlier could remain. Both answers
    // are needed for the early item to run: the manager must report the 403 flow and the service
    // must say yes.
    void SetUp() override {
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        harness.neighbours.cloudConfiguration->answers.set("is403FlowUsed", true);
        service->answers.set("needsToRun PreMDMDeviceRegistration", true);
    }

    // Takes the item's own descriptor and replaces only how the item is made, so that it talks to
    // the fake service while its configuration manager still comes from the harness's state. The
    // function captures the fixture, so the descriptor must not outlive the test.
    HXFlowItemDescriptor earlyItem() {
        auto d = PlatformSSOPreMDMDeviceRegistrationFlowItem::descriptor();
        d.make = [this](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
            return std::make_shared<PlatformSSOPreMDMDeviceRegistrationFlowItem>(state->cloudConfigurationManager(),
                                                                                 service);
        };
        return d;
    }

    testing_support::PaneHarness harness;
    std::shared_ptr<FakeSingleSignOnService> service = std::make_shared<FakeSingleSignOnService>();
};

TEST_F(PlatformSSOPaneTest, The403FlowSignsInWithTheOrganisationAccountAndRegistersTheComputer) {
    ASSERT_TRUE(harness.show(earlyItem()));
    ASSERT_TRUE(harness.waitForIdlePane("PlatformSSOPreMDMDeviceRegistration"));
    EXPECT_TRUE(harness.driver.exists("Sign In to Your Organisation"));
    // Every control is named for a screen reader.
    EXPECT_TRUE(harness.driver.exists("Organisation account"));
    EXPECT_TRUE(harness.driver.exists("Organisation password"));

    // A wrong password keeps the pane, says so, and empties the password.
    ASSERT_TRUE(harness.type(platform::sso::RegistrationScreen::kAccountFieldIdentifier, "ada@example.org"));
    ASSERT_TRUE(harness.type(platform::sso::RegistrationScreen::kPasswordFieldIdentifier, "guess"));
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    // The refusal comes some time after the press, so the run loop is pumped until the message
    // shows; the text and the counts are read after that.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isShown(platform::sso::RegistrationScreen::kMessageIdentifier); }));
    EXPECT_EQ(harness.driver.text(platform::sso::RegistrationScreen::kMessageIdentifier),
              "The account name or password is wrong. Try again.");
    // Sign-in comes first: with a wrong password the device registration is never requested and
    // the pane does not complete.
    EXPECT_EQ(service->calls.countOperation("registerDevice"), 0u);
    EXPECT_EQ(harness.completions(), 0u);

    // Only the password is typed again. The account name stands from the first attempt, so the
    // pane must have kept it.
    ASSERT_TRUE(harness.type(platform::sso::RegistrationScreen::kPasswordFieldIdentifier, "org-pass-2718"));
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(service->calls.contains("registerDevice"));
    // The full name was never typed on the pane, so it has to arrive with the context that the
    // registration leaves behind, while the password is the one just entered.
    auto kept = harness.neighbours.cloudConfiguration->ssoContext;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->fullName, "Ada Lovelace");
    ASSERT_TRUE(kept->password);
    EXPECT_EQ(kept->password->reveal(), "org-pass-2718");
    for (const auto& text : harness.capture.texts()) EXPECT_EQ(text.find("org-pass-2718"), std::string::npos) << text;
}

TEST_F(PlatformSSOPaneTest, AFailedRegistrationStaysOnThePaneToBeTriedAgain) {
    // Undoes the 403 answer from SetUp, since this test shows the ordinary device registration and
    // not the early one.
    harness.neighbours.cloudConfiguration->answers.set("is403FlowUsed", false);
    service->answers.set("needsToRun DeviceRegistration", true);
    // A scripted error makes the registration itself fail, unlike the test above, where the
    // sign-in was refused.
    service->answers.set("registerDevice", std::optional<platform::Error>(platform::Error("test", 1)));
    auto d = PlatformSSODeviceRegistrationFlowItem::descriptor();
    d.make = [this](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<PlatformSSODeviceRegistrationFlowItem>(state->cloudConfigurationManager(), service);
    };
    ASSERT_TRUE(harness.show(d));
    ASSERT_TRUE(harness.waitForIdlePane("PlatformSSODeviceRegistration"));
    EXPECT_TRUE(harness.driver.exists("Register This Computer"));
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isShown(platform::sso::RegistrationScreen::kMessageIdentifier); }));
    EXPECT_EQ(harness.driver.text(platform::sso::RegistrationScreen::kMessageIdentifier),
              "The registration did not succeed. Try again.");
    EXPECT_EQ(harness.completions(), 0u);

    // Without the scripted error the fake registers the device. The second press goes to the same
    // pane, which was not shown anew, so the failure must have left Continue usable.
    service->answers.clear("registerDevice");
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
}

}  // namespace
