// What the cloud configuration manager does once the computer is enrolled:
// the required update (with the beta programme's token), the default
// deferred update, management's users through the daemon (passwords as
// secrets, a daemon that never answers ending at its bound), and the record
// of a hand-made primary account.

#include "FakeEnrollmentClient.h"
#include "management/CloudConfigurationManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "flow/state/SetupStateManager.h"
#include "softwareupdate/SoftwareUpdateTestSupport.h"
#include "support/FakeNeighbours.h"

#include <future>

namespace update_test {
namespace {

using namespace std::chrono_literals;

// Runs the step that follows enrollment on a CloudConfigurationManager and a
// SoftwareUpdateManager, with a fake enrollment client below them and fake neighbours around them.
// A test puts setup information into the client, calls zeltEnrollmentCompleted() and reads the
// outcome from the managers' getters, the fakes' recorded calls, the log and the action file. The
// tests together fix an order: a required update, or a deferred one that is due, ends the step
// before any of management's users are sent to the daemon.
class CloudConfigurationCompletionTest : public UpdateMachine {
protected:
    CloudConfigurationCompletionTest() {
        script(Value::dictionary());
        // Set before makeState() so that the state object is built with these factories. They
        // return the fixture's own members, so the test and the state object look at the same two
        // managers.
        neighbours.adjustFactories = [this](SetupStateManagerFactories& f) {
            f.cloudConfigurationManager = [this] { return manager; };
            f.softwareUpdateManager = [this](SetupStateManager&) { return updates; };
        };
        state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    }
    // Members are destroyed in reverse order, `state` before `manager`. The manager was given a
    // plain pointer to the state object, so it is cleared while that object still exists.
    ~CloudConfigurationCompletionTest() override { manager->setSetupStateManager(nullptr); }

    static Value users() {
        return Value::array({Value::dictionary({{"kUserName", "it"}, {"kUserFullName", "IT Admin"},
                                                {"kPassword", "admin-pass-99"}, {"kAdministrator", true}})});
    }
    // A null `beta` leaves the RequireBetaProgram key out altogether, which is the case logged as
    // "(null)"; any other value is passed on as given, also one of the wrong shape.
    static Value requiredUpdate(Value beta = Value()) {
        platform::Dictionary entry{{"OSVersion", Value("15.4")}, {"BuildVersion", Value("24E248")}};
        if (!beta.isNull()) entry.emplace("RequireBetaProgram", std::move(beta));
        return Value(std::move(entry));
    }
    void information(platform::Dictionary entries) { client->setSetupInformation(Value(std::move(entries))); }
    // A file that was never written reads as empty text, so a test can check that an action is
    // absent without first asking whether the file exists.
    std::string actions() const {
        return root.exists("/var/log/arvenel/actions.jsonl") ? root.read("/var/log/arvenel/actions.jsonl") : "";
    }

    testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all();
    std::shared_ptr<management_testing::FakeEnrollmentClient> client =
        std::make_shared<management_testing::FakeEnrollmentClient>();
    std::shared_ptr<CloudConfigurationManager> manager = std::make_shared<CloudConfigurationManager>(client);
    std::shared_ptr<SoftwareUpdateManager> updates = makeManager();
    std::shared_ptr<SetupStateManager> state;
};

TEST_F(CloudConfigurationCompletionTest, ARequiredUpdateIsRecordedAndNoUsersAreMade) {
    // An update and users are given together to show which wins: the update is recorded and the
    // users are left alone.
    information({{CloudConfigurationManager::kRequiredSoftwareUpdateKey, requiredUpdate()}, {"Users", users()}});
    manager->zeltEnrollmentCompleted();
    // A required update is reported through the enrollment error, with its versions kept beside it
    // for the update manager.
    ASSERT_TRUE(manager->enrollmentError());
    EXPECT_EQ(manager->enrollmentError()->domain, "corvane.Arvenel.CloudConfigurationErrorDomain");
    EXPECT_EQ(manager->enrollmentError()->code, -200);
    EXPECT_EQ(manager->updateProductMarketingVersion(), "15.4");
    EXPECT_EQ(manager->updateBuildVersion(), "24E248");
    EXPECT_TRUE(updates->requiresMandatoryUpdate()) << "the update manager prepared it";
    EXPECT_EQ(updates->mdmUpdateBuildVersion(), "24E248");
    EXPECT_FALSE(neighbours.systemAdministration->calls.contains("createVornelUsersWithInfo 1"));
    EXPECT_TRUE(log.contains("Require Beta Program: (null)"));

    // A failed update withdraws the error and the marketing version again, so the manager no
    // longer reports an update as required.
    manager->mdmSoftwareUpdateFailed();
    EXPECT_FALSE(manager->enrollmentError());
    EXPECT_FALSE(manager->updateProductMarketingVersion());
}

TEST_F(CloudConfigurationCompletionTest, TheBetaTokenEnrolsWithoutEverBeingWrittenAndABadOneIsRefused) {
    // The token is a number here, not text, so it counts as no valid token: beta enrollment is
    // skipped, but the update itself still goes ahead.
    information({{CloudConfigurationManager::kRequiredSoftwareUpdateKey,
                  requiredUpdate(Value::dictionary({{"Token", 12345}}))}});
    manager->zeltEnrollmentCompleted();
    EXPECT_TRUE(logged("Required Beta Program but no valid token provided, skipping beta enrollment"));
    EXPECT_TRUE(updates->requiresMandatoryUpdate()) << "the update is still prepared";
    EXPECT_EQ(actions().find("betaEnrollment"), std::string::npos);

    information({{CloudConfigurationManager::kRequiredSoftwareUpdateKey,
                  requiredUpdate(Value::dictionary({{"Token", "beta-token-secret-7"}}))}});
    manager->zeltEnrollmentCompleted();
    // Beta enrollment ends on its own time, so its log line is awaited before the action file is
    // read.
    ASSERT_TRUE(eventually([&] { return logged("Enrolled in beta program with error: "); }));
    EXPECT_NE(actions().find("\"betaEnrollment\""), std::string::npos);
    // The action records only that a token was given. The token's text must be found neither there
    // nor in a log line.
    EXPECT_NE(actions().find("\"tokenGiven\":true"), std::string::npos);
    EXPECT_EQ(actions().find("beta-token-secret-7"), std::string::npos);
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("beta-token-secret-7"), std::string::npos) << line;
}

TEST_F(CloudConfigurationCompletionTest, ADueDeferredUpdateIsAcceptedAndNoUsersAreMade) {
    // The update server's answer makes a deferred update due, while the setup information names no
    // required update. The manager then accepts the default one and, as with a required update,
    // makes no users.
    script(Value::dictionary({{"UpdateFromFactoryRequired", true}}));
    information({{"Users", users()}});
    manager->zeltEnrollmentCompleted();
    EXPECT_TRUE(manager->mdmDeclinedToOverrideUpdate());
    EXPECT_TRUE(log.contains("CloudConfigurationManager: Proceeding with default deferred software update"));
    EXPECT_FALSE(neighbours.systemAdministration->calls.contains("createVornelUsersWithInfo 1"));
}

TEST_F(CloudConfigurationCompletionTest, ManagementUsersGoToTheDaemonWithTheirPasswordsAsSecrets) {
    struct Case {
        const char* name;
        // The first two are the fake daemon's reply; `skipAccount` is what management asks for in
        // the setup information.
        bool created, administrator, skipAccount;
        bool adminRecorded;
        const char* shouldCreate;  // what the account manager is told, or "" for nothing
    };
    // YES needs both an administrator made by the daemon and management skipping the account. Row
    // two lacks the skip and row three lacks the administrator, so both give NO. When the daemon
    // fails, the account manager is told nothing, although the skip is set.
    const Case cases[] = {
        // "setShouldCreateUser YES" settles the account: the account panes no longer run.
        {"an administrator, setup makes no account", true, true, true, true, "setShouldCreateUser YES"},
        {"an administrator, setup still makes one", true, true, false, true, "setShouldCreateUser NO"},
        {"no administrator", true, false, true, false, "setShouldCreateUser NO"},
        {"the daemon fails", false, false, true, false, ""},
    };
    for (const Case& c : cases) {
        neighbours.systemAdministration->vornelUsersCreated = c.created;
        neighbours.systemAdministration->vornelAdministratorCreated = c.administrator;
        // The fake is shared by all rows; without this a call recorded for an earlier row could
        // satisfy a later one.
        neighbours.localAccounts->calls.clear();
        // The record of a created administrator lives in the manager, so each row starts with a
        // new one. It is not made through the factories and has to be given the state object by
        // hand.
        manager = std::make_shared<CloudConfigurationManager>(client);
        manager->setSetupStateManager(state.get());
        information({{"Users", users()}, {"SkipPrimarySetupAccountCreation", c.skipAccount}});
        manager->zeltEnrollmentCompleted();
        EXPECT_TRUE(neighbours.systemAdministration->calls.contains("createVornelUsersWithInfo 1")) << c.name;
        EXPECT_EQ(manager->vornelAdminAccountCreated(), c.adminRecorded) << c.name;
        if (*c.shouldCreate) {
            EXPECT_TRUE(neighbours.localAccounts->calls.contains(c.shouldCreate)) << c.name;
        } else {
            EXPECT_TRUE(log.contains("CloudConfigurationManager: Error: error creating users from Vornel data")) << c.name;
        }
    }
    const auto sent = neighbours.systemAdministration->lastVornelUsers();
    ASSERT_EQ(sent.size(), 1u);
    // The password can be read only through secret(); the plain lookup under the same key must
    // find nothing.
    EXPECT_FALSE(sent.front().value("kPassword")) << "never a plain value";
    ASSERT_TRUE(sent.front().secret("kPassword"));
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("admin-pass-99"), std::string::npos) << line;
}

