// The migration stand-in's peers on their own, on the manual clock: the
// PC's steps at the times its file gives, a stop or a new pairing ending the
// earlier one's steps, one pairing per caller; the served computer's
// passcode drawn when it connects, again after a rejection, the pairing
// after trust, a stop ending it all, only the owner heard, and the server
// that cannot start.

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/services/migration/MigrationPairing.h"
#include "platform/services/migration/MigrationServing.h"
#include "platform/services/migration/MigrationSources.h"
#include "support/TempRoot.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>

namespace {

using namespace std::chrono_literals;
using namespace platform;
using platform::services::migration::MigrationPairing;
using platform::services::migration::MigrationServing;
using platform::services::migration::MigrationSources;

// What each caller was told, as "caller event" lines.
struct Told {
    // Turns an event into one line, with its parts always in the same order: caller, event, code,
    // system, error code, passcode, paired. A served computer that was trusted reads ":1.7
    // SourceState passcode paired".
    void operator()(const std::string& sender, const Value& event) {
        std::string line = sender + " " + *event.find("Event")->stringValue();
        if (const Value* code = event.find("Code")) line += " " + *code->stringValue();
        if (const Value* system = event.find("System")) line += " " + *system->stringValue();
        // An error code that is no whole number shows as -1, so it fails the comparison instead of
        // being dropped.
        if (const Value* failure = event.find("ErrorCode")) line += fmt::format(" {}", wholeNumber(*failure).value_or(-1));
        // Only the word is written, not the number, because the passcode is drawn anew each time
        // and could not be compared.
        if (event.find("Passcode")) line += " passcode";
        if (const Value* paired = event.find("Paired"); paired && paired->truthValue()) line += " paired";
        std::lock_guard lock(mutex);
        lines.push_back(line);
        // The full events are kept beside the lines for checks on values the lines leave out, such
        // as the passcode's range.
        states.push_back(event);
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<Value> states;
};

class MigrationPeerScriptsTest : public ::testing::Test {
protected:
    // The manual clock is in place before a test body makes its peer, and the peer, a local of
    // that body, is gone before the destructor takes the clock away.
    MigrationPeerScriptsTest() { Clock::install(clock); }
    ~MigrationPeerScriptsTest() override { Clock::install(nullptr); }

    // Can be called again during a test: the last test rewrites the file and the serving it
    // already has follows the new one. The Windows computer is in every version, as the pairing's
    // default source.
    void write(const Value& pairing, const Value& serving) {
        Value document = Value::dictionary(
            {{"Systems", Value::array({Value::dictionary({{"Name", "Margaret's PC"}, {"Kind", 11}, {"Windows", true}})})},
             {"Pairing", pairing},
             {"Serving", serving}});
        auto path = root.write("/var/lib/arvenel/services/migration.plist", plist::serialize(document));
        ::chmod(path.c_str(), 0600);
    }
    // Moves the clock and lets the peers' queues run what fell due.
    template <typename Peer>
    void advance(Peer& peer, Duration by) {
        // The order matters: moving the clock makes steps due, and settle() then lets the queues
        // run them. Without it a test could read the lines before the steps had written them.
        clock->advance(by);
        peer.settle();
    }

