// What the stand-in daemon does for the migration pane: the migration
// application's credentials taken from their root-only file once (unlinked,
// kept in memory, handed to setup only), the seed-programme requests
// recorded, and the diagnostics capture written in sections whose progress
// can be polled.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/MarkerFiles.h"
#include "platform/services/sysadmin/MigrationCredentialsFile.h"
#include "platform/services/sysadmin/TracepackCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using namespace std::chrono_literals;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;
using platform::services::sysadmin::MigrationCredentialsFile;
using platform::services::sysadmin::TracepackCapture;

namespace {

// The absolute path as the daemon's own code names it. Tests place it below a temporary root, so
// each one works on its own copy.
constexpr const char* kCredentials = "/var/lib/arvenel/services/migration-credentials.plist";
// A text unlikely to occur by chance, so that finding it in a log line, a file or the daemon's
// output can only mean the password itself got there.
constexpr const char* kPassword = "shiftwell-admin-7731";
// The user to call the daemon as when the caller must not be root. It is used only when the test
// runs as root, because only then can a child process take another uid.
constexpr uid_t kNobody = 65534;

// The password is a parameter so that a test can put a value of another type under its key. The
// entry under "Unexpected" is there to show that keys the reader does not know are dropped.
Value credentialsFile(Value password = Value(kPassword)) {
    return Value::dictionary({{MigrationCredentialsFile::kUIDKey, 501},
                              {MigrationCredentialsFile::kPasswordKey, std::move(password)},
                              {MigrationCredentialsFile::kStartingPaneKey, "MigrationToAnotherKivo"},
                              {"Unexpected", "dropped"}});
}

// The mode is set by chmod after the write, so the process's umask has no say in it. The function
// returns void because ASSERT_EQ needs that; a failure here ends this helper and is recorded, but
// does not by itself end the calling test.
void writeCredentials(const testing_support::TempRoot& root, const Value& contents, mode_t mode = 0600) {
    auto path = root.write(kCredentials, plist::serialize(contents));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Every file under the root that holds `text`.
std::vector<std::string> filesHolding(const testing_support::TempRoot& root, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
        // Directories, sockets and pipes are passed over: they hold no contents to search, and
        // opening a pipe could block.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        if (contents.str().find(text) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

TEST(MigrationCredentialsFileTest, TheFileIsTakenOnceWhenOnlyItsOwnerMayWriteIt) {
    // Taken and stays are separate because they are not opposites: a file that holds no
    // credentials is neither handed over nor left in place, while a refused one is left untouched.
    // A null logged text means that the case expects no particular message.
    struct Case {
        const char* name;
        std::function<void(const testing_support::TempRoot&)> prepare;
        bool taken;
        bool stays;
        const char* logged;
    };
    const std::vector<Case> cases{
        {"root-only", [](const auto& root) { writeCredentials(root, credentialsFile()); }, true, false,
         "Took the migration application's credentials"},
        {"readable by others", [](const auto& root) { writeCredentials(root, credentialsFile(), 0644); }, true, false,
         "Took the migration application's credentials"},
        {"writable by others", [](const auto& root) { writeCredentials(root, credentialsFile(), 0666); }, false, true,
         "Refusing the migration credentials' file: writable by group or others"},
        {"a link",
         [](const auto& root) {
             // The target has the right contents and mode 0600, so the link itself is the one
             // thing left to refuse.
             auto target = root.write("/var/tmp/elsewhere.plist", plist::serialize(credentialsFile()));
             EXPECT_EQ(::chmod(target.c_str(), 0600), 0);
             std::filesystem::create_symlink(target, root / kCredentials);
         },
         false, true, "Refusing the migration credentials' file: a symbolic link"},
        {"not a property list", [](const auto& root) { writeCredentials(root, Value("x")); }, false, false,
         "The migration credentials' file holds no credentials"},
        {"missing", [](const auto&) {}, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        // The directory is made for every case, since create_symlink makes no parent directories
        // and the missing case writes nothing at all.
        std::filesystem::create_directories(root / "/var/lib/arvenel/services");
        c.prepare(root);
        // The log capture must stand before the take, or the messages checked below would already
        // have gone by.
        log::Capture capture;
        auto credentials = MigrationCredentialsFile::take(log::Logger("test", "credentials"));
        EXPECT_EQ(credentials.has_value(), c.taken);
        // symlink_status looks at the link and does not follow it, so in the link case this tells
        // whether the link is still there, whatever became of its target.
        EXPECT_EQ(std::filesystem::symlink_status(root / kCredentials).type() != std::filesystem::file_type::not_found,
                  c.stays);
        if (c.logged) {
            EXPECT_TRUE(capture.contains(c.logged));
        }
        // This holds for the refused cases too: no message may carry the password, whether or not
        // the file was accepted.
        for (const std::string& text : capture.texts()) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
        if (!credentials) continue;
        EXPECT_EQ(*credentials->value(MigrationCredentialsFile::kUIDKey), Value(501));
        EXPECT_EQ(*credentials->value(MigrationCredentialsFile::kStartingPaneKey), Value("MigrationToAnotherKivo"));
        // The password is reached through secret(), apart from the plain values read through
        // value(). The pointer is asserted first because the next line dereferences it.
        ASSERT_NE(credentials->secret(MigrationCredentialsFile::kPasswordKey), nullptr);
        EXPECT_EQ(credentials->secret(MigrationCredentialsFile::kPasswordKey)->reveal(), kPassword);
        EXPECT_EQ(credentials->value("Unexpected"), nullptr);
        // Taken once: a second start finds nothing.
        EXPECT_FALSE(MigrationCredentialsFile::take(log::Logger("test", "credentials")));
    }
}

TEST(MigrationCredentialsFileTest, APasswordThatIsNoTextNeverBecomesAValue) {
    testing_support::TempRoot root;
    // Three raw bytes stand in the password's place; the other entries are as usual.
    writeCredentials(root, credentialsFile(Value(Data{1, 2, 3})));
    auto credentials = MigrationCredentialsFile::take(log::Logger("test", "credentials"));
    ASSERT_TRUE(credentials);
    // The entry must vanish from both sides. Turning up among the plain values would be the worse
    // outcome, because a plain value has none of the separate handling of a secret. The rest of
    // the file is still accepted, as the uid below shows.
    EXPECT_EQ(credentials->value(MigrationCredentialsFile::kPasswordKey), nullptr);
    EXPECT_EQ(credentials->secret(MigrationCredentialsFile::kPasswordKey), nullptr);
    EXPECT_EQ(*credentials->value(MigrationCredentialsFile::kUIDKey), Value(501));
}

// The pane asks for the accent colour, then the resume record; the daemon
// serves the two at once on its queue, and the record carries the colour
// whichever is written first.
TEST(ResumeRecordTest, TheAccentColourAskedAtTheSameTimeIsInTheRecord) {
    testing_support::TempRoot root;
    services::sysadmin::SysadminState state;
    services::sysadmin::MarkerFiles markers(state);
    // Each round uses its own colour, so a colour left from the round before is noticed: round 5
    // must read 5, not 4. Forty rounds give the two threads many chances to interleave in either
    // order.
    for (std::int64_t color = 0; color < 40; ++color) {
        // Without this removal the record of the previous round could satisfy the checks below.
        ASSERT_TRUE(markers.remove(services::sysadmin::MarkerFiles::kResume));
        std::thread colour([&] { EXPECT_TRUE(markers.setAccentColor(color)); });
        std::thread record([&] { EXPECT_TRUE(markers.setResume("SystemUpdated", "Arvenel", 2)); });
        // Both threads hold references to this round's variables, so they must be joined before
        // the round ends, and before the record is read.
        colour.join();
        record.join();
        auto resume = markers.resume();
        ASSERT_TRUE(resume);
        EXPECT_EQ(resume->accentColor, color);
        EXPECT_EQ(resume->reason, "SystemUpdated");
    }
}

// The capture under the manual clock: a section every step, the progress of
// each, one capture at a time.
class TracepackCaptureTest : public ::testing::Test {
protected:
    // The manual clock is a member, so it exists by the time this body runs. The destructor takes
    // it out again before the members are destroyed, and later tests do not run on it.
    TracepackCaptureTest() { Clock::install(clock); }
    ~TracepackCaptureTest() override { Clock::install(nullptr); }

    struct Outcome {
        // Counted rather than flagged, so that a completion called twice fails a test just as one
        // that is not called.
        int calls = 0;
        std::optional<std::string> path;
        std::optional<Error> error;
    };
    // The completion keeps a reference, so the Outcome has to outlive the capture it is given to.
    TracepackCapture::Completion recordInto(Outcome& outcome) {
        return [&outcome](std::optional<std::string> path, std::optional<Error> error) {
            ++outcome.calls;
            outcome.path = std::move(path);
            outcome.error = std::move(error);
        };
    }

    // Declared first and so destroyed last: the temporary root is there for as long as the capture
    // is.
    testing_support::TempRoot root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The capture works on the main queue, so it advances when a test runs the main run loop.
    TracepackCapture capture{DispatchQueue::main()};
};

TEST_F(TracepackCaptureTest, ACaptureIsWrittenInSectionsWhoseProgressIsPolled) {
    EXPECT_FALSE(capture.progressPercent()) << "no capture runs";
    Outcome outcome;
    capture.capture("Target", recordInto(outcome));
    // The first poll comes before the run loop has run, and gives 0.
    std::vector<std::optional<double>> polled{capture.progressPercent()};
    // The loop stops one step short of the end. With four steps the polls after the first give 25,
    // 50 and 75; 100 is not seen, because the last step ends the capture and the progress becomes
    // empty.
    for (int step = 1; step < TracepackCapture::kSteps; ++step) {
        RunLoop::main().runFor(TracepackCapture::kStepInterval);
        polled.push_back(capture.progressPercent());
    }
    EXPECT_EQ(polled, (std::vector<std::optional<double>>{0.0, 25.0, 50.0, 75.0}));
    EXPECT_EQ(outcome.calls, 0);

    RunLoop::main().runFor(TracepackCapture::kStepInterval);
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.path);
    EXPECT_FALSE(outcome.error);
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // name is left open.
    EXPECT_EQ(outcome.path->rfind("/var/log/arvenel/tracepacks/Tracepack-Target-", 0), 0u) << *outcome.path;
    EXPECT_FALSE(capture.progressPercent()) << "the capture is over";
    struct stat info {};
    ASSERT_EQ(::stat((root / *outcome.path).c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(root.read(*outcome.path), "Tracepack of the migration's Target side\nsystem state: captured\n"
                                        "migration state: captured\nsetup log: captured\nsummary: captured\n");

    // Another capture may follow.
    Outcome second;
    capture.capture("Source", recordInto(second));
    // All the steps are run in one go here, where the first capture was stepped one interval at a
    // time.
    RunLoop::main().runFor(TracepackCapture::kStepInterval * TracepackCapture::kSteps);
    ASSERT_EQ(second.calls, 1);
    ASSERT_TRUE(second.path);
    EXPECT_NE(*second.path, *outcome.path);
}

TEST_F(TracepackCaptureTest, AnUnknownSideOrASecondCaptureIsRefusedAtOnce) {
    struct Case {
        const char* side;
        bool whileOneRuns;
        std::int64_t code;
    };
    // The side must match exactly: another case, a path in front of the name or an empty text is
    // refused. The last case names a valid side, so only the capture already running can be the
    // reason.
    for (const Case& c : {Case{"source", false, TracepackCapture::InvalidSide},
                          Case{"../Target", false, TracepackCapture::InvalidSide},
                          Case{"", false, TracepackCapture::InvalidSide},
                          Case{"Source", true, TracepackCapture::Busy}}) {
        SCOPED_TRACE(c.side);
        Outcome running;
        if (c.whileOneRuns) capture.capture("Target", recordInto(running));
        Outcome refused;
        capture.capture(c.side, recordInto(refused));
        // The run loop has not run since the call, so a count of one shows that a refusal is
        // delivered before capture() returns.
        ASSERT_EQ(refused.calls, 1);
        EXPECT_FALSE(refused.path);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->domain, "corvane.hxsystemadministration");
        EXPECT_EQ(refused.error->code, c.code);
        // The capture that runs is not disturbed.
        RunLoop::main().runFor(TracepackCapture::kStepInterval * TracepackCapture::kSteps);
        // Running the full time lets the first capture finish while its Outcome is still in scope,
        // and leaves the capture idle for the next case.
        EXPECT_EQ(running.calls, c.whileOneRuns ? 1 : 0);
        EXPECT_EQ(running.path.has_value(), c.whileOneRuns);
    }
    EXPECT_FALSE(std::filesystem::exists(root / "/var/log/arvenel/tracepacks/Tracepack-source"));
}

// The daemon as a process on a private bus, started on a machine whose
// migration application left its credentials.
class SysadminMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        // The credentials must be in place before the daemon starts, since it takes them at start
        // and not when asked.
        writeCredentials(root, credentialsFile());
        startDaemon();
        connection.resume();
    }
    void startDaemon() {
        daemon = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.path().string()}, {}, std::nullopt,
            true});
        // Calls are made only after the daemon has announced itself. On a timeout its output so
        // far becomes the failure message.
        ASSERT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
    }
    std::variant<Arguments, Error> call(const std::string& member, Arguments arguments,
                                        std::vector<WireType> replyTypes, std::vector<std::string> secretKeys = {}) {
        // The starting value tells a call where neither handler ran from one that was answered or
        // failed. The handlers may refer to this local because the send is synchronous.
        std::variant<Arguments, Error> outcome = Error("no reply", 0);
        connection.sendSynchronously(
            Call{member, std::move(arguments), std::move(replyTypes), kDefaultCallTimeout, std::move(secretKeys)},
            [&](Arguments reply) { outcome = std::move(reply); }, [&](const Error& error) { outcome = error; });
        return outcome;
    }
    std::optional<SecretDictionary> credentials() {
        auto outcome = call("getSWAdminCredentials_", {}, {WireType::SecretDictionary},
                            {MigrationCredentialsFile::kPasswordKey});
        auto* reply = std::get_if<Arguments>(&outcome);
        // An error becomes no value, which differs from an empty dictionary: that is a proper
        // answer from a daemon without credentials.
        if (!reply) return std::nullopt;
        return std::get<SecretDictionary>(reply->at(0));
    }
    std::vector<nlohmann::json> actions() {
        std::vector<nlohmann::json> lines;
        // The log does not exist until something is recorded, so a missing file counts as no
        // actions.
        if (!root.exists("/var/log/arvenel/actions.jsonl")) return lines;
        std::istringstream text(root.read("/var/log/arvenel/actions.jsonl"));
        // One JSON object stands on each line. A line that does not parse throws, which fails the
        // test.
        for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    // A separate process is needed because the bus knows a caller by the process's own uid, and
    // the test's connection has the test's. The arguments begin with the member's name, followed
    // by whatever it takes.
    std::pair<int, std::string> busctlAs(std::optional<uid_t> uid, std::vector<std::string> arguments) {
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address(), "call", "corvane.hxsystemadministration",
                                         "/corvane/hxsystemadministration", "corvane.HXSAProtocol"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProcess::run({argv, {}, uid, true}, std::chrono::seconds(20));
    }

    // The order matters at the end: members are destroyed in reverse, so the connection goes
    // first, then the daemon, then the bus it is on, and last the files it works with.
    testing_support::TempRoot root;
    PrivateBus bus;
    std::unique_ptr<ChildProcess> daemon;
    ServiceConnection connection{{"corvane.hxsystemadministration", "/corvane/hxsystemadministration",
                                  "corvane.HXSAProtocol", "", 0}};
};