TEST_F(CloudConfigurationCompletionTest, ADaemonThatNeverAnswersEndsAtItsBound) {
    neighbours.systemAdministration->holdVornelUsers = true;
    information({{"Users", users()}});
    // The call blocks until the daemon answers or the bound is reached, so it runs on another
    // thread and leaves this one free to move the clock.
    auto done = std::async(std::launch::async, [this] { manager->zeltEnrollmentCompleted(); });
    // The clock may move only once the request has reached the daemon; time passed earlier might
    // not count towards the bound.
    ASSERT_TRUE(neighbours.systemAdministration->waitForCall("createVornelUsersWithInfo 1"));
    // The bound is 120 seconds of manual time. At 119 the call must still be waiting; the next
    // second ends it. The 50ms and 10s waits are real time, for the other thread to react.
    clock->advance(2min - 1s);
    EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout);
    clock->advance(1s);
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(log.contains("CloudConfigurationManager: Error: error creating users from Vornel data"));
    EXPECT_FALSE(manager->vornelAdminAccountCreated());
    // A missing answer is treated like a failure: the account manager is not told even NO.
    EXPECT_FALSE(neighbours.localAccounts->calls.contains("setShouldCreateUser NO"));
}

TEST_F(CloudConfigurationCompletionTest, TheStateObjectHandsItselfOverAndAHandMadeAccountIsAlwaysFinished) {
    // This line comes from the fixture's constructor: building the state object already handed it
    // to the manager.
    EXPECT_TRUE(log.contains("CloudConfigurationManager: setup state manager set"));
    std::promise<bool> replied;
    manager->finishCloudConfigurationForUserWithUUID("5A1C0E5E-0000-4000-8000-000000000001",
                                                     [&replied](std::optional<platform::Error> error) {
                                                         replied.set_value(!error.has_value());
                                                     });
    auto answer = replied.get_future();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    // Read only after the reply has come, so the client's record must have been made before it.
    EXPECT_EQ(client->recordedManualAccounts(), std::vector<std::string>{"5A1C0E5E-0000-4000-8000-000000000001"})
        << "the enrollment client is told before the reply";
}

}  // namespace
}  // namespace update_test
