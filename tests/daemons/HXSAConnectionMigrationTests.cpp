// The migration pane's requests through the program's own client, against
// the stand-in daemon on a private bus: the migration application's
// credentials arrive with the password as a secret, and every request is
// answered once, recorded where the daemon records it.

#include "DaemonClientFixture.h"

#include "platform/foundation/PropertyList.h"

#include <future>
#include <sys/stat.h>

using namespace daemons_testing;
using platform::Value;
using platform::ipc::SecretDictionary;

namespace {

// Serves as both the password written into the credentials file and the text searched for in the
// answer's description, so the two checks can't drift apart.
constexpr const char* kPassword = "shiftwell-admin-7731";

class HXSAConnectionMigrationTest : public DaemonClientTest {
protected:
    void SetUp() override {
        DaemonClientTest::SetUp();
        // The file is complete and readable by its owner alone before startDaemon() runs, so the
        // daemon never meets a half-prepared one.
        auto file = root.write("/var/lib/arvenel/services/migration-credentials.plist",
                               platform::plist::serialize(Value::dictionary(
                                   {{"swAuthenticatedAdminUID", 501}, {"swAuthenticatedAdminPassword", kPassword}})));
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        startDaemon();
    }
};

TEST_F(HXSAConnectionMigrationTest, TheCredentialsArriveWithThePasswordAsASecret) {
    // A promise takes one value: a second answer would throw std::future_error inside the block
    // instead of passing unnoticed.
    std::promise<std::optional<SecretDictionary>> answered;
    auto future = answered.get_future();
    client->getSWAdminCredentials([&](std::optional<SecretDictionary> credentials) {
        answered.set_value(std::move(credentials));
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto credentials = future.get();
    ASSERT_TRUE(credentials);
    EXPECT_EQ(*credentials->value("swAuthenticatedAdminUID"), Value(501));
    // value() and secret() are separate lookups: the same key gives null from the first and an
    // entry from the second, while the UID above is an ordinary value.
    EXPECT_EQ(credentials->value("swAuthenticatedAdminPassword"), nullptr) << "never a plain value";
    ASSERT_NE(credentials->secret("swAuthenticatedAdminPassword"), nullptr);
    EXPECT_EQ(credentials->secret("swAuthenticatedAdminPassword")->reveal(), kPassword);
    // The description is what would end up in a log line, so the password must not appear in it
    // either.
    EXPECT_EQ(credentials->description().find(kPassword), std::string::npos);
}

TEST_F(HXSAConnectionMigrationTest, ThePanesRequestsAreAnsweredOnceEach) {
    struct Row {
        const char* name;
        std::function<void(ReplyRecorder&)> call;
        const char* reply;
        // Null skips the look at the log; it does not assert that nothing was recorded.
        const char* recorded;  // the action added to actions.jsonl, if any
    };
    const std::vector<Row> rows{
        {"accent colour", [&](ReplyRecorder& r) { client->setResumeDrummetAccentColor(3, r.block<bool>()); }, "YES",
         nullptr},
        {"beta enrolment", [&](ReplyRecorder& r) { client->enrollInBetaProgram(2, r.block<bool>()); }, "YES",
         "\"action\":\"betaEnrollment\""},
        {"seed fix-up", [&](ReplyRecorder& r) { client->fixUpSeedingSettingsPostMigration(r.block<bool>()); }, "YES",
         "\"action\":\"seedingFixUp\""},
        {"no capture to poll",
         [&](ReplyRecorder& r) {
             client->getProgressPercentForInProgressTracepackCapture(r.block<std::optional<double>>());
         },
         "nil", nullptr},
        {"capture of an unknown side",
         [&](ReplyRecorder& r) {
             client->captureTracepackOnSide("Sideways", r.block<std::optional<std::string>, std::optional<platform::Error>>());
         },
         "nil, error corvane.hxsystemadministration", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(askOnce(row.call), row.reply);
        if (row.recorded) {
            // The log is searched as raw text and is not emptied between rows, so a row proves
            // something only if its action name differs from those of earlier rows. The read comes
            // after askOnce() has returned the reply.
            EXPECT_NE(root.read("/var/log/arvenel/actions.jsonl").find(row.recorded), std::string::npos);
        }
    }
    // Fire and forget: the daemon still answers afterwards.
    client->removeInstallUserAndPlist();
    // The removal has no reply to wait for, so a later request that does have one shows that the
    // daemon survived it.
    EXPECT_EQ(askOnce([&](ReplyRecorder& r) { client->establishConnection(r.block<bool>()); }), "YES");
}

}  // namespace
