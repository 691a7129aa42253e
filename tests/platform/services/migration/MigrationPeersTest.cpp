// The migration stand-in's peers over a private bus, through the program's
// clients: the PC that pairs (its code, the source it pairs with, its
// failures, a stop, the framework's loss) and the computer this one serves
// (the service record and why the server cannot start, a passcode from the
// random source, trust, rejection, pairing, the framework's loss). Codes and
// passcodes reach no log line.

#include "PrivateBus.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/migration/MigrationPairingBusNames.h"
#include "platform/migration/MigrationPairingClient.h"
#include "platform/migration/MigrationSourceClient.h"
#include "platform/services/migration/MigrationService.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using namespace platform;
using platform::migration::MigrationPairingClient;
using platform::migration::MigrationPairingListener;
using platform::migration::MigrationSourceClient;
using platform::services::migration::MigrationService;

// Each test scripts the service through a property list under a temporary root, starts it on the
// fixture's bus, drives one client and pumps the run loop until the expected callbacks have
// landed. Callbacks append to mutex-guarded recorders, Heard for pairing and Changes for the
// source client, and the tests compare those records with what the file asked for. The file may be
// rewritten while the service runs, and two tests rely on the new values taking effect. Destroying
// the service is how a test brings about the framework's loss.
constexpr const char* kCode = "271 828";

// What the pairing listener heard, as short lines.
struct Heard : MigrationPairingListener {
    void pairingStartedWithCode(const std::string& code) override { add("code " + code); }
    void pairingInProgressWithSystem() override { add("in progress"); }
    void pairingCompletedWithSystem(const std::string& identifier) override { add("completed " + identifier); }
    void pairingFailedWithError(const Error& error) override {
        add(fmt::format("failed {} {}", error.domain, error.code));
    }
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    // Gives a copy taken under the lock, so a test can compare or index the lines while callbacks
    // go on adding more.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::size_t size() { return all().size(); }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The source client's changes, by key.
struct Changes {
    void add(const std::string& key) {
        std::lock_guard lock(mutex);
        keys.push_back(key);
    }
    // Counts exact matches since the recorder was made; nothing resets it, so a test waits for a
    // running total and not for the next change.
    std::size_t count(const std::string& key) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(keys.begin(), keys.end(), key));
    }
    std::mutex mutex;
    std::vector<std::string> keys;
};

