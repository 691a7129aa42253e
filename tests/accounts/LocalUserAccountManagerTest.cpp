// The first-account manager against the stand-in directory under a temporary
// root and a fake daemon: the user-creation dictionary, the outcomes of
// applying the account (with their analytics events), the retries after a
// failure, and the account questions of the panes.

#include "accounts/LocalUserAccountManager.h"

#include "app/panes/PelwickStrings.h"
#include "flow/state/HXPerUserState.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/directory/PasswordPolicy.h"
#include "platform/directory/UserDatabase.h"
#include "platform/fs/FileIO.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/FakeNeighbours.h"
#include "support/TempRoot.h"

#include "accounts/AccountsTestUsers.h"

#include "support/fakes/FakeDirectoryNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using accounts_testing::addUser;

using platform::directory::UserDatabase;
using platform::directory::UserRecord;


// Fixture that surrounds one manager with fakes. Requests go to the fake daemon, whose hook writes
// users into the directory under the temporary root, and analytics events land in a file that the
// tests read back. The root is declared first, so it exists before the other members and outlives
// them. The state comes before the manager, which keeps only a plain pointer to it.
struct ManagerTest : ::testing::Test {
    testing_support::TempRoot root;
    platform::log::Capture capture;
    testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all();
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();
    // Counts how often the manager waited for the new session. newSessionReady is what that wait
    // answers, so a test can play a session that never reports.
    std::atomic<int> readyWaits{0};
    bool newSessionReady = true;

