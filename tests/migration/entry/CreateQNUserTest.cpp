// The installer's administrator account taken over for a migration: each
// failing step with the migration code and text it ends in (the daemon
// unreachable included), the success with the dictionary the daemon gets,
// when the account is asked for at all, the migration's credentials handed
// to the host, and the one answer a caller gets also when the maker is gone.

#include "migration/entry/CreateQNUser.h"
#include "migration/entry/QNUserUtilities.h"

#include "flow/neighbours/MigrationCredentials.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeDirectoryNode.h"
#include "support/fakes/FakeSystemAdministration.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace std::chrono_literals;
using platform::Error;
using platform::Secret;
using platform::Value;
using testing_support::logged;

// Whether a log line contains `text`.
bool loggedPart(const platform::log::Capture& log, const std::string& text) {
    // The match stays within one captured text, so a phrase spread over two log entries is not
    // found. An empty phrase matches as soon as the log has a line.
    for (const auto& line : log.texts())
        if (line.find(text) != std::string::npos) return true;
    return false;
}
using Answer = QNUserUtilities::PromptAnswer;
using Outcome = Answer::Outcome;

// Used both for the verifier stored in the directory and for the scripted prompt answer, so that
// the two agree unless a test enters something else.
constexpr const char* kInstallerPassword = "installer pass";

// Keeps the credentials the host is handed. The optional stays empty until the call comes, which
// lets a test tell "not called" from "called".
class Holder : public MigrationCredentialsHolder {
public:
    void setSwCredentials(platform::ipc::SecretDictionary credentials) override { this->credentials = credentials; }
    std::optional<platform::ipc::SecretDictionary> credentials;
};

// Prepares a machine on which the creation succeeds: a directory account, a matching setup record
// and a daemon that answers with UID 501. Tests then break one part at a time. The members are
// public because the case lambdas reach them through a CreateQNUserTest reference, which protected
// access from a derived test class would not allow.
class CreateQNUserTest : public ::testing::Test {
public:
    void SetUp() override {
        auto transaction = platform::directory::UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        platform::directory::UserRecord record;
        record.shortName = "installer";
        record.fullName = "Installer Admin";
        record.uid = 501;
        record.gid = 20;
        record.uuid = "11111111-2222-4333-8444-555555555555";
        record.home = "/home/installer";
        // The account holds a verifier made from the password, so the creator has to check what
        // was entered against it.
        record.passwordVerifier = *platform::directory::PasswordVerifier::make(Secret(kInstallerPassword));
        transaction->records().push_back(record);
        ASSERT_TRUE(transaction->commit());
        writeRecord(fullRecord());
        // The UID the fake daemon gives back for a creation. It equals the account's own UID
        // above, and a test sets it to 0 to make the creation fail.
        daemon->createdUID = 501;
    }

    // The full set of entries. The picture and the hint may be missing at the cost of a warning,
    // while a missing full name ends the creation.
    static platform::Dictionary fullRecord() {
        return {{"ShortName", Value("installer")},
                {"FullName", Value("Installer Admin")},
                {"PasswordHint", Value("the usual")},
                {"PictureData", Value(platform::Data{1, 2, 3})}};
    }
    void writeRecord(platform::Dictionary record) {
        root.write(kHXSetupAdminPlistPath, platform::plist::serialize(Value(std::move(record))));
    }

    std::shared_ptr<CreateQNUser> make(Answer answer) {
        // The callback takes its own reference to the string instead of the fixture pointer, so
        // the text it writes to lives as long as the callback does.
        auto prompted = prompted_;
        // The two null entries at the end stand for the questions whether the account and its
        // record exist. Left null, the creator finds the answers itself from the directory and the
        // record on disk.
        return std::make_shared<CreateQNUser>(CreateQNUser::Dependencies{
            daemon,
            [answer, prompted](const std::string& message, std::function<void(Answer)> reply) {
                *prompted = message;
                // The reply comes from inside the prompt call, before the prompt returns. The last
                // test of this fixture covers an answer that comes later.
                reply(answer);
            },
            nullptr, nullptr});
    }
    static Answer entered(std::string_view password) { return Answer{Outcome::Entered, 0, Secret(password)}; }