TEST_F(SysadminMigrationTest, TheCredentialsLeaveTheirFileAtStartAndGoToSetupOnly) {
    EXPECT_FALSE(root.exists(kCredentials)) << "unlinked as the daemon started";
    // Asked twice, because handing the credentials over must not use them up; the daemon answers
    // again from memory.
    for (int ask = 0; ask < 2; ++ask) {
        auto answer = credentials();
        ASSERT_TRUE(answer) << "asked as setup (root), every time";
        ASSERT_NE(answer->secret(MigrationCredentialsFile::kPasswordKey), nullptr);
        EXPECT_EQ(answer->secret(MigrationCredentialsFile::kPasswordKey)->reveal(), kPassword);
        EXPECT_EQ(*answer->value(MigrationCredentialsFile::kUIDKey), Value(501));
    }
    if (::getuid() == 0) {
        auto [status, output] = busctlAs(kNobody, {"getSWAdminCredentials_"});
        EXPECT_NE(status, 0) << "another user is refused";
        EXPECT_EQ(output.find(kPassword), std::string::npos);
    }
    // Recorded work goes on beside them, and the password is nowhere under the root or in the daemon's output.
    ASSERT_TRUE(std::holds_alternative<Arguments>(call("fixUpSeedingSettingsPostMigration_", {}, {WireType::Bool})));
    // This makes the search below mean something: the daemon has written a file that could have
    // held the password.
    EXPECT_FALSE(actions().empty());
    // Comparing with an empty list, rather than testing for emptiness, prints the paths of the
    // offending files on failure.
    EXPECT_EQ(filesHolding(root, kPassword), std::vector<std::string>{});
    EXPECT_EQ(daemon->output().find(kPassword), std::string::npos);
}