    testing_support::TempRoot root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<MigrationSources> sources = std::make_shared<MigrationSources>();
    std::shared_ptr<Told> told = std::make_shared<Told>();
};

TEST_F(MigrationPeerScriptsTest, ThePCsStepsComeWhenTheFileSaysAndAStopEndsThem) {
    // The advances below follow these waits one by one: 1 s to the code, 5 s to the pairing, 2 s
    // to the end.
    write(Value::dictionary({{"Code", "123 456"}, {"CodeAfterSeconds", 1}, {"PairAfterSeconds", 5}, {"CompleteAfterSeconds", 2}}),
          Value(Dictionary{}));
    // The callback holds its own reference to `told`, so it does not depend on the fixture's
    // member.
    MigrationPairing pairing(sources, [told = told](const std::string& s, const Value& e) { (*told)(s, e); });
    ASSERT_TRUE(pairing.start(":1.5"));
    ASSERT_TRUE(pairing.start(":1.6"));
    advance(pairing, 1s);
    EXPECT_EQ(told->all(), (std::vector<std::string>{":1.5 PairingStarted 123 456", ":1.6 PairingStarted 123 456"}));
    // Stopped after its code was sent but before the next step was due, so the later lines may
    // come from :1.5 alone.
    EXPECT_TRUE(pairing.stop(":1.6"));
    EXPECT_FALSE(pairing.stop(":1.6")) << "nothing left to stop";
    advance(pairing, 5s);
    advance(pairing, 2s);
    EXPECT_EQ(told->all(),
              (std::vector<std::string>{":1.5 PairingStarted 123 456", ":1.6 PairingStarted 123 456",
                                        ":1.5 PairingInProgress", ":1.5 PairingCompleted Margaret's PC"}))
        << "the stopped caller hears nothing more; the source defaults to the file's Windows computer";
}

TEST_F(MigrationPeerScriptsTest, ANewPairingOfTheSameCallerEndsTheEarlierOne) {
    // FailWith turns the last step into a PairingFailed with this number, where the test above got
    // PairingCompleted.
    write(Value::dictionary({{"Code", "123 456"}, {"CodeAfterSeconds", 1}, {"PairAfterSeconds", 1}, {"CompleteAfterSeconds", 1},
                             {"FailWith", 300}}),
          Value(Dictionary{}));
    MigrationPairing pairing(sources, [told = told](const std::string& s, const Value& e) { (*told)(s, e); });
    pairing.start(":1.5");
    advance(pairing, 1s);
    // Started again when the first pairing has shown its code and its next step is still to come.
    // If that step lived on, there would be a second PairingInProgress in the list.
    pairing.start(":1.5");
    advance(pairing, 1s);
    advance(pairing, 1s);
    advance(pairing, 1s);
    EXPECT_EQ(told->all(), (std::vector<std::string>{":1.5 PairingStarted 123 456", ":1.5 PairingStarted 123 456",
                                                     ":1.5 PairingInProgress", ":1.5 PairingFailed 300"}));
}

TEST_F(MigrationPeerScriptsTest, TheServedComputerConnectsIsRejectedTriesAgainAndPairs) {
    write(Value(Dictionary{}), Value::dictionary({{"ConnectAfterSeconds", 3}, {"PairAfterSeconds", 1}}));
    MigrationServing serving(sources, [told = told](const std::string& s, const Value& e) { (*told)(s, e); });
    // start() answers with the state at once. The passcode is not in it, as it is drawn only when
    // the other computer connects.
    const Value state = serving.start(":1.7");
    EXPECT_EQ(*state.find("Serving"), Value(true));
    EXPECT_FALSE(state.find("Passcode"));
    EXPECT_FALSE(serving.accept(":1.7")) << "nothing to trust before the other computer connects";
    advance(serving, 3s);
    ASSERT_EQ(told->all(), (std::vector<std::string>{":1.7 SourceState passcode"}));
    EXPECT_FALSE(serving.reject(":1.8")) << "only the server's owner decides";

    // A rejection sends a state without a passcode straight away. The other computer then connects
    // again after the same 3 s, and a new passcode comes with it.
    ASSERT_TRUE(serving.reject(":1.7"));
    advance(serving, 3s);
    EXPECT_EQ(told->all(), (std::vector<std::string>{":1.7 SourceState passcode", ":1.7 SourceState",
                                                     ":1.7 SourceState passcode"}));
    // Trust alone does not finish the pairing; that takes the PairAfterSeconds of the file, here 1
    // s.
    ASSERT_TRUE(serving.accept(":1.7"));
    advance(serving, 1s);
    EXPECT_EQ(told->all().back(), ":1.7 SourceState passcode paired");
    // Goes through every state sent, including the one before the rejection. States without a
    // passcode are passed over, and the others must lie between 0 and 999999, at most six digits.
    for (const Value& sent : told->states) {
        if (const Value* passcode = sent.find("Passcode")) {
            EXPECT_TRUE(wholeNumber(*passcode) && *wholeNumber(*passcode) >= 0 && *wholeNumber(*passcode) <= 999999);
        }
    }
}

TEST_F(MigrationPeerScriptsTest, AStopEndsTheServerAndAServerThatCannotStartSaysWhy) {
    write(Value(Dictionary{}), Value::dictionary({{"ConnectAfterSeconds", 3}}));
    MigrationServing serving(sources, [told = told](const std::string& s, const Value& e) { (*told)(s, e); });
    serving.start(":1.7");
    // As with accepting and rejecting, another caller than the one who started the server is
    // refused, and the server goes on.
    EXPECT_FALSE(serving.stop(":1.8"));
    EXPECT_TRUE(serving.stop(":1.7"));
    // The connection would have been due now, so an empty list shows that the stop ended the wait.
    advance(serving, 3s);
    EXPECT_TRUE(told->all().empty()) << "no one connects to a stopped server";

    write(Value(Dictionary{}), Value::dictionary({{"ServiceRecord", false}, {"UnableToStartReason", 2}}));
    // The record tells beforehand that the server can't start, with the same reason that start()
    // gives below.
    const Value record = serving.serviceRecord();
    EXPECT_EQ(*record.find("Valid"), Value(false));
    EXPECT_EQ(*record.find("UnableToStartReason"), Value(2));
    // The failure is told in the answer to start() itself, with Serving false; no event follows,
    // even after the clock has moved on.
    const Value state = serving.start(":1.7");
    EXPECT_EQ(*state.find("Serving"), Value(false));
    EXPECT_EQ(*state.find("UnableToStartReason"), Value(2));
    advance(serving, 3s);
    EXPECT_TRUE(told->all().empty());
}

}  // namespace