    void SetUp() override {
        state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 501);
        // No cloud account unless a test sets one, so the creation dictionary starts without cloud
        // values.
        manager->setCirrantManager(nullptr);
        manager->setSetupStateManager(state.get());
        // Replaces the real wait and checks its bound of 300 seconds on every call.
        // newSessionReady is read when the wait runs, so a test may change it after SetUp.
        manager->setReadyWait([this](std::uint32_t, std::chrono::seconds bound) {
            EXPECT_EQ(bound, std::chrono::seconds(300));
            ++readyWaits;
            return newSessionReady;
        });
        // The daemon makes the record, as the real one does.
        neighbours.systemAdministration->createUser = [](const platform::ipc::SecretDictionary& info) {
            const auto* name = info.value("kUserName");
            // Answers 0, a refusal, when the name is absent or not a string. Otherwise the user is
            // in the directory before its uid 502 is returned, so the manager can look it up at
            // once.
            if (!name || !name->stringValue()) return std::uint32_t{0};
            addUser(*name->stringValue(), "Made", 502, true);
            return std::uint32_t{502};
        };
    }

    // What applySettings needs to make a user: both names, a password and the wish to create. With
    // the names alone it succeeds without making anyone.
    void fillAccount() {
        manager->setUserName("ada");
        manager->setFullName("Ada Lovelace");
        manager->setPassword(platform::Secret("s3cret-pw"));
        manager->setShouldCreateUser(true);
    }

    // Splits the events file into whole lines. Text after the last newline is left out, so "a\nb"
    // gives only "a". A file that cannot be read gives an empty list, which reads as no events
    // sent.
    std::vector<std::string> events() const {
        auto text = platform::fs::readFile(platform::analytics::AnalyticsEventService::path());
        std::vector<std::string> lines;
        if (!text) return lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text->substr(start, end - start));
        return lines;
    }
    bool eventWith(const std::string& result) const {
        // The result is searched together with its quotation marks, so "success" does not match a
        // longer word that begins with it. Both texts must stand on the same line.
        for (const auto& line : events())
            if (line.find("accountCreation") != std::string::npos && line.find("\"" + result + "\"") != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ManagerTest, TheCreationDictionaryCarriesOnlyWhatIsSet) {
    manager->setUserName("ada");
    manager->setPassword(platform::Secret(""));
    auto info = manager->userCreationDictionary();
    EXPECT_TRUE(info.contains("kUserName"));
    // A value that was never set leaves its key out entirely, rather than sending an empty text.
    EXPECT_FALSE(info.contains("kUserFullName"));
    EXPECT_FALSE(info.contains("kHint"));
    EXPECT_FALSE(info.contains("kUserPictureData"));
    ASSERT_NE(info.secret("kPassword"), nullptr);  // an empty password is still sent
    EXPECT_TRUE(info.secret("kPassword")->empty());
    EXPECT_EQ(info.value("kPassword"), nullptr);  // and never as a plain value
    // With neither an enrollment nor a cloud manager, the first account is an administrator.
    EXPECT_EQ(*info.value("kAdministrator"), platform::Value(true));
    // kDW is sent even when false, while the network name appears only for a network account.
    EXPECT_EQ(*info.value("kDW"), platform::Value(false));
    EXPECT_FALSE(info.contains("kDWUsername"));
    EXPECT_FALSE(info.contains("kDiskPassword"));
    EXPECT_FALSE(info.contains("kCirrantUsername"));  // no cloud account: aborted
    EXPECT_FALSE(info.contains("kCorvaneIDResetsPassword"));

    manager->setHint("blue");
    manager->setUserPictureData(platform::Data{0xFF, 0xD8, 0x01});
    manager->setIsDirwellAccount(true);
    manager->setDwUsername("net.ada");
    manager->setClonedUserPassword(platform::Secret("old"));
    // The dictionary is built anew from the manager's present values, so the setters called since
    // the first one show up here.
    info = manager->userCreationDictionary();
    EXPECT_EQ(*info.value("kHint"), platform::Value("blue"));
    EXPECT_TRUE(info.contains("kUserPictureData"));
    EXPECT_EQ(*info.value("kDW"), platform::Value(true));
    EXPECT_EQ(*info.value("kDWUsername"), platform::Value("net.ada"));
    ASSERT_NE(info.secret("kClonedUserPassword"), nullptr);
    // The description must not spell out a secret. The search is for the bare letters "old", so a
    // new key or value containing them would also trip it.
    EXPECT_EQ(info.description().find("old"), std::string::npos);
}

TEST_F(ManagerTest, CloudValuesTravelOnlyWhenTheCloudSignInWasKept) {
    manager->setCirrantManager(neighbours.cirrant.get());
    // abortSetup false stands for a cloud sign-in that was kept.
    neighbours.cirrant->answers.set("abortSetup", false);
    neighbours.cirrant->setUsername(std::string("ada@cloud"));
    manager->setAllowCorvaneIDLocalAccountPasswordReset(true);
    auto info = manager->userCreationDictionary();
    EXPECT_EQ(*info.value("kCorvaneIDResetsPassword"), platform::Value(true));
    EXPECT_EQ(*info.value("kCirrantUsername"), platform::Value("ada@cloud"));
    EXPECT_EQ(*info.value("kCirrantParentallyControlled"), platform::Value(false));

    // Only this answer changes. The username and the reset permission are still set, yet all three
    // cloud keys have to disappear.
    neighbours.cirrant->answers.set("abortSetup", true);
    info = manager->userCreationDictionary();
    EXPECT_FALSE(info.contains("kCorvaneIDResetsPassword"));
    EXPECT_FALSE(info.contains("kCirrantUsername"));
    EXPECT_FALSE(info.contains("kCirrantParentallyControlled"));
}

// Creation type 1 is the only one that takes the administrator right away; 0, 2 and no enrollment
// leave it in place. Keeping an ordinary cloud sign-in changes nothing. Type 2 does not go with
// type 1 here, although the directory pane gives both the same standard texts.
TEST_F(ManagerTest, TheAccountIsAStandardUserOnlyWhenTheEnrollmentAsksForOne) {
    struct Case {
        const char* name;
        std::optional<int> userCreationType;  // nothing: no enrollment configuration
        bool cloudSignInKept;
        bool administrator;
    } cases[] = {
        {"no enrollment", std::nullopt, false, true},
        {"administrator asked", 0, false, true},
        {"standard user asked", 1, false, false},
        {"standard user asked, cloud sign-in kept", 1, true, false},
        {"administrator asked, cloud sign-in kept", 0, true, true},
        {"no account asked", 2, false, true},
    };
    manager->setCirrantManager(neighbours.cirrant.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        neighbours.cirrant->answers.set("abortSetup", !c.cloudSignInKept);
        if (c.userCreationType) neighbours.cloudConfiguration->answers.set("userCreationType", *c.userCreationType);
        // Without a type the manager gets no configuration manager at all, which differs from one
        // that answers 0 even though both give an administrator. Passing null also clears the
        // pointer left by the case before.
        manager->setCloudConfigManager(c.userCreationType ? neighbours.cloudConfiguration.get() : nullptr);
        const auto info = manager->userCreationDictionary();
        ASSERT_NE(info.value("kAdministrator"), nullptr);
        EXPECT_EQ(*info.value("kAdministrator"), platform::Value(c.administrator));
    }
}

// A child's cloud account under parental controls makes a standard user,
// whatever the enrollment asks; one given up on does not count.
TEST_F(ManagerTest, AParentallyControlledCloudAccountIsNeverAnAdministrator) {
    // In the third case the child's flag is still true, but the sign-in was given up: the account
    // is an administrator again and the key for parental control is missing, not false.
    struct Case {
        const char* name;
        bool cloudSignInKept;
        bool parentallyControlled;
        bool administrator;
        std::optional<bool> reportedControlled;  // nothing: not in the dictionary
    } cases[] = {
        {"adult account", true, false, true, false},
        {"child's account", true, true, false, true},
        {"child's account given up on", false, true, true, std::nullopt},
    };
    manager->setCirrantManager(neighbours.cirrant.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        neighbours.cirrant->answers.set("abortSetup", !c.cloudSignInKept);
        neighbours.cirrant->answers.set("isParentallyControlled", c.parentallyControlled);
        const auto info = manager->userCreationDictionary();
        ASSERT_NE(info.value("kAdministrator"), nullptr);
        EXPECT_EQ(*info.value("kAdministrator"), platform::Value(c.administrator));
        if (c.reportedControlled) {
            ASSERT_NE(info.value("kCirrantParentallyControlled"), nullptr);
            EXPECT_EQ(*info.value("kCirrantParentallyControlled"), platform::Value(*c.reportedControlled));
        } else {
            EXPECT_FALSE(info.contains("kCirrantParentallyControlled"));
        }
    }
}

// The quit the person asks for is refused from just before the account is
// committed until it is made; a failure that leaves nothing made lets a quit
// through again, one that made the user keeps refusing (its alert's only way
// out is the login window).
TEST_F(ManagerTest, QuittingIsRefusedWhileTheAccountIsMade) {
    // The last column follows from the two before it. Quitting stays refused only when the daemon
    // made the user and the switch then failed.
    struct Case {
        const char* name;
        bool daemonCreates;
        bool switchSucceeds;
        bool refusedAfter;
    } cases[] = {
        {"made", true, true, false},
        {"nothing made", false, true, false},
        {"made, switch refused", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A root of its own for each case, so that the user "ada" made in the first is not already
        // there in the next.
        testing_support::TempRoot caseRoot;
        manager = std::make_shared<LocalUserAccountManager>();
        // Called by hand to connect the new manager and to put the plain creation hook back.
        // Otherwise the hook wrapped below would still be the one of the previous case, which
        // refers to that case's local variables.
        SetUp();
        auto delegate = neighbours.appDelegate;
        delegate->calls.clear();
        std::optional<bool> refusedDuringCreation;
        auto create = neighbours.systemAdministration->createUser;
        // The plain hook is captured by copy, because the member holding it is being overwritten.
        // Asking the delegate from inside the hook catches the moment when the account is neither
        // made nor refused yet.
        neighbours.systemAdministration->createUser = [&, create](const platform::ipc::SecretDictionary& info) {
            refusedDuringCreation = delegate->preventQuitting();
            return c.daemonCreates ? create(info) : std::uint32_t{0};
        };
        neighbours.systemAdministration->answers.set("performFastUserSwitch", c.switchSucceeds);
        fillAccount();
        PelwickErrorAlertDictionary error;
        // Applying succeeds only if both the creation and the switch do.
        EXPECT_EQ(manager->applySettings(error), c.daemonCreates && c.switchSucceeds);
        // An optional, so that a hook that was never called does not look like a quit that was
        // allowed.
        EXPECT_EQ(refusedDuringCreation, std::optional<bool>(true));
        EXPECT_EQ(delegate->preventQuitting(), c.refusedAfter);
    }
}

TEST_F(ManagerTest, ASuccessfulCreationSwitchesWaitsForTheNewSessionAndAllowsQuitting) {
    fillAccount();
    PelwickErrorAlertDictionary error;
    ASSERT_TRUE(manager->applySettings(error));
    ASSERT_TRUE(manager->createdUser().has_value());
    EXPECT_EQ(manager->createdUser()->userID, 502u);
    const auto* sa = neighbours.systemAdministration.get();
    EXPECT_EQ(sa->calls.countOperation("createUserWithInfo"), 1u);
    // The uid of the switch is the 502 the daemon answered, so the session changes to the user
    // just made.
    EXPECT_TRUE(sa->calls.contains("performFastUserSwitch 502 demo false"));
    ASSERT_TRUE(sa->lastSwitchPassword().has_value());
    // The switch needs the password as well, so the manager may not drop it as soon as the user
    // exists.
    EXPECT_EQ(sa->lastSwitchPassword()->reveal(), "s3cret-pw");
    // One wait for the one switch.
    EXPECT_EQ(readyWaits.load(), 1);
    EXPECT_TRUE(eventWith("success"));
    EXPECT_TRUE(capture.contains("User Accounts: User creation was successful"));
    EXPECT_TRUE(capture.contains("User Accounts: prepped pelwick for quitting: YES"));

    // A second apply never makes a second user.
    ASSERT_TRUE(manager->applySettings(error));
    // The counts cover both calls of applySettings. They stay at 1, so the second call found the
    // work done and still reported success.
    EXPECT_EQ(sa->calls.countOperation("createUserWithInfo"), 1u);
    EXPECT_EQ(sa->calls.countOperation("performFastUserSwitch"), 1u);
}

// The new user's own run reads the record handed over here at its launch: it
// must start as the run after a change of session (reason 12, which makes it
// secondary type 9), whatever this run's own record says, and what this run
// recorded as seen goes with it.
TEST_F(ManagerTest, TheRecordHandedToTheNewUserStartsItsRunAfterTheChangeOfSession) {
    // The state object's account manager is this one, so the agent follows the created user.
    neighbours.adjustFactories = [manager = manager](SetupStateManagerFactories& factories) {
        // Takes whatever arguments the factory is given and ignores them, always handing back the
        // fixture's manager. The capture is a copy of the shared pointer, since a member cannot be
        // captured by its name alone.
        factories.localUserAccountManager = [manager](auto&&...) { return manager; };
    };
    // Built again because the state from SetUp was made before the factories were adjusted. The
    // manager must then be pointed at the new one.
    state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 501);
    manager->setSetupStateManager(state.get());
    auto& own = HXPerUserState::currentPerUserState();
    // Kept to show at the end that the reason 12 went only into the record handed over, not into
    // this run's own.
    const std::uint64_t ownReason = own.miniDrummetLaunchReason();
    // Stands for the marks of what was already seen; it has to turn up in the new user's record.
    own.setDidSeeAccessibility(true);
    fillAccount();
    PelwickErrorAlertDictionary error;
    ASSERT_TRUE(manager->applySettings(error));

    const auto written = neighbours.userAgent->writtenRecord();
    ASSERT_TRUE(written.has_value()) << "no record was written through the new user's agent";
    const platform::Value* reason = written->find("MiniDrummetLaunchReason");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->integerValue(), std::optional<std::int64_t>(12));
    const platform::Value* seen = written->find("DidSeeAccessibility");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(*seen, platform::Value(true));
    EXPECT_EQ(own.miniDrummetLaunchReason(), ownReason) << "this run's own record is not changed";
    // Takes back the mark set above, since this state is reached through a static call and does
    // not belong to the fixture.
    own.setDidSeeAccessibility(false);
}