TEST_F(SysadminMigrationTest, ADaemonStartedAgainHasNoCredentials) {
    // The old process is let go before the new one is made. The assignment in startDaemon alone
    // would construct the second daemon while the first was still held.
    daemon.reset();
    startDaemon();
    auto answer = credentials();
    ASSERT_TRUE(answer);
    // The file was unlinked at the first start and the memory went with that process, so the
    // answer is a dictionary with nothing on either side, not an error.
    EXPECT_TRUE(answer->values().empty() && answer->secrets().empty());
}

TEST_F(SysadminMigrationTest, SeedProgrammeRequestsAreRecordedNeverMade) {
    struct Case {
        const char* name;
        std::string member;
        Arguments arguments;
        bool answer;
        // Empty when the request must leave no line in the log.
        std::optional<nlohmann::json> recorded;
    };
    const std::vector<Case> cases{
        {"enrolment", "enrollInBetaProgram_withCompletionBlock_", {Value(3)}, true,
         nlohmann::json{{"action", "betaEnrollment"}, {"program", "3"}}},
        {"enrolment in no programme", "enrollInBetaProgram_withCompletionBlock_", {Value("three")}, false,
         std::nullopt},
        {"enrolment in a negative one", "enrollInBetaProgram_withCompletionBlock_", {Value(-1)}, false, std::nullopt},
        {"seed fix-up", "fixUpSeedingSettingsPostMigration_", {}, true, nlohmann::json{{"action", "seedingFixUp"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One daemon serves all the cases and its log keeps growing, so each case compares with
        // the count just before it: enrolment takes it from 0 to 1, the two refused ones leave it
        // at 1, and the fix-up makes it 2.
        const std::size_t before = actions().size();
        auto outcome = call(c.member, c.arguments, {WireType::Bool});
        auto* reply = std::get_if<Arguments>(&outcome);
        // A refused programme is still a reply, carrying false; an error would fail here.
        ASSERT_TRUE(reply);
        EXPECT_EQ(std::get<bool>(reply->at(0)), c.answer);
        auto lines = actions();
        ASSERT_EQ(lines.size(), before + (c.recorded ? 1 : 0));
        if (!c.recorded) continue;
        // Only the expected keys are compared, so an entry may carry more. The programme goes in
        // as the number 3 and is recorded as the text "3".
        for (auto entry = c.recorded->begin(); entry != c.recorded->end(); ++entry)
            EXPECT_EQ(lines.back()[entry.key()], entry.value()) << entry.key();
    }
    // The beta programme service's own failure is the daemon's answer.
    root.write("/var/lib/arvenel/services/beta.plist", plist::serialize(Value::dictionary({{"EnrollmentError", 7}})));
    // The same request succeeded above. The daemon has not been restarted, so the failure written
    // a moment ago is picked up while it runs.
    auto outcome = call("enrollInBetaProgram_withCompletionBlock_", {Value(3)}, {WireType::Bool});
    ASSERT_TRUE(std::holds_alternative<Arguments>(outcome));
    EXPECT_FALSE(std::get<bool>(std::get<Arguments>(outcome).at(0)));
}

TEST_F(SysadminMigrationTest, ACaptureIsPolledWhileItRunsAndLeavesItsFile) {
    // The capture is sent without waiting, so the test can poll while it runs; the future hands
    // the later reply back to this thread.
    std::promise<Arguments> captured;
    auto reply = captured.get_future();
    connection.send(Call{"captureTracepackOnSide_withCompletionBlock_", {Value("Target")},
                         {WireType::Object, WireType::Error}, kDefaultCallTimeout},
                    [&](Arguments arguments) { captured.set_value(std::move(arguments)); },
                    [&](const Error& error) { ADD_FAILURE() << error.domain; });
    // The capture takes several steps: polls while it runs answer a percentage.
    auto poll = [&] {
        auto outcome = call("getProgressPercentForInProgressTracepackCapture_", {}, {WireType::Object});
        // A null value means that no capture runs. If the call itself failed, std::get throws and
        // the test fails.
        return std::get<Value>(std::get<Arguments>(outcome).at(0));
    };
    // The daemon answers calls concurrently: a poll may be handled before the
    // capture it follows has begun. Polls end once one answers (a bounded
    // wait for the real process).
    Value during = poll();
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         during.isNull() && std::chrono::steady_clock::now() < until;)
        during = poll();
    ASSERT_TRUE(during.isNumber()) << during.description();
    // Strictly below 100, since a finished capture answers null and not a full percentage.
    EXPECT_LT(*during.realValue(), 100.0);
    // A bounded wait for the real process's reply.
    ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
    Arguments arguments = reply.get();
    const Value path = std::get<Value>(arguments.at(0));
    ASSERT_TRUE(path.stringValue());
    EXPECT_FALSE(std::get<std::optional<Error>>(arguments.at(1)));
    // The path in the reply is given as the daemon sees it, so it is read through the temporary
    // root. The summary is the last section, and finding it shows that the file was written to its
    // end.
    EXPECT_NE(root.read(*path.stringValue()).find("summary: captured"), std::string::npos);
    EXPECT_TRUE(poll().isNull()) << "no capture runs any more";
}

}  // namespace