    // Runs the creation; the completion's error (a bounded wait: the steps run on a worker).
    std::optional<Error> run(const std::shared_ptr<CreateQNUser>& creator) {
        // The promise and the counter are shared with the completion, so a second call from the
        // worker after this function has returned still finds them alive.
        auto promise = std::make_shared<std::promise<std::optional<Error>>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        creator->createQNUserWithCompletionBlock([promise, calls](std::optional<Error> error) {
            // Setting a promise twice throws, so just the first call delivers the error. Further
            // calls are counted, and the check below on a count of 1 reports them.
            if (calls->fetch_add(1) == 0) promise->set_value(std::move(error));
        });
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
        auto error = future.get();
        EXPECT_EQ(calls->load(), 1);
        return error;
    }

    testing_support::TempRoot root;
    fakes::InProcessPrivilegedChecks checks;
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
    std::shared_ptr<std::string> prompted_ = std::make_shared<std::string>();
    platform::log::Capture log;
};

TEST_F(CreateQNUserTest, EachFailingStepEndsInItsMigrationCodeAndNothingStays) {
    struct Case {
        const char* what;
        Answer answer;
        // Empty where the prompt's answer alone causes the failure; otherwise it breaks one part
        // of the working setup.
        std::function<void(CreateQNUserTest&)> arrange;
        std::int64_t code;
        std::string text;
        bool reachesDaemon;
    };
    // The rows go from the prompt through the password check and the account's data to the daemon.
    // A cancelled prompt gives 9, an answer that yields no verified password gives 7, and the
    // remaining failures give 8. The last row alone gets as far as the daemon.
    const Case cases[] = {
        {"no window", Answer{Outcome::Unavailable, 0, std::nullopt}, nullptr, 8, "Could not prompt for password", false},
        {"cancelled", Answer{Outcome::Cancelled, 0, std::nullopt}, nullptr, 9,
         "Password extraction status: Failure [User canceled]", false},
        {"prompt failed", Answer{Outcome::Failed, -25293, std::nullopt}, nullptr, 7,
         "Password extraction status: Failure [-25293]", false},
        {"not text", entered("\xff\xfe"), nullptr, 7, "Password extraction status: Failure [pwd: nil]", false},
        {"wrong password", entered("not it"), nullptr, 7, "Failed to verify the user's password", false},
        {"no directory", entered(kInstallerPassword),
         [](CreateQNUserTest&) { platform::directory::DirectoryNode::setOpener([](const std::string&) { return nullptr; }); },
         8, "Failed to obtain DW node.", false},
        {"no full name", entered(kInstallerPassword),
         [](CreateQNUserTest& t) {
             // The directory account still has its full name here, so the expected failure shows
             // that the name is taken from the setup record.
             auto record = fullRecord();
             record.erase("FullName");
             t.writeRecord(record);
         },
         8, "No Full Name ", false},
        {"daemon silent or refusing", entered(kInstallerPassword), [](CreateQNUserTest& t) { t.daemon->createdUID = 0; },
         8, "User creation failed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::InProcessPrivilegedChecks directory;  // each case its own node
        // The record, the daemon's UID and the call list are put back before the case arranges its
        // own failure, so an earlier row cannot decide a later one.
        writeRecord(fullRecord());
        daemon->createdUID = 501;
        daemon->calls.clear();
        if (c.arrange) c.arrange(*this);
        auto creator = make(c.answer);
        auto error = run(creator);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "CannotUseMachineToMigrateErrorDomain");
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->localizedDescription(), c.text);
        // A failure leaves no account, no UID and no password behind. That includes the last three
        // rows, where the right password had been entered.
        EXPECT_FALSE(creator->qnUserCreated());
        EXPECT_EQ(creator->uid(), 0u);
        EXPECT_FALSE(creator->holdsPassword());
        EXPECT_EQ((daemon->calls.countOperation("createQNUserWithInfo") > 0), c.reachesDaemon);
    }
    // The log is shared by the whole table, so these lines are looked for once, after the last
    // case.
    EXPECT_TRUE(loggedPart(log, "QN User: Prompting for password [Failure]"));
    EXPECT_TRUE(loggedPart(log, "QN User: Password verification [Failure]"));
    EXPECT_TRUE(loggedPart(log, "QN User: Creation [Failure]"));
    EXPECT_TRUE(logged(log, "QN User: Created with UID [0]"));
}

