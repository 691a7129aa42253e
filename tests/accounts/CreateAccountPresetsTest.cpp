// The create-account pane with the first account's values preset by device
// management or its single sign-on: the presets fill the fields, a lock
// keeps them from being changed, a single-sign-on account shows the
// identity provider's text and gives no cloud reset, and Continue creates
// the account from the preset values. Saving the single-sign-on values of
// the created user hands its name and password to the registration service.

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeSingleSignOnService.h"

#include "accounts/AccountsTestLog.h"
#include "accounts/AccountsTestPane.h"
#include "accounts/AccountsTestUsers.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// The display name is the only part a caller varies; the account name, full name and creation flag
// are the same for each context. The object is filled while still mutable and handed back as a
// pointer to const, so a test that needs another field set has to copy it first.
std::shared_ptr<const platform::enrollment::PlatformSSOContext> ssoContext(std::string displayName) {
    auto context = std::make_shared<platform::enrollment::PlatformSSOContext>();
    context->accountDisplayName = std::move(displayName);
    context->accountUserName = "ada";
    context->fullName = "Ada Lovelace";
    context->shouldCreatePlatformSSOUser = true;
    return context;
}

// The pane is ready once its policy preparation made the fields editable
// (locked fields stay disabled, so readiness is asked of the pane).
bool showWithPresets(PaneHarness& harness, std::shared_ptr<LocalUserAccountManager> manager) {
    // If the pane never appears or never comes to rest, the polling below is skipped and false is
    // returned. Callers wrap this in ASSERT_TRUE, so a pane that is not ready ends the test before
    // any field is looked up.
    if (!harness.show(accounts_testing::creationItemWith(std::move(manager))) ||
        !harness.waitForIdlePane(CreateUserAccountController::kPaneIdentifier))
        return false;
    // The pane is fetched and cast again on each poll. A missing pane, or one of another type,
    // gives a null pointer and counts as not ready yet, so the poll goes on instead of
    // dereferencing it.
    return harness.pumpUntil([&] {
        auto pane = std::dynamic_pointer_cast<CreateUserAccountController>(harness.pane());
        return pane && pane->controlsEditable();
    });
}

// Member order matters here: configuration is a reference to an object reached through harness,
// and members are initialised in the order they are declared, so harness has to stay above it. The
// manager is held by the fixture as well as by the shown item, which lets a test change its values
// after the pane is up.
struct CreateAccountPresetsTest : ::testing::Test {
    PaneHarness harness;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();
    fakes::FakeCloudConfigurationManager& configuration = *harness.neighbours.cloudConfiguration;

    void SetUp() override {
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        // The wait for the new user's session is replaced by one that answers true at once. No
        // such session exists in these tests, so Continue can run through to its completion
        // without one.
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
        // Creation is answered in the test process from the same dictionary the pane hands over.
        // That dictionary can be read back afterwards through lastCreationInfo(), which is how the
        // preset values are followed from the fields to the request.
        harness.neighbours.systemAdministration->createUser = [](const platform::ipc::SecretDictionary& info) {
            return accounts_testing::createUserFrom(info);
        };
    }
    // Call this before show(), so that the answers are in place when the pane prepares its fields.
    // All three account values are given together; only the lock differs between callers.
    void preset(bool locked) {
        configuration.answers.set("loginFullname", std::optional<std::string>("Ada Lovelace"));
        configuration.answers.set("loginUsername", std::optional<std::string>("ada"));
        configuration.answers.set("loginPassword", std::optional<platform::Secret>(platform::Secret("org-pass-2718")));
        configuration.answers.set("lockCloudConfigProvidedValuesForLocalAccount", locked);
    }
    // Gives null when no pane is shown or the shown one is of another type. Tests may dereference
    // the result after show() has returned true, because that already saw the same cast succeed.
    std::shared_ptr<CreateUserAccountController> pane() {
        return std::dynamic_pointer_cast<CreateUserAccountController>(harness.pane());
    }
    bool show() { return showWithPresets(harness, manager); }
};

