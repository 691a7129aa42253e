// The client against the stand-in daemon on a private bus: the wire contract
// of all 66 operations, a user created end to end, the kill and load tests.

#include "DaemonClientFixture.h"
#include "OperationTable.h"

#include "daemons/HXSAInterface.h"
#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace daemons_testing;
using platform::Secret;
using platform::Value;
using platform::ipc::SecretDictionary;
using platform::log::Capture;

namespace {

// The file is read in binary mode so that its bytes come through unchanged. A file that cannot be
// opened gives an empty string.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class HXSAConnectionDaemonTest : public DaemonClientTest {
protected:
    // The scripted answers and the locating file are put in place before the daemon starts, so its
    // first call already finds them.
    void SetUp() override {
        DaemonClientTest::SetUp();
        // These values come back in the getDrummetUser reply: PrimaryType 0, SecondaryType 2 and
        // TargetUID 501 make a text that begins "YES, 0, 2, " and ends ", 501".
        answer(Value::dictionary({
            {"DrummetUser", Value::dictionary({{"PrimaryType", 0},
                                               {"SecondaryType", 2},
                                               {"TargetUID", 501},
                                               {"AdditionalInfo", Value::dictionary({{"kFirstLoginContext",
                                                                                      Value::dictionary({{"UpgradeType", "Major"}})}})}})},
        }));
        // The device-locating service keeps its own state; the daemon reads it at every call.
        root.write("/var/lib/arvenel/services/device-locating.plist",
                   platform::plist::serialize(
                       Value::dictionary({{"Enabled", true}, {"AccountName", "ada@example.com"}})));
        startDaemon();
    }

    SecretDictionary userInfo(const std::string& shortName, const std::string& password) {
        SecretDictionary info(platform::Dictionary{{"kUserName", Value(shortName)},
                                                   {"kUserFullName", Value("Ada Lovelace")},
                                                   {"kHint", Value("engines")},
                                                   {"kAdministrator", Value(true)},
                                                   {"kDW", Value(false)}});
        // The password is added through setSecret, apart from the plain fields, so that it travels
        // as a Secret and not as an ordinary Value.
        info.setSecret("kPassword", Secret(password));
        return info;
    }
};

// An outside tool reads the interface as the daemon publishes it, and the result is compared with
// the client's own description. A type changed on one side alone shows up here, before a call
// fails on it.
TEST_F(HXSAConnectionDaemonTest, IntrospectionListsAll66OperationsWithTheClientsTypes) {
    auto [status, output] = ipc_testing::ChildProcess::run(
        {{"busctl", "--address=" + bus.address(), "introspect", kHXSAServiceName, kHXSAObjectPath, kHXSAInterfaceName},
         {},
         std::nullopt,
         true},
        std::chrono::seconds(20));
    ASSERT_EQ(status, 0);
    std::map<std::string, std::pair<std::string, std::string>> listed;
    std::istringstream lines(output);
    // Each line is split at white space into name, kind, argument signature and result signature.
    // Lines of another kind than method, such as the heading, are dropped.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, type, signature, result;
        fields >> name >> type >> signature >> result;
        if (type == "method")
            listed[name.substr(1)] = {signature, result};
    }
    // The size is checked first: the loop below would find every member the client knows but would
    // not notice an extra one on the daemon's side.
    ASSERT_EQ(listed.size(), 66u);
    const auto description = HXSAInterface();
    for (const auto& member : description.members()) {
        // busctl prints a dash for an empty signature, so an operation without arguments is
        // compared as "-" and not as an empty string.
        auto dash = [](std::string s) { return s.empty() ? std::string("-") : s; };
        auto it = listed.find(member.memberName());
        ASSERT_NE(it, listed.end()) << member.memberName();
        EXPECT_EQ(it->second.first, dash(platform::ipc::signatureOf(member.arguments))) << member.memberName();
        EXPECT_EQ(it->second.second, dash(platform::ipc::signatureOf(member.reply))) << member.memberName();
    }
}