TEST_F(ManagerTest, FailuresReportWhatWentWrongAndKeepWhatMatters) {
    // One case for each stage that can fail: the creation, the switch and the start of the new
    // session. The first leaves no user, so names and password are dropped. In the other two the
    // user exists, and what was entered is kept.
    struct Case {
        const char* name;
        bool daemonCreates;
        bool switchSucceeds;
        bool ready;
        const char* event;
        const char* titleKey;
        bool namesKept;
    } cases[] = {
        {"daemon refuses", false, true, true, "failedCreation", "CREATE_USER_ACCOUNT_FAIL_TITLE", false},
        {"switch refused", true, false, true, "failedTransition", "CREATE_USER_ACCOUNT_TRANSITION_FAIL_TITLE", true},
        {"new session silent", true, true, false, "failedSetupLaunch", "CREATE_USER_ACCOUNT_TRANSITION_FAIL_TITLE",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot caseRoot;
        // A manager remembers that it has made its user, so each case needs a new one, and SetUp
        // connects it and restores the creation hook.
        manager = std::make_shared<LocalUserAccountManager>();
        SetUp();
        if (!c.daemonCreates) neighbours.systemAdministration->createUser = nullptr;
        // Matters only where the hook was removed: the fake then answers 0, a refusal. In the
        // other cases the hook answers 502.
        neighbours.systemAdministration->createdUID = 0;
        neighbours.systemAdministration->answers.set("performFastUserSwitch", c.switchSucceeds);
        // SetUp does not touch this flag, so every case has to set it, or the silent session of
        // one would carry over.
        newSessionReady = c.ready;
        fillAccount();

        PelwickErrorAlertDictionary error;
        EXPECT_FALSE(manager->applySettings(error));
        EXPECT_TRUE(eventWith(c.event));
        ASSERT_TRUE(error.title.has_value());
        EXPECT_EQ(*error.title, PelwickStrings::localizedOrEmpty(c.titleKey));
        // The names are empty exactly when they are not kept, hence the negation.
        EXPECT_EQ(manager->userName().empty(), !c.namesKept);
        EXPECT_EQ(manager->password().has_value(), c.namesKept);
        // A failed creation offers the account pane again.
        EXPECT_EQ(manager->shouldCreateUser(), c.namesKept);
    }
}

TEST_F(ManagerTest, ARetriedCommitAfterAFailedSwitchRetriesOnlyTheSwitch) {
    // Plays a commit that stops halfway, with the user made and the switch refused, and then
    // repeats it on the same manager.
    fillAccount();
    neighbours.systemAdministration->answers.set("performFastUserSwitch", false);
    PelwickErrorAlertDictionary error;
    EXPECT_FALSE(manager->applySettings(error));
    ASSERT_TRUE(error.completionHandler);  // the transition failure offers the login window

    neighbours.systemAdministration->answers.set("performFastUserSwitch", true);
    EXPECT_TRUE(manager->applySettings(error));
    const auto* sa = neighbours.systemAdministration.get();
    // One creation against two switches: the second attempt recognised the user it had already
    // made.
    EXPECT_EQ(sa->calls.countOperation("createUserWithInfo"), 1u);
    EXPECT_EQ(sa->calls.countOperation("performFastUserSwitch"), 2u);
}

TEST_F(ManagerTest, NothingToApplyWithoutNamesOrPassword) {
    // Names only: neither a password nor the wish to create an account is set.
    manager->setUserName("ada");
    manager->setFullName("Ada");
    EXPECT_TRUE(manager->shouldSkipApplyingDWSettings());
    PelwickErrorAlertDictionary error;
    // Having nothing to do counts as success, so the flow can go on, and the daemon is not called.
    EXPECT_TRUE(manager->applySettings(error));
    EXPECT_EQ(neighbours.systemAdministration->calls.countOperation("createUserWithInfo"), 0u);
}

TEST_F(ManagerTest, ClearingSecretsForgetsEveryPassword) {
    fillAccount();
    manager->setClonedUserPassword(platform::Secret("a"));
    manager->setDiskUnlockPassword(platform::Secret("b"));
    manager->clearSecrets();
    // Each optional must be empty itself. A secret without characters would still count as a
    // password, and userCreationDictionary would send it.
    EXPECT_FALSE(manager->password());
    EXPECT_FALSE(manager->clonedUserPassword());
    EXPECT_FALSE(manager->diskUnlockPassword());
}

TEST_F(ManagerTest, AdministratorsBelowTheFirstUserOrIgnoredForDebuggingDoNotCount) {
    // Each of the two users misses by one condition: "_daemon" is an administrator, but its uid
    // 200 is too low, and "plain" has a high enough uid but is no administrator.
    addUser("_daemon", "System", 200, true);
    addUser("plain", "Plain Person", 504, false);
    EXPECT_FALSE(manager->adminAccountExists());

    addUser("ignored", "Ignored Admin", 503, true);
    std::string shortName, fullName;
    // The static form also hands back the names of the administrator it found, through the two
    // pointers.
    EXPECT_TRUE(LocalUserAccountManager::adminAccountExists(&shortName, &fullName));
    EXPECT_EQ(shortName, "ignored");
    EXPECT_EQ(fullName, "Ignored Admin");

    platform::Preferences own("corvane.Arvenel");
    own.set("DebugIgnoreUsers", platform::Value(platform::Array{platform::Value("ignored")}));
    // The preference has to be written out before the manager looks for it, so a failed write ends
    // the test here.
    ASSERT_TRUE(own.synchronize());
    // The preference hides an administrator only on an internal build: on a
    // customer build it must not let setup make a second administrator.
    struct Case {
        const char* name;
        bool internalBuild;
        bool adminSeen;
    };
    // The order matters. The log capture keeps its lines for the whole test, so the customer
    // build, where the debug line must be missing, has to run before the internal build that
    // writes it.
    for (const auto& c : {Case{"customer build", false, true}, Case{"internal build", true, false}}) {
        SCOPED_TRACE(c.name);
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(platform::Value::dictionary({{"InternalContent", c.internalBuild}})));
        EXPECT_EQ(manager->adminAccountExists(), c.adminSeen);
        EXPECT_EQ(capture.contains("Debug: Ignoring user ignored per DebugIgnoreUsers"), !c.adminSeen);
    }
}