TEST_F(CreateQNUserTest, TheRightPasswordMakesTheInstallersAccountOnceAndNeverReachesTheLog) {
    auto creator = make(entered(kInstallerPassword));
    EXPECT_TRUE(creator->shouldRequestQNUserCredentials());
    // The result is the error, so an empty one means that the account was made.
    EXPECT_FALSE(run(creator));
    EXPECT_EQ(*prompted_, "To transfer information, enter the password of the administrator “Installer Admin”.");
    EXPECT_TRUE(creator->qnUserCreated());
    EXPECT_EQ(creator->uid(), 501u);
    EXPECT_FALSE(creator->shouldRequestQNUserCredentials()) << "made at most once";
    EXPECT_TRUE(logged(log, "QN User: 1 | Exists: 1 | Plist: 1"));
    EXPECT_TRUE(logged(log, "QN User: Completed creation with UID [501]"));

    // The recorded call holds the names of the entries without their values, so the values are
    // checked separately on the dictionary the daemon got.
    EXPECT_TRUE(daemon->calls.contains(
        "createQNUserWithInfo kAdministrator kHint kUserFullName kUserName kUserPictureData kClonedUserPassword"));
    const auto sent = daemon->lastCreationInfo();
    // The password must be found as a secret entry, unlike the administrator flag, which is read
    // as a plain value.
    ASSERT_TRUE(sent.secret("kClonedUserPassword"));
    EXPECT_EQ(sent.secret("kClonedUserPassword")->reveal(), kInstallerPassword);
    EXPECT_EQ(sent.value("kAdministrator")->truthValue(), true);

    // The creation's log line hides the password and the hint.
    EXPECT_TRUE(loggedPart(log, "kClonedUserPassword\t\t:\t****\n"));
    EXPECT_TRUE(loggedPart(log, "kHint\t\t:\t****\n"));
    EXPECT_TRUE(loggedPart(log, "kUserName\t:\tinstaller\n"));
    // Goes through every captured entry and not just the creation's line, since an earlier step
    // could have written the password or the hint too.
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.text.find(kInstallerPassword), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("the usual"), std::string::npos) << entry.text;
    }
}

TEST_F(CreateQNUserTest, ARecordWithoutPictureOrHintStillMakesTheAccountWithTwoWarnings) {
    auto record = fullRecord();
    record.erase("PictureData");
    record.erase("PasswordHint");
    writeRecord(record);
    // The temporary creator lives until this whole statement ends, so it is still there while run
    // waits for the worker.
    EXPECT_FALSE(run(make(entered(kInstallerPassword))));
    EXPECT_TRUE(logged(log, "QN User: Creation warning: No picture data"));
    EXPECT_TRUE(logged(log, "QN User: Creation warning: No hint"));
    // Every missing item is named.
    auto missing = QNUserUtilities::verifyUserCreationDictionary(platform::ipc::SecretDictionary());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->localizedDescription(), "No password  , No Full Name  , No Short Name");
}

TEST_F(CreateQNUserTest, NothingIsAskedWithoutTheInstallersAccountAndItsRecord) {
    // The three combinations in which the account, the record or both are missing. With both
    // present the question is answered with yes, as the other tests show.
    const std::pair<bool, bool> machines[] = {{true, false}, {false, true}, {false, false}};
    for (auto [account, record] : machines) {
        // No prompt is supplied, because deciding whether to ask does not itself ask.
        CreateQNUser creator(CreateQNUser::Dependencies{daemon, nullptr, [account] { return account; },
                                                        [record] { return record; }});
        EXPECT_FALSE(creator.shouldRequestQNUserCredentials()) << account << record;
    }
    // The real machine's answers: the account the record names, and the record.
    EXPECT_TRUE(make(entered(""))->shouldRequestQNUserCredentials());
    // The directory account stays, so the missing record alone turns the answer to no.
    std::filesystem::remove(root / kHXSetupAdminPlistPath);
    EXPECT_FALSE(make(entered(""))->shouldRequestQNUserCredentials());
}