// All operations share one recorder, so this test checks the number of replies and not which
// operation they belong to.
TEST_F(HXSAConnectionDaemonTest, EveryOperationIsDeliveredAndAnsweredOnce) {
    Capture capture;
    std::size_t expectedReplies = 0;
    ReplyRecorder recorder;
    // A row with an empty failureReply marks an operation that has no reply to wait for; it is
    // called but not counted.
    for (const OperationRow& row : operationRows()) {
        row.call(*client, recorder);
        if (!row.failureReply.empty())
            ++expectedReplies;
    }
    ASSERT_TRUE(recorder.waitFor(expectedReplies));
    // One more round trip, so that a second reply of any call would have shown.
    ReplyRecorder barrier;
    client->establishConnection(barrier.block<bool>());
    ASSERT_TRUE(barrier.waitFor(1));
    // waitFor returns as soon as enough replies are there, so the exact number is compared again
    // after the barrier to catch a surplus.
    EXPECT_EQ(recorder.replies().size(), expectedReplies);
    for (const std::string& text : capture.texts())
        EXPECT_EQ(text.find("Error launching"), std::string::npos) << text;
}

// The locating state belongs to the device-locating service: the daemon reads
// its file at every call, so a change shows at the next call.
TEST_F(HXSAConnectionDaemonTest, LocatingStateIsReadFromTheDeviceLocatingServiceAtEveryCall) {
    // The third state is a well-formed property list holding a string where a dictionary is
    // expected. It must read as disabled, and the fourth state shows that the daemon recovers from
    // it without a restart.
    const std::pair<Value, std::string> states[] = {
        {Value::dictionary({{"Enabled", true}, {"AccountName", "ada@example.com"}}), "YES, ada@example.com"},
        {Value::dictionary({{"Enabled", false}}), "NO, nil"},
        {Value("damaged"), "NO, nil"},
        {Value::dictionary({{"Enabled", true}, {"AccountName", "grace@example.com"}}), "YES, grace@example.com"},
    };
    for (const auto& [state, expected] : states) {
        root.write("/var/lib/arvenel/services/device-locating.plist", platform::plist::serialize(state));
        ReplyRecorder seekra;
        client->seekraIsEnabled(seekra.block<bool, std::optional<std::string>>());
        ASSERT_TRUE(seekra.waitFor(1));
        EXPECT_EQ(seekra.replies()[0], expected);
    }
}

TEST_F(HXSAConnectionDaemonTest, SetupTypesComeFromTheDaemon) {
    // The daemon answers concurrently: one recorder per call keeps them apart.
    ReplyRecorder types, seekra, password;
    client->getDrummetUser(types.block<bool, std::uint64_t, std::uint64_t, Value, std::uint32_t>());
    client->seekraIsEnabled(seekra.block<bool, std::optional<std::string>>());
    client->getDrummetPassword(password.block<std::optional<Secret>>());
    ASSERT_TRUE(types.waitFor(1) && seekra.waitFor(1) && password.waitFor(1));
    std::vector<std::string> replies = {types.replies()[0], seekra.replies()[0], password.replies()[0]};
    // rfind with position 0 tests for a prefix. The dictionary in the middle is checked by content
    // alone, so its layout in the description does not matter.
    EXPECT_EQ(replies[0].rfind("YES, 0, 2, ", 0), 0u) << replies[0];
    EXPECT_NE(replies[0].find("UpgradeType = Major"), std::string::npos) << replies[0];
    // The uid is the last field, and ", 501" is five characters long.
    EXPECT_EQ(replies[0].substr(replies[0].size() - 5), ", 501");
    EXPECT_EQ(replies[1], "YES, ada@example.com");
    EXPECT_EQ(replies[2], "<secret>");

    // The scripted answers are replaced while the daemon is running, and the next call must
    // already fail.
    answer(Value::dictionary({{"Fail", Value::array({"getDrummetUser:"})}}));
    ReplyRecorder failing;
    client->getDrummetUser(failing.block<bool, std::uint64_t, std::uint64_t, Value, std::uint32_t>());
    ASSERT_TRUE(failing.waitFor(1));
    // This is the full failure reply: NO, both types 0, no additional info and uid 0.
    EXPECT_EQ(failing.replies()[0], "NO, 0, 0, nil, 0");
}