TEST_F(ManagerTest, NamesAndPasswordsAreAnsweredFromTheDirectory) {
    addUser("plain", "Plain Person", 504, false);
    std::string other;
    // The lookup hands back the other name of the user it finds: the full name for a short one,
    // and the short name for a full one in the call after.
    EXPECT_TRUE(manager->userExistsWithShortName("plain", true, &other));
    EXPECT_EQ(other, "Plain Person");
    EXPECT_TRUE(manager->userExistsWithFullName("Plain Person", true, &other));
    EXPECT_EQ(other, "plain");
    EXPECT_FALSE(manager->userExistsWithShortName("nobody", false));
    // Passwords are the directory's (the daemon's) to check: asked, never read here.
    fakes::InProcessPrivilegedChecks privileged;
    // There is no such user, so the answer is false. The recorded call in the next check shows
    // that the refusal came from the directory and not from a shortcut in the manager.
    EXPECT_FALSE(manager->validatePassword(platform::Secret("x"), "nobody", false));
    EXPECT_TRUE(privileged.directory->calls.contains("verifyPassword nobody"));
    // Reserved names are compared without regard to case but as a whole, so "guests" is free.
    for (const char* reserved : {"guest", "GUEST", "Guest"}) EXPECT_TRUE(LocalUserAccountManager::nameIsReserved(reserved));
    EXPECT_FALSE(LocalUserAccountManager::nameIsReserved("guests"));
}

