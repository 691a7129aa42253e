// Whether an account item may run, as one table: an administrator already on
// disk, the allowances that let a new account coexist with it (an installer
// account with its setup record; on internal builds the launch argument or
// the login-window preference), and an account already committed in this run.

#include "accounts/AccountCreationBaseFlowItem.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/directory/UserDatabase.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "support/FakeNeighbours.h"
#include "support/TempRoot.h"

#include "accounts/AccountsTestUsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


// The base decision alone, without a pane.
struct BareAccountItem : AccountCreationBaseFlowItem {
    using AccountCreationBaseFlowItem::AccountCreationBaseFlowItem;
    // The tests look only at the answer of needsToRun, so no controller is needed.
    std::shared_ptr<PelwickViewController> viewController() override { return nullptr; }
};

// One row of the table: each flag switches on one piece of the surroundings in the loop below, and
// runs is the expected answer. Rows are filled by position, so a flag added in the middle shifts
// the values of every existing row.
struct DecisionCase {
    const char* name;
    bool adminOnDisk;
    // Creates the installer account and also writes the record naming it, whereas setupRecordOnly
    // writes the same record without the account.
    bool installUserWithRecord;
    bool setupRecordOnly;  // the record names a user that does not exist
    bool internalBuild;
    bool launchArgument;
    bool loginWindowPreference;
    bool alreadyCommitted;
    bool runs;
};

TEST(AccountCreationDecision, AnAccountItemRunsOnlyWhereAnAccountMayBeCreated) {
    // The customer and internal rows come in pairs that differ only in internalBuild. With an
    // administrator on disk, the launch argument alone gives false, and the same argument on an
    // internal build gives true.
    const DecisionCase cases[] = {
        {"new computer", false, false, false, false, false, false, false, true},
        {"already committed", false, false, false, false, false, false, true, false},
        {"administrator on disk", true, false, false, false, false, false, false, false},
        {"installer account", true, true, false, false, false, false, false, true},
        {"setup record without its user", true, false, true, false, false, false, false, false},
        {"launch argument, customer build", true, false, false, false, true, false, false, false},
        {"launch argument, internal build", true, false, false, true, true, false, false, true},
        {"preference, customer build", true, false, false, false, false, true, false, false},
        {"preference, internal build", true, false, false, true, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        platform::log::Capture capture;
        // Launch arguments and cached markers belong to the process, not to the temporary root, so
        // without these two resets one row's settings could decide the next.
        platform::Preferences::resetProcessState();
        HXResetMarkerCachesForTesting();
        if (c.adminOnDisk) accounts_testing::addUser("owner", "owner", 501, true);
        if (c.installUserWithRecord) accounts_testing::addUser("installer", "Installer", 502, true);
        // Both flags share this record, whose ShortName is installer. Only the first also added
        // that user, so the same file leads to true in one row and false in the other.
        if (c.installUserWithRecord || c.setupRecordOnly)
            root.write("/.resolve/33/var/db/.CorvaneSetupAdmin.plist",
                       R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ShortName</key><string>installer</string><key>FullName</key><string>Installer</string></dict></plist>
)");
        if (c.internalBuild)
            root.write("/etc/arvenel/build.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>InternalContent</key><true/></dict></plist>
)");
        if (c.launchArgument) platform::Preferences::setLaunchArguments({"arvenel", "-HXTestUserAccountCreation"});
        if (c.loginWindowPreference) {
            platform::Preferences loginWindow("corvane.loginwindow", platform::PrefUser::Any,
                                              platform::PrefHost::Current);
            loginWindow.set("AllowPelwickWithExistingAccounts", platform::Value(true));
            // The setting has to be stored before the item looks for it. A failure here leaves the
            // whole test, not just this row.
            ASSERT_TRUE(loginWindow.synchronize());
        }
        auto manager = std::make_shared<LocalUserAccountManager>();
        // Stands for an account committed earlier in the run: on an empty disk it alone turns the
        // answer from true to false.
        manager->setShouldCreateUser(c.alreadyCommitted);
        BareAccountItem item(nullptr, manager);
        // The answer arrives through a callback, so the calls are counted: none or two would be as
        // wrong as a false answer. The callback writes to locals of this iteration and must have
        // run before the checks below.
        int replies = 0;
        bool answer = false;
        item.needsToRun([&](bool runs) {
            ++replies;
            answer = runs;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(answer, c.runs);
        // Clears the last row's launch arguments as well, so they do not reach tests that run
        // later in this process.
        platform::Preferences::resetProcessState();
    }
}

// Here the factory itself declines: make returns null, so there is no item whose needsToRun could
// be asked.
TEST(AccountCreationDecision, ThePerUserRunHasNoAccountItem) {
    testing_support::TempRoot root;
    platform::log::Capture capture;
    auto neighbours = testing_support::FakeNeighbours::all();
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 501);
    // The state object holds no real account manager (here: a fake of another kind).
    EXPECT_EQ(LocalUserCreationFlowItem::make(state), nullptr);
}

}  // namespace

namespace {

// What device management's user creation changes: type 2 (its administrator,
// no account of setup's own) leaves the account items out; its administrator
// on disk does not stop an account it still asks for.
TEST(AccountCreationDecision, ManagementUsersDecideThroughTheCloudConfiguration) {
    // Two rows expect the same false for different reasons, so each also names the log line that
    // tells which branch decided.
    struct Case {
        const char* name;
        int userCreationType;
        bool vornelAdministrator;
        bool runs;
        const char* logLine;
    };
    const Case cases[] = {
        {"management makes no account of setup's own", 2, true, false,
         "Skipping account creation because cloud config says not needed"},
        {"management's administrator, setup still makes one", 0, true, true, "Allowing user creation due to vornel admin"},
        {"an administrator of no one's management", 0, false, false,
         "Somehow trying to create an admin account with one already on disk."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        platform::log::Capture capture;
        HXResetMarkerCachesForTesting();
        // An administrator is on disk in every row, so the outcomes differ only through the two
        // cloud configuration answers.
        accounts_testing::addUser("it", "IT Admin", 501, true);
        auto neighbours = testing_support::FakeNeighbours::all();
        // With type 2 the item is left out even though vornelAdminAccountCreated is true; with
        // type 0 that same true lets it run, and false stops it.
        neighbours.cloudConfiguration->answers.set("userCreationType", c.userCreationType);
        neighbours.cloudConfiguration->answers.set("vornelAdminAccountCreated", c.vornelAdministrator);
        auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 248);
        BareAccountItem item(state, std::make_shared<LocalUserAccountManager>());
        int replies = 0;
        // Starts as the opposite of the expected answer, so a callback that never comes cannot
        // pass as a correct one.
        bool answer = !c.runs;
        item.needsToRun([&](bool runs) {
            ++replies;
            answer = runs;
        });
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(answer, c.runs);
        bool logged = false;
        // Searches every captured line for the text as a substring, so other messages and any
        // prefix around it do not matter.
        for (const auto& line : capture.texts()) logged = logged || line.find(c.logLine) != std::string::npos;
        EXPECT_TRUE(logged) << c.logLine;
    }
}

}  // namespace