// Only a home folder the daemon can neither reclaim nor move aside is told
// apart, by the daemon's own error; every other failure is Other.
TEST_F(HXSAConnectionDaemonTest, ACreationTellsATakenHomeFolderApartFromOtherFailures) {
    {
        // The database is prepared directly, without the daemon: a user augusta whose home is
        // /home/ada. The folder that a new user ada would need thus belongs to someone else, while
        // the name ada is still free.
        auto transaction = platform::directory::UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        platform::directory::UserRecord augusta;
        augusta.shortName = "augusta";
        augusta.uid = 501;
        augusta.home = "/home/ada";
        transaction->records().push_back(augusta);
        // The record must be committed before the first creation, since the daemon runs in another
        // process and sees only what has been written.
        ASSERT_TRUE(transaction->commit());
    }
    struct Case {
        const char* shortName;
        HXSACreateUserFailure failure;
    };
    // ada meets the home folder owned by augusta, augusta meets her own existing record, ../ada is
    // not acceptable as a name, and charles has no conflict. The successful case comes last, which
    // also shows that the refusals before it left the daemon able to create users.
    const Case cases[] = {{"ada", HXSACreateUserFailure::HomeFolderTaken},
                          {"augusta", HXSACreateUserFailure::Other},
                          {"../ada", HXSACreateUserFailure::Other},
                          {"charles", HXSACreateUserFailure::None}};
    Capture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortName);
        // The optional starts empty for each case, so a missing answer and a second answer can
        // both be told apart from a single one.
        std::optional<std::pair<std::uint32_t, HXSACreateUserFailure>> answer;
        client->createUserWithInfoGivingFailure(userInfo(c.shortName, "Babbage-1843"),
                                                [&](std::uint32_t uid, HXSACreateUserFailure failure) {
                                                    EXPECT_FALSE(answer.has_value()) << "answered twice";
                                                    answer.emplace(uid, failure);
                                                });
        ASSERT_TRUE(answer.has_value());  // the call is synchronous
        EXPECT_EQ(answer->second, c.failure);
        // The uid and the failure must agree: a uid other than 0 comes with None, and 0 comes with
        // any other value.
        EXPECT_EQ(answer->first != 0, c.failure == HXSACreateUserFailure::None);
    }
    // Each refusal is the daemon's answer: it was reached, so nothing says it failed to launch.
    for (const std::string& text : capture.texts())
        EXPECT_EQ(text.find("Error launching"), std::string::npos) << text;
}

TEST_F(HXSAConnectionDaemonTest, AUserIsCreatedEndToEndWithRecordAndHomeUnderTheRoot) {
    const std::string password = "Babbage-1843";
    std::uint32_t uid = 0;
    client->createUserWithInfo(userInfo("ada", password), [&](std::uint32_t created) { uid = created; });
    // The assertion can follow directly because the reply block has run by the time the call
    // returns. 501 is the uid given to the first user under an empty root, and later steps rely on
    // it.
    ASSERT_EQ(uid, 501u);  // the call is synchronous

    // The record is read from the database itself and not asked of the daemon, so the test sees
    // what was really stored.
    auto record = platform::directory::UserDatabase::userWithUID(501);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->shortName, "ada");
    EXPECT_EQ(record->fullName, "Ada Lovelace");
    EXPECT_TRUE(record->administrator);
    EXPECT_EQ(record->home, "/home/ada");
    // The prefix $y$ marks a yescrypt hash in crypt format. The text after it differs with the
    // salt, so it is not compared.
    EXPECT_EQ(record->passwordVerifier.rfind("$y$", 0), 0u);
    struct stat home {};
    ASSERT_EQ(::stat((root / "/home/ada").c_str(), &home), 0);
    EXPECT_TRUE(S_ISDIR(home.st_mode));
    // The mask keeps the nine permission bits and drops the file type. 0700 leaves the folder open
    // to its owner alone.
    EXPECT_EQ(home.st_mode & 0777, 0700u);
    // Giving a folder to another user takes root privileges, so the owner is checked only when the
    // test runs as root.
    if (::geteuid() == 0) {
        EXPECT_EQ(home.st_uid, 501u);
    }
    // The password is nowhere under the root in the clear.
    for (auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
        // Directories, sockets and the like are passed over, since only regular files have
        // contents to search. The walk takes in the logs and databases as well as the home folder.
        if (entry.is_regular_file()) {
            EXPECT_EQ(readAll(entry.path()).find(password), std::string::npos) << entry.path();
        }
    }

    // The same name again: refused, nothing new.
    std::uint32_t again = 1;
    // again starts at 1, so the 0 expected below can come only from the reply.
    client->createUserWithInfo(userInfo("ada", password), [&](std::uint32_t created) { again = created; });
    EXPECT_EQ(again, 0u);

    // switched starts as true, so the refusal of the wrong password has to set it. The second call
    // then has to turn it back to true with the right one.
    bool switched = true;
    client->performFastUserSwitchToLocallyCreatedUserWithUID(501, Secret("wrong"), false,
                                                            [&](bool ok) { switched = ok; });
    EXPECT_FALSE(switched);
    client->performFastUserSwitchToLocallyCreatedUserWithUID(501, Secret(password), false,
                                                            [&](bool ok) { switched = ok; });
    EXPECT_TRUE(switched);
    // The accepted switch leaves an entry in the action log under the root, with the action's name
    // and the uid.
    std::string actions = root.read("/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"action\":\"fastUserSwitch\""), std::string::npos) << actions;
    EXPECT_NE(actions.find("\"uid\":501"), std::string::npos) << actions;
}