TEST_F(ManagerTest, TheMinimumLengthComesFromThePolicyText) {
    // The length is the number that follows "minChars=", wherever in the text that stands:
    // "maxChars=20 minChars=4 requiresAlpha" gives 4. A space, tab or newline may end it. The key
    // is matched with its exact case, and a missing or unreadable number gives 0, meaning no
    // minimum.
    struct Case {
        const char* text;
        unsigned length;
    } cases[] = {{"minChars=8", 8},         {"maxChars=20 minChars=4 requiresAlpha", 4},
                 {"minchars=8", 0},         {"", 0},
                 {"minChars=", 0},          {"minChars=x", 0},
                 {"minChars=12\tother", 12}, {"minChars=12\nother", 12}};
    for (const auto& c : cases) EXPECT_EQ(LocalUserAccountManager::minimumLengthFromPolicyText(c.text), c.length) << c.text;

    // No policy file has been written yet, which also reads as no minimum.
    EXPECT_EQ(LocalUserAccountManager::getGlobalPasswordLengthPolicy(), 0u);
    std::filesystem::create_directories(platform::directory::PasswordPolicy::path().parent_path());
    ASSERT_TRUE(platform::fs::writePropertyListFile(
        platform::directory::PasswordPolicy::path(),
        platform::Value(platform::Dictionary{{"minChars", platform::Value(std::int64_t{6})}})));
    // The file is read again on each call, since the 0 answered before it was written does not
    // stick.
    EXPECT_EQ(LocalUserAccountManager::getGlobalPasswordLengthPolicy(), 6u);
}