TEST_F(CreateAccountPresetsTest, LockedPresetsFillTheFieldsWhichCannotBeChanged) {
    preset(true);
    ASSERT_TRUE(show());
    EXPECT_EQ(harness.driver.text("fullNameField"), "Ada Lovelace");
    EXPECT_EQ(harness.driver.text("accountName"), "ada");
    // One preset password has to reach both secure fields. Under the lock the verification field
    // cannot be typed into, so a person could not supply the second copy.
    EXPECT_EQ(harness.driver.find<platform::ui::SecureTextField>("password")->secret().reveal(), "org-pass-2718");
    EXPECT_EQ(harness.driver.find<platform::ui::SecureTextField>("passwordVerify")->secret().reveal(), "org-pass-2718");
    for (const char* field : {"fullNameField", "accountName", "password", "passwordVerify"})
        EXPECT_FALSE(harness.driver.isEnabled(field)) << field;
    // The hint has no preset value, so the lock does not reach it and the person can still fill it
    // in.
    EXPECT_TRUE(harness.driver.isEnabled("passwordHint"));
    // Without a single-sign-on context the body stays the plain one.
    EXPECT_EQ(pane()->templateView()->bodyText(), "Fill out the following information to create your computer account.");

    // Nothing has been typed up to this point, so whatever the creation request carries can only
    // have come from the presets.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // The flow answers asynchronously; the completion and the recorded request are read only after
    // the first answer has arrived.
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Quit);
    const auto info = harness.neighbours.systemAdministration->lastCreationInfo();
    EXPECT_EQ(*info.value("kUserName"), platform::Value("ada"));
    EXPECT_EQ(*info.value("kUserFullName"), platform::Value("Ada Lovelace"));
    // The password travels as a secret entry, apart from the plain values above. The assertion
    // stops the test on a missing entry, before the next line dereferences it.
    ASSERT_NE(info.secret("kPassword"), nullptr);
    EXPECT_EQ(info.secret("kPassword")->reveal(), "org-pass-2718");
    EXPECT_FALSE(accounts_testing::anyLineContains(harness.capture, "org-pass-2718"));
}

TEST_F(CreateAccountPresetsTest, UnlockedPresetsCanBeChanged) {
    preset(false);
    ASSERT_TRUE(show());
    EXPECT_EQ(harness.driver.text("fullNameField"), "Ada Lovelace");
    for (const char* field : {"fullNameField", "accountName", "password", "passwordVerify"})
        EXPECT_TRUE(harness.driver.isEnabled(field)) << field;
    // Typing adds to the text already there: the preset "ada" followed by "x" gives "adax". The
    // one comparison shows both that the field takes input and that the preset was kept as its
    // starting text.
    ASSERT_TRUE(harness.type("accountName", "x"));
    EXPECT_EQ(harness.driver.text("accountName"), "adax");
}

TEST_F(CreateAccountPresetsTest, APresetPasswordAloneFillsNothing) {
    configuration.answers.set("loginPassword", std::optional<platform::Secret>(platform::Secret("org-pass-2718")));
    // The lock is on as well, yet the password field must come out empty and enabled: without the
    // preset names there is no provided account for the lock to hold, and the person has to be
    // able to type one.
    configuration.answers.set("lockCloudConfigProvidedValuesForLocalAccount", true);
    ASSERT_TRUE(show());
    EXPECT_TRUE(harness.driver.find<platform::ui::SecureTextField>("password")->isEmpty());
    EXPECT_EQ(harness.driver.text("fullNameField"), "");
    EXPECT_TRUE(harness.driver.isEnabled("password"));
}

TEST(CreateAccountSingleSignOn, ASingleSignOnAccountShowsTheIdentityProviderAndGivesNoCloudReset) {
    // The first two cases differ only in the display name, which an empty string replaces with the
    // generic identity provider wording. The third keeps the name but drops the password, so the
    // missing second sentence is due to the password alone.
    struct Case {
        const char* name;
        bool presetPassword;
        std::string displayName;
        std::string body;
    } cases[] = {
        {"with the password", true, "Example Org",
         "Your organisation has provided the information for your computer account. Its password is your Example Org "
         "password."},
        {"without a display name", true, "",
         "Your organisation has provided the information for your computer account. Its password is your identity "
         "provider password."},
        {"without the password", false, "Example Org",
         "Your organisation has provided the information for your computer account."},
    };
    // Each case gets its own harness, so configuration answers and recorded calls from one case
    // cannot satisfy or spoil the checks of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneHarness run;
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        auto& config = *run.neighbours.cloudConfiguration;
        config.ssoContext = ssoContext(c.displayName);
        config.answers.set("loginFullname", std::optional<std::string>("Ada Lovelace"));
        config.answers.set("loginUsername", std::optional<std::string>("ada"));
        // For the case without a password the answer is left unset altogether, while both names
        // stay preset and locked.
        if (c.presetPassword)
            config.answers.set("loginPassword", std::optional<platform::Secret>(platform::Secret("org-pass-2718")));
        config.answers.set("lockCloudConfigProvidedValuesForLocalAccount", true);
        auto account = std::make_shared<LocalUserAccountManager>();
        ASSERT_TRUE(showWithPresets(run, account));
        auto shown = std::dynamic_pointer_cast<CreateUserAccountController>(run.pane());
        EXPECT_EQ(shown->templateView()->bodyText(), c.body);
        EXPECT_FALSE(run.driver.isShown("CirrantPasswordCheckbox"));
        EXPECT_FALSE(shown->allowCorvaneIDPasswordReset());
        // The cloud sign-in is not given up for a single-sign-on account.
        EXPECT_FALSE(run.neighbours.cirrant->calls.contains("setAbortSetup 1"));
    }
}