TEST_F(HXSAConnectionDaemonTest, AnalyticsAreKeptAcrossTheUserSwitch) {
    // The array mixes dictionaries, a fractional number and an integer, so the comparison at the
    // end also covers element types, order and empty dictionaries after the trip through the
    // daemon.
    Value analytics = Value::array({Value::dictionary({{"pelwick", 12.5}}), 7, Value::dictionary(), Value::dictionary(),
                                    Value::dictionary(), Value::dictionary()});
    ReplyRecorder recorder;
    client->preserveAnalyticsData(analytics, recorder.block<bool>());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.replies()[0], "YES");
    Value retrieved;
    platform::DispatchSemaphore done;
    // The block writes to locals of this test, so the semaphore must be waited for before they are
    // read or go out of scope.
    client->retrieveAnalyticsDataWithCompletionBlock([&](Value array) {
        retrieved = std::move(array);
        done.signal();
    });
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(20)));
    EXPECT_EQ(retrieved, analytics);
}

TEST_F(HXSAConnectionDaemonTest, MarkersAndMachineDefaultsAreWrittenUnderTheRoot) {
    // One call at a time: the daemon answers concurrently.
    auto ask = [](auto&& operation) {
        // A new recorder for each operation ties the answer to it, and waiting here keeps the
        // writes in order: the accent color is stored before the cookie, and both before they are
        // read back.
        ReplyRecorder recorder;
        operation(recorder);
        EXPECT_TRUE(recorder.waitFor(1));
        return recorder.replies().at(0);
    };
    EXPECT_EQ(ask([&](ReplyRecorder& r) { client->setPelwickDoneCookie(r.block<bool>()); }), "YES");
    EXPECT_EQ(ask([&](ReplyRecorder& r) { client->setResumeDrummetAccentColor(5, r.block<bool>()); }), "YES");
    EXPECT_EQ(ask([&](ReplyRecorder& r) {
                  client->setResumeDrummetCookieForReason("MigrationCompleted", "Arvenel", 4, r.block<bool>());
              }),
              "YES");
    // The 5 was set before the cookie for MigrationCompleted was written. Reading it back shows
    // that writing the reason keeps the color already stored.
    EXPECT_EQ(ask([&](ReplyRecorder& r) {
                  client->getResumeDrummetCookieAccentColor(r.block<bool, std::optional<std::int64_t>>());
              }),
              "YES, 5");
    EXPECT_EQ(ask([&](ReplyRecorder& r) {
                  client->writeMachineDefaults(Value::dictionary({{"Country", "GB"}}), "arvenel.global",
                                               r.block<bool>());
              }),
              "YES");
    // Only the domains setup writes machine-wide.
    EXPECT_EQ(ask([&](ReplyRecorder& r) {
                  client->writeMachineDefaults(Value::dictionary({{"Country", "GB"}}), "corvane.loginwindow",
                                               r.block<bool>());
              }),
              "NO");

    // The replies alone do not prove that anything was written, so the files themselves are
    // examined from here on.
    struct stat marker {};
    ASSERT_EQ(::stat((root / "/.resolve/33/var/db/.CorvaneSetupDone").c_str(), &marker), 0);
    // The marker is readable by its owner and writable by nobody.
    EXPECT_EQ(marker.st_mode & 0777, 0400u);
    // Reason and color were set by two separate calls but must end up together in this one file.
    auto resume = platform::plist::parse(root.read("/.resolve/33/var/db/.CorvaneSetupResume"));
    ASSERT_TRUE(resume);
    EXPECT_EQ(*resume->find("reason"), Value("MigrationCompleted"));
    EXPECT_EQ(*resume->find("AccentColor"), Value(5));
    EXPECT_NE(root.read("/var/lib/arvenel/preferences/arvenel.global.plist").find("GB"), std::string::npos);
    // The refused domain must leave no file behind, not even an empty one.
    EXPECT_FALSE(root.exists("/var/lib/arvenel/preferences/corvane.loginwindow.plist"));
}