TEST_F(ManagerTest, ThePasswordPolicyIsRelaxedAndGivenBack) {
    neighbours.systemAdministration->passwordPolicy =
        platform::Value(platform::Dictionary{{"minChars", platform::Value(std::int64_t{4})}});
    int completions = 0;
    // Preparing first fetches the present policy and then relaxes it with the value 1. Resetting
    // sends the fetched dictionary back.
    manager->preparePasswordPolicyWithCompletion([&] { ++completions; });
    manager->resetPasswordPolicyWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 2);
    const auto lines = neighbours.systemAdministration->calls.lines();
    // The whole list is compared, so the order counts too. A policy fetched after the relaxing
    // call would be the relaxed one.
    EXPECT_EQ(lines, (std::vector<std::string>{"passwordPolicyWithCompletion", "setPasswordPolicy 1",
                                               "setPasswordPolicyDictionary"}));

    // Never retrieved: the default policy comes back.
    auto fresh = std::make_shared<LocalUserAccountManager>();
    fresh->setSetupStateManager(state.get());
    // This manager never prepared anything, so it has no dictionary to return and asks for policy
    // 0 instead.
    fresh->resetPasswordPolicyWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 3);
    EXPECT_TRUE(neighbours.systemAdministration->calls.contains("setPasswordPolicy 0"));
}