// The organisation's picture of the person takes the first place of the
// default pictures and is chosen; one that cannot be decoded leaves the
// stock pictures as they are.
TEST(CreateAccountSingleSignOn, TheOrganisationsPictureComesFirst) {
    const std::string fakePNG = "FAKE-PNG 64x64";  // what the headless rendering encodes and decodes
    // Logging and choosing are expected separately because they part ways for bytes that cannot be
    // decoded: the message is still written, but the picture is not chosen.
    struct Case {
        const char* name;
        std::optional<platform::Data> picture;
        bool logged;
        bool chosen;
    } cases[] = {
        {"a picture", platform::Data(fakePNG.begin(), fakePNG.end()), true, true},
        {"bytes that are no picture", platform::Data{'n', 'o', 'p', 'e'}, true, false},
        {"no picture", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneHarness run;
        // ssoContext() returns a pointer to const, so the context is copied into a mutable one
        // before the picture is added.
        auto context = std::make_shared<platform::enrollment::PlatformSSOContext>(*ssoContext("Example Org"));
        context->profilePicture = c.picture;
        run.neighbours.cloudConfiguration->ssoContext = context;
        ASSERT_TRUE(showWithPresets(run, std::make_shared<LocalUserAccountManager>()));
        auto shown = std::dynamic_pointer_cast<CreateUserAccountController>(run.pane());
        // The row is filled once the pictures are made off the main thread.
        ASSERT_TRUE(run.pumpUntil([&] { return run.driver.find<platform::ui::Button>("UserPictureButton0") != nullptr; }));
        // Without a picture in the context there is nothing to compare the chosen image with, so
        // that case checks only that the message is absent.
        if (c.picture) {
            // The comparison itself is compared with the expectation: the decodable picture must
            // come back byte for byte, and the undecodable bytes must not be what the pane settled
            // on.
            EXPECT_EQ(shown->finalizedUserImage() == c.picture, c.chosen);
        }
        EXPECT_EQ(run.capture.contains("Platform SSO specifies user profile picture, setting that as default"),
                  c.logged);
    }
}

TEST_F(CreateAccountPresetsTest, TheCreatedUsersValuesGoToTheSingleSignOnServiceOnlyWithAPassword) {
    auto service = std::make_shared<fakes::FakeSingleSignOnService>();
    configuration.ssoContext = ssoContext("Example Org");
    ASSERT_TRUE(show());
    // A second flow item over the same state and manager lets the test call the hold and save
    // steps directly, in the order it wants, without pressing Continue.
    LocalUserCreationFlowItem saving(harness.state, manager);
    saving.setSSOService(service);

    manager->setUserName("ada");
    // At this point the manager has a user name but no password, so the hold has no complete pair
    // to keep and the save after it must not call the service.
    saving.holdPlatformSSOValues();
    saving.savePlatformSSOValues(std::nullopt);
    EXPECT_EQ(service->calls.countOperation("saveCreatedUser"), 0u) << "nothing without the account's password";

    // The manager wipes its secrets once the account exists, which may come
    // before the user-added notice is handled: the attempt's values still go, once.
    manager->setPassword(platform::Secret("org-pass-2718"));
    // The hold has to come before clearSecrets(): it keeps the attempt's name and password apart
    // from the manager, and taken afterwards it would find no password.
    saving.holdPlatformSSOValues();
    manager->clearSecrets();
    saving.savePlatformSSOValues(std::nullopt);
    // The first save uses up the held values, so this repeat has nothing to send and the count
    // below stays at 1. A notice handled twice therefore does not register the user twice.
    saving.savePlatformSSOValues(std::nullopt);
    EXPECT_EQ(service->calls.countOperation("saveCreatedUser"), 1u);
    // No name was passed to the save, so "ada" is the one held from the attempt.
    EXPECT_TRUE(service->calls.contains("saveCreatedUser ada"));
    ASSERT_TRUE(service->savedPassword);
    EXPECT_EQ(service->savedPassword->reveal(), "org-pass-2718");

    // The notice's name, when it gives one, wins over the attempt's.
    manager->setPassword(platform::Secret("org-pass-2718"));
    // The earlier save consumed the held values and the manager's secrets were wiped, so both the
    // password and the hold are needed again before another save can reach the service.
    saving.holdPlatformSSOValues();
    saving.savePlatformSSOValues(std::string("ada2"));
    EXPECT_TRUE(service->calls.contains("saveCreatedUser ada2"));
    EXPECT_TRUE(harness.capture.contains("Saving Platform SSO data"));
    EXPECT_TRUE(harness.capture.contains("Finished saving Platform SSO data"));
    EXPECT_FALSE(accounts_testing::anyLineContains(harness.capture, "org-pass-2718"));

    using Sender = platform::ipc::DistributedNotificationCenter::Sender;
    // The rows turn on the sender's uid. With the second argument false, uid 0 is accepted and 501
    // refused; with it true, 1000 is accepted, matching the last argument. Setting the sender's
    // second field refuses even uid 0, and a sender whose uid is not known is refused too.
    EXPECT_TRUE(LocalUserCreationFlowItem::acceptsUserAddedFrom(Sender{0, false}, false, 1000));
    EXPECT_FALSE(LocalUserCreationFlowItem::acceptsUserAddedFrom(Sender{501, false}, false, 1000));
    EXPECT_TRUE(LocalUserCreationFlowItem::acceptsUserAddedFrom(Sender{1000, false}, true, 1000));
    EXPECT_FALSE(LocalUserCreationFlowItem::acceptsUserAddedFrom(Sender{0, true}, false, 1000));
    EXPECT_FALSE(LocalUserCreationFlowItem::acceptsUserAddedFrom(Sender{std::nullopt, false}, false, 1000));
}

// A nearby phone's full name fills the field, and the account name is made
// of it, unless the configuration presets a name of its own; without a
// phone's name the field stays empty.
TEST(CreateAccountNearbyPhoneTest, TheNearbyPhonesFullNameFillsTheFieldUnlessTheConfigurationNamesTheAccount) {
    platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
    platform::StringTable::clearCache();
    struct Case {
        const char* name;
        std::optional<std::string> phoneName;
        bool configured;
        const char* fullName;
        const char* accountName;
    };
    // "Ana Lima" becomes "analima", lower-cased with the space dropped. In the second row the
    // phone sends the same name, so "Ada Lovelace" and "ada" show the configuration taking
    // precedence for both fields. In the last row neither source gives a name, and both fields
    // must stay empty.
    const std::vector<Case> cases{
        {"phone only", "Ana Lima", false, "Ana Lima", "analima"},
        {"configuration wins", "Ana Lima", true, "Ada Lovelace", "ada"},
        {"no phone name", std::nullopt, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaneHarness run;
        // Both sources are set before the pane is shown, since the fields are checked as soon as
        // it is ready and nothing is typed. An empty optional stands for a phone that sent no
        // name.
        run.neighbours.proximitySetup->sentFullName = c.phoneName;
        if (c.configured) {
            run.neighbours.cloudConfiguration->answers.set("loginFullname", std::optional<std::string>("Ada Lovelace"));
            run.neighbours.cloudConfiguration->answers.set("loginUsername", std::optional<std::string>("ada"));
        }
        auto accounts = std::make_shared<LocalUserAccountManager>();
        accounts->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
        ASSERT_TRUE(showWithPresets(run, accounts));
        EXPECT_EQ(run.driver.text("fullNameField"), c.fullName);
        EXPECT_EQ(run.driver.text("accountName"), c.accountName);
    }
}

}  // namespace