TEST_F(HXSAConnectionDaemonTest, KillingTheDaemonMidCallsRepliesEveryFailureDefaultOnce) {
    // Make sure the connection is made and trusted, then freeze the daemon so calls pile up.
    ReplyRecorder warmUp;
    // Without this round trip the calls below could fail while connecting, which is a different
    // path from losing a daemon in the middle of a call.
    client->establishConnection(warmUp.block<bool>());
    ASSERT_TRUE(warmUp.waitFor(1));
    // Only once every thread of the daemon has stopped can no call below get
    // a real answer.
    ASSERT_TRUE(daemon->stop(std::chrono::seconds(10)));

    Capture capture;
    constexpr std::size_t kCalls = 300;
    ReplyRecorder recorder;
    for (std::size_t i = 0; i < kCalls; ++i) {
        // Two operations with different failure replies alternate, 150 calls of each, so a reply
        // given to the wrong kind of call could not pass as a valid one.
        if (i % 2)
            client->getDrummetUser(recorder.block<bool, std::uint64_t, std::uint64_t, Value, std::uint32_t>());
        else
            client->seekraIsEnabled(recorder.block<bool, std::optional<std::string>>());
    }
    std::vector<std::uint32_t> syncReplies;
    std::mutex syncMutex;
    std::vector<std::thread> syncCallers;
    // Synchronous calls block their caller until the reply, so each needs a thread of its own
    // while this one goes on to kill the daemon.
    for (int t = 0; t < 3; ++t) {
        syncCallers.emplace_back([&] {
            client->createUserWithInfo(userInfo("frozen", "pw"), [&](std::uint32_t uid) {
                // The three reply blocks may run at the same time, and the vector they share is
                // not thread-safe.
                std::lock_guard lock(syncMutex);
                syncReplies.push_back(uid);
            });
        });
    }
    // SIGKILL also ends a stopped process, so the daemon dies without having run again and no call
    // can get a real answer.
    daemon->kill(SIGKILL);
    daemon->wait(std::chrono::seconds(10));

    for (auto& thread : syncCallers)
        thread.join();  // every synchronous call returned
    // A creation that was cut off reports uid 0. The joins above make it possible to read the
    // vector without the mutex.
    EXPECT_EQ(syncReplies, (std::vector<std::uint32_t>{0, 0, 0}));
    ASSERT_TRUE(recorder.waitFor(kCalls));
    // Later calls fail too, each once.
    client->shutdown(recorder.block<bool>());
    ASSERT_TRUE(recorder.waitFor(kCalls + 1));
    ReplyRecorder barrier;
    // This extra round trip gives a surplus reply the time to arrive before the number is
    // compared.
    client->establishConnection(barrier.block<bool>());
    ASSERT_TRUE(barrier.waitFor(1));

    auto replies = recorder.replies();
    ASSERT_EQ(replies.size(), kCalls + 1);
    // The replies may come in any order, so each one is matched against both failure texts and not
    // against its index.
    for (std::size_t i = 0; i < kCalls; ++i)
        EXPECT_EQ(replies[i] == "NO, 0, 0, nil, 0" || replies[i] == "NO, nil", true) << replies[i];
    // shutdown was called after the first 300 replies had arrived, so its NO must be the last
    // entry.
    EXPECT_EQ(replies.back(), "NO");

    // The interruption is logged on the main queue.
    bool logged = platform::RunLoop::main().runUntil(
        [&] { return capture.contains("Connection to hxsystemadmininstration interrupted"); },
        std::chrono::seconds(10));
    EXPECT_TRUE(logged);
}