// Members are destroyed in reverse order: the service goes before the bus it is attached to, and
// the log capture goes last, so it outlives both.
class MigrationPeersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()); }
    // Replaces the whole file: the two systems stay the same and only the pairing and serving
    // parts vary. The completed pairing is expected to name the ID of the entry marked Windows, so
    // a change to that ID must be made in the test as well.
    void write(const Value& pairing, const Value& serving) {
        Value document = Value::dictionary(
            {{"Systems", Value::array({Value::dictionary({{"Name", "Ada's computer"}, {"Kind", 10}}),
                                       Value::dictionary({{"Name", "Margaret's PC"},
                                                          {"ID", "windows://margaret"},
                                                          {"Kind", 11},
                                                          {"Windows", true}})})},
             {"Pairing", pairing},
             {"Serving", serving}});
        auto path = root.write("/var/lib/arvenel/services/migration.plist", plist::serialize(document));
        ::chmod(path.c_str(), 0600);
    }
    void serve() {
        service = std::make_unique<MigrationService>(MigrationService::Options{{::getuid()}});
        Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
    }
    // Waits for a minimum, not an exact number, so an extra line does not fail here; the tests
    // find it by comparing the whole list. It reads the current `heard`, which a test may have
    // replaced.
    bool heardAtLeast(std::size_t lines) {
        return testing_support::pumpUntil([&] { return heard->size() >= lines; }, 20s);
    }
    // A plain substring search, so a secret must be passed in exactly the form a log line would
    // hold.
    bool loggedSecret(const std::string& text) {
        for (const auto& line : log.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    log::Capture log;
    testing_support::TempRoot root;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<MigrationService> service;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(MigrationPeersTest, ThePCShowsItsCodeThenPairsWithTheWindowsSource) {
    write(Value::dictionary({{"Code", kCode}, {"PairAfterSeconds", 0}, {"CompleteAfterSeconds", 0}, {"CodeAfterSeconds", 0}}),
          Value(Dictionary{}));
    serve();
    auto client = MigrationPairingClient::make(heard, bus.address());
    client->startPairing();
    ASSERT_TRUE(heardAtLeast(3));
    EXPECT_EQ(heard->all(), (std::vector<std::string>{std::string("code ") + kCode, "in progress",
                                                      "completed windows://margaret"}));
    EXPECT_FALSE(loggedSecret(kCode)) << "the code reaches no log line";
}

TEST_F(MigrationPeersTest, TheFailuresTheFileNamesEndThePairingOnce) {
    for (std::int64_t code : {0, 100, 300}) {
        SCOPED_TRACE(code);
        // A new recorder for each code, made before the client that is given it; otherwise the
        // three lines of the round before would satisfy the wait at once.
        heard = std::make_shared<Heard>();
        // No Code is given here, so the service draws one and the test can check only its shape.
        write(Value::dictionary({{"FailWith", code}, {"PairAfterSeconds", 0}, {"CompleteAfterSeconds", 0}, {"CodeAfterSeconds", 0}}),
              Value(Dictionary{}));
        // Started in the first round only; the later rounds reach the same running service through
        // the rewritten file.
        if (!service) serve();
        auto client = MigrationPairingClient::make(heard, bus.address());
        client->startPairing();
        ASSERT_TRUE(heardAtLeast(3));
        EXPECT_EQ(heard->all().back(), fmt::format("failed {} {}", migration::kPairingErrorDomain, code));
        EXPECT_EQ(heard->all().front().rfind("code ", 0), 0u);
        // Drops the five characters of "code ": "code 271 828" leaves "271 828", seven characters
        // with the space at index 3.
        const std::string drawn = heard->all().front().substr(5);
        EXPECT_EQ(drawn.size(), 7u) << "a drawn code is three digits, a space, three digits";
        EXPECT_EQ(drawn[3], ' ');
        EXPECT_FALSE(loggedSecret(drawn.substr(0, 3) + " " + drawn.substr(4)));
    }
}

TEST_F(MigrationPeersTest, TheFrameworksLossFailsARunningPairing) {
    // Ten minutes before pairing is far beyond the 20 second waits, so the pairing is still
    // running when the service goes and only the loss can add the second line.
    write(Value::dictionary({{"Code", kCode}, {"CodeAfterSeconds", 0}, {"PairAfterSeconds", 600}}), Value(Dictionary{}));
    serve();
    auto client = MigrationPairingClient::make(heard, bus.address());
    client->startPairing();
    ASSERT_TRUE(heardAtLeast(1));
    service.reset();
    ASSERT_TRUE(heardAtLeast(2));
    EXPECT_EQ(heard->all(), (std::vector<std::string>{std::string("code ") + kCode,
                                                      fmt::format("failed {} 0", migration::kPairingErrorDomain)}));
}

TEST_F(MigrationPeersTest, TheServiceRecordAndTheReasonTheServerCannotStart) {
    struct Case {
        Value serving;
        bool valid;
        std::uint64_t reason;
        bool servesAfterStart;
    };
    const Case cases[] = {
        {Value(Dictionary{}), true, 0, true},
        {Value::dictionary({{"ServiceRecord", false}, {"UnableToStartReason", 3}}), false, 3, false},
        {Value::dictionary({{"ServiceRecord", false}, {"UnableToStartReason", 1}}), false, 1, false},
    };
    serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serving.description());
        write(Value(Dictionary{}), c.serving);
        auto client = MigrationSourceClient::make(bus.address());
        // Empty until the answer comes, which keeps "not answered yet" apart from an answer of
        // false.
        std::optional<bool> valid;
        std::mutex mutex;
        client->canGenerateValidServiceRecord([&](bool answer) {
            std::lock_guard lock(mutex);
            valid = answer;
        });
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            std::lock_guard lock(mutex);
            return valid.has_value();
        }));
        EXPECT_EQ(*valid, c.valid);
        EXPECT_EQ(client->unableToStartReason(), c.reason);
        bool started = false;
        // The callback is expected even when the server cannot start: the last two cases wait for
        // it and then find serving() false. It marks the end of the attempt, not its success.
        client->startServingOtherKivos([&] {
            std::lock_guard lock(mutex);
            started = true;
        });
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            std::lock_guard lock(mutex);
            return started;
        }));
        EXPECT_EQ(client->serving(), c.servesAfterStart);
        client->stopServing();
    }
}

TEST_F(MigrationPeersTest, TheOtherComputerConnectsWithAPasscodeIsRejectedThenPairs) {
    write(Value(Dictionary{}), Value::dictionary({{"ConnectAfterSeconds", 0}, {"PairAfterSeconds", 0}}));
    serve();
    auto client = MigrationSourceClient::make(bus.address());
    // Shared with the observer, which holds its own reference, so a late change still finds the
    // recorder alive.
    auto changes = std::make_shared<Changes>();
    client->setObserver([changes](const std::string& key) { changes->add(key); });
    client->startServingOtherKivos([] {});
    ASSERT_TRUE(testing_support::pumpUntil([&] { return client->passcode().has_value(); }, 20s));
    EXPECT_TRUE(client->serving());
    const std::uint32_t first = *client->passcode();
    EXPECT_LE(first, 999999u);

    client->rejectTrustedPasscode();
    // Three changes: the first passcode is set, the rejection clears it, the next attempt sets
    // another. Waiting only for a passcode to be present could be met by the first one, before it
    // is cleared.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return changes->count("passcode") >= 3; }, 20s))
        << "cleared, then a new one when the other computer tries again";
    ASSERT_TRUE(client->passcode());
    // Not compared with the first, since two random draws may give the same number.
    const std::uint32_t second = *client->passcode();

    client->acceptTrustedPasscode();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return client->paired(); }, 20s));
    EXPECT_EQ(changes->count("paired"), 1u);
    // Searched with leading zeros, six digits wide: 42 is looked for as "000042".
    for (std::uint32_t passcode : {first, second})
        EXPECT_FALSE(loggedSecret(fmt::format("{:06}", passcode))) << "passcodes reach no log line";

    // The loss comes after pairing has finished, and the client must still report it, once.
    service.reset();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return client->daemonCrashed(); }, 20s));
    EXPECT_EQ(changes->count("daemonCrashed"), 1u);
}

}  // namespace