TEST_F(CreateQNUserTest, TheHostGetsTheUIDAndThePasswordAsASecretOnlyAfterACreation) {
    Holder host;
    auto creator = make(entered(kInstallerPassword));
    // Called before a creation, this hands the host nothing and logs what is missing.
    creator->storeQNUserCredentialsToSwUserCredentialsInParentController(host);
    EXPECT_FALSE(host.credentials);
    EXPECT_TRUE(loggedPart(log, "No UID | No raw pw | No ext pw"));

    ASSERT_FALSE(run(creator));
    creator->storeQNUserCredentialsToSwUserCredentialsInParentController(host);
    ASSERT_TRUE(host.credentials);
    EXPECT_EQ(host.credentials->value(kSwAuthenticatedAdminUIDKey)->integerValue(), 501);
    ASSERT_TRUE(host.credentials->secret(kSwAuthenticatedAdminPasswordKey));
    EXPECT_EQ(host.credentials->secret(kSwAuthenticatedAdminPasswordKey)->reveal(), kInstallerPassword);
    EXPECT_FALSE(host.credentials->value(kSwAuthenticatedAdminPasswordKey)) << "never a plain value";
    EXPECT_TRUE(logged(log, "Retrieved Admin [501]'s credentials from QN user."));

    // Besides dropping the password, the reset takes back the "made at most once" answer, so the
    // credentials can be requested again.
    creator->reset();
    EXPECT_FALSE(creator->holdsPassword());
    EXPECT_TRUE(creator->shouldRequestQNUserCredentials());
}

TEST_F(CreateQNUserTest, ACallerHearsOnceEvenWhenTheMakerIsGoneBeforeTheCheck) {
    auto creator = make(entered(kInstallerPassword));
    std::weak_ptr<CreateQNUser> weak = creator;
    auto promise = std::make_shared<std::promise<std::optional<Error>>>();
    // The prompt's answer arrives after the migration let the maker go.
    auto answer = std::make_shared<std::promise<std::function<void(Answer)>>>();
    // This prompt just stores the reply function and returns, which lets the test choose when the
    // answer arrives.
    auto held = std::make_shared<CreateQNUser>(CreateQNUser::Dependencies{
        daemon, [answer](const std::string&, std::function<void(Answer)> reply) { answer->set_value(reply); }, nullptr,
        nullptr});
    held->createQNUserWithCompletionBlock([promise](std::optional<Error> error) { promise->set_value(error); });
    auto reply = answer->get_future();
    ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
    // Gives up the test's reference before the reply is called, so the answer comes in with no
    // owner left on this side.
    held.reset();
    reply.get()(entered(kInstallerPassword));
    auto done = promise->get_future();
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    auto error = done.get();
    ASSERT_TRUE(error);
    // The password was right, yet the caller gets 8, and the daemon is not asked because the maker
    // was gone before the check.
    EXPECT_EQ(error->code, 8);
    EXPECT_FALSE((daemon->calls.countOperation("createQNUserWithInfo") > 0));
}

TEST(QNUserErrorsTest, StepCodesBecomeMigrationCodesKeepingTheirText) {
    platform::log::Capture log;
    // Pairs of step code and migration code. Steps 0 and 3 both become 8, and 2 and 4 both become
    // 7. The values 5 and -1 lie outside the known steps and become 0 with a log line, but keep
    // their text.
    const std::pair<std::int64_t, std::int64_t> codes[] = {{0, 8}, {1, 9}, {2, 7}, {3, 8}, {4, 7}, {5, 0}, {-1, 0}};
    for (auto [step, migration] : codes) {
        auto converted = CreateQNUser::convertToMigrationError(QNUserUtilities::error(
            static_cast<QNUserUtilities::ErrorCode>(step), "step text"));
        EXPECT_EQ(converted.code, migration) << step;
        EXPECT_EQ(converted.localizedDescription(), "step text");
    }
    EXPECT_TRUE(loggedPart(log, "QN User: Unknown error code encountered"));
}

}  // namespace