// A daemon alive but silent (stopped after the connection was made): every
// operation ends by its time-out with its failure reply, once, and the
// wrapper's line; the synchronous ones return. The client's bounds are cut to
// a short one for the test.
TEST_F(HXSAConnectionDaemonTest, ASilentDaemonGivesEveryOperationItsFailureReplyWhenItsTimeOutPasses) {
    // The fixture's client is replaced before the first call, so the warm-up already runs on the
    // connection with the short bound and the calls below use that same one.
    client = std::make_shared<HXSAConnection>(std::chrono::milliseconds(300));
    ReplyRecorder warmUp;
    client->establishConnection(warmUp.block<bool>());
    ASSERT_TRUE(warmUp.waitFor(1));
    ASSERT_TRUE(daemon->stop(std::chrono::seconds(10)));

    Capture capture;
    const auto rows = operationRows();
    const auto started = std::chrono::steady_clock::now();
    // Every operation gets its own thread and recorder. One after another, 66 time-outs of 300 ms
    // would take about 20 seconds; side by side, a blocking operation does not hold up the others.
    auto recorders = callEachOnItsOwnThread(rows, *client);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].selector);
        // An operation without a reply cannot be waited for here; its time-out is checked through
        // the log lines below.
        if (rows[i].failureReply.empty())
            continue;
        ASSERT_TRUE(recorders[i]->waitFor(1, std::chrono::seconds(20)));
        EXPECT_EQ(recorders[i]->replies(), std::vector<std::string>{rows[i].failureReply});
    }
    // This limit catches a call that has fallen back to a longer bound than the 300 ms, or
    // time-outs that add up one after another.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    // One line per operation, every one a time-out (the computer name's
    // handler only traces).
    const std::string timedOut = "Error launching hxsystemadmininstration: <Error domain: platform.ipc, code " +
                                 std::to_string(platform::ipc::IpcError::TimedOut) + ">";
    bool allLogged = platform::RunLoop::main().runUntil(
        [&] {
            auto texts = capture.texts();
            // Each operation but the computer name logs the line, so 66 rows must give exactly 65
            // entries. Whole entries are compared, so a failure with another code does not count.
            return std::count(texts.begin(), texts.end(), timedOut) == static_cast<long>(rows.size() - 1);
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(allLogged) << ::testing::PrintToString(capture.texts());
    // The daemon is still stopped, and a stopped process does not act on SIGTERM until it is
    // continued. SIGKILL ends it at once.
    daemon->kill(SIGKILL);
}

TEST_F(HXSAConnectionDaemonTest, TenThousandOperationsFromSeveralThreadsEachReplyOnce) {
    // 8 threads with 1250 calls each make the 10,000 operations.
    constexpr int kThreads = 8, kPerThread = 1250;
    std::atomic<int> yes{0}, no{0};
    platform::DispatchGroup group;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int k = 0; k < kPerThread; ++k) {
                // The group is entered before the call is made, because the reply may come on
                // another thread before establishConnection returns, and leave must not run ahead
                // of its enter.
                group.enter();
                client->establishConnection([&](bool ok) {
                    (ok ? yes : no)++;
                    group.leave();
                });
            }
        });
    }
    // The threads are joined first so that every enter has happened. Waiting earlier could find
    // the group empty for a moment and return too soon.
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(group.waitFor(std::chrono::seconds(60)));
    // With a reply lost, the wait above would time out; with one doubled, the total of yes and no
    // would exceed 10,000.
    EXPECT_EQ(yes.load(), kThreads * kPerThread);
    EXPECT_EQ(no.load(), 0);
}

}  // namespace