// The pane prepares the policy on every appearance; the policy given back at
// the end must be the machine's own, read the first time, never the relaxed
// one a later read would find.
TEST_F(ManagerTest, TheFirstPolicyOfTheRunIsTheOneGivenBack) {
    const platform::Value own(platform::Dictionary{{"minChars", platform::Value(std::int64_t{8})}});
    const platform::Value relaxed(platform::Dictionary{{"minChars", platform::Value(std::int64_t{1})}});
    // In the third case the first read finds no policy. That must still count as having read it:
    // otherwise the second appearance would fetch the relaxed policy and the reset would make it
    // permanent.
    struct Case {
        const char* name;
        platform::Value firstRead;
        int appearances;
        const char* resetCall;
        platform::Value givenBack;
    } cases[] = {
        {"one appearance", own, 1, "setPasswordPolicyDictionary", own},
        {"back and forward", own, 3, "setPasswordPolicyDictionary", own},
        {"no policy at first, then the relaxed one", platform::Value(), 2, "setPasswordPolicy 0", platform::Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<LocalUserAccountManager>();
        fresh->setSetupStateManager(state.get());
        auto& daemon = *neighbours.systemAdministration;
        // The fake daemon is shared by all the cases, so its record of calls is emptied before
        // each one is counted.
        daemon.calls.clear();
        daemon.passwordPolicy = c.firstRead;
        for (int i = 0; i < c.appearances; ++i) {
            bool done = false;
            fresh->preparePasswordPolicyWithCompletion([&] { done = true; });
            EXPECT_TRUE(done);
            // From now on the daemon holds the relaxed policy.
            daemon.passwordPolicy = relaxed;
        }
        EXPECT_EQ(daemon.calls.countOperation("passwordPolicyWithCompletion"), 1u);
        // The policy is relaxed on every appearance although it is read only once. This is counted
        // before the reset, which may itself add a setPasswordPolicy call.
        EXPECT_EQ(daemon.calls.countOperation("setPasswordPolicy"), static_cast<std::size_t>(c.appearances));
        bool reset = false;
        fresh->resetPasswordPolicyWithCompletion([&] { reset = true; });
        EXPECT_TRUE(reset);
        EXPECT_TRUE(daemon.calls.contains(c.resetCall));
        // Without a first policy no dictionary is sent back, and the call checked above is all
        // there is to compare.
        if (!c.givenBack.isNull()) {
            EXPECT_EQ(daemon.lastPolicyDictionary(), c.givenBack);
        }
    }
}

TEST_F(ManagerTest, AStockPictureIsAJpegFromThePictureFolder) {
    // The picture folder does not exist in the new root yet; that gives no picture rather than an
    // error.
    EXPECT_FALSE(LocalUserAccountManager::randomUserPictureData());
    root.write("/usr/share/arvenel/user-pictures/readme.txt", "not a picture");
    // A folder with only a text file in it offers nothing to pick.
    EXPECT_FALSE(LocalUserAccountManager::pickUserPicturePath());
    // FF D8 is the start of a JPEG. The length is given as 8, four marker bytes and the four
    // letters of "rest". The last hex escape ends at the "r" because that is no hex digit; a word
    // starting with a to f would be swallowed by it.
    root.write("/usr/share/arvenel/user-pictures/a.jpg", std::string("\xFF\xD8\xFF\xE0rest", 8));
    const auto data = LocalUserAccountManager::randomUserPictureData();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)[0], 0xFF);
    EXPECT_EQ((*data)[1], 0xD8);
}

// The pictures the system ships (copied into a sandbox by its preparation)
// are all pictures the manager can hand to a new account.
TEST(StockPictures, EveryShippedPictureIsAJpegTheManagerTakes) {
    // Reads the source tree itself, not a temporary root, so the pictures are checked as they are
    // shipped.
    const auto folder = std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources" / "user-pictures";
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
        // Every entry of the folder is tried, so adding anything there that is not an acceptable
        // picture makes this fail and names the path.
        EXPECT_TRUE(LocalUserAccountManager::userPictureDataAtPath(entry.path()).has_value()) << entry.path();
    }
    // The loop checks nothing when the folder is empty, so a minimum number keeps that from
    // passing.
    EXPECT_GE(count, 5u);
}

// A managed migration needs both the person's choice to migrate from the
// other system and management's managed-migration setting; without either
// manager it is not one.
TEST(LocalUserAccountManagerMigration, AManagedMigrationNeedsTheChoiceAndManagementsSetting) {
    struct Case {
        bool optedIn;
        bool managed;
        bool expected;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "opted in " << c.optedIn << ", managed " << c.managed);
        // New fakes and a new manager for each case, so that no answer is left over from the one
        // before.
        auto neighbours = testing_support::FakeNeighbours::all();
        neighbours.migrationState->answers.set("didUserOptInToMigrateFromKivo", c.optedIn);
        neighbours.cloudConfiguration->answers.set("shouldDoManagedMigration", c.managed);
        LocalUserAccountManager manager;
        // Asked before either manager is set, so even the case with both answers true has to say
        // no here.
        EXPECT_FALSE(manager.isInManagedMigrationFlow());
        manager.setMigrationStateManager(neighbours.migrationState.get());
        manager.setCloudConfigManager(neighbours.cloudConfiguration.get());
        // Only the fourth case, with the choice made and the setting on, is a managed migration;
        // either one alone is not enough.
        EXPECT_EQ(manager.isInManagedMigrationFlow(), c.expected);
    }
}

}  // namespace
