// The per-user agent client without a working agent: every operation replies
// its failure default exactly once and logs the connection error; the
// synchronous ones return only after that reply; the trampoline step gives
// nothing when the trampoline is missing or refuses; an interruption is
// logged on the main queue and nothing is retried. A stand-in trampoline in
// this process plays the service where one is needed.

#include "HXUTConnectionOperationTable.h"
#include "PrivateBus.h"
#include "ReplyRecorder.h"
#include "support/TempRoot.h"

#include "daemons/HXUAInterface.h"
#include "daemons/HXUTConnection.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/ipc/ServiceListener.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace daemons_testing;
using platform::Value;
using platform::log::Capture;

namespace {

// Drives the client against a trampoline that is absent, refuses, stays silent or stops, and
// checks replies and log lines. The table from agentOperationRows supplies a call and its expected
// failure reply for each operation, a ReplyRecorder collects the replies as text, and a Capture
// collects the log. Tests that need a service start one in this process on the private bus and
// hold the listener for as long as it should answer. The helper here counts log texts that contain
// a part, so a text with two matches counts once.
std::size_t countContaining(const std::vector<std::string>& texts, const std::string& part) {
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Gives each test its own bus and a client that has not gone through the trampoline step. With no
// service started, a call on that client fails at the connection, which is what the failure tests
// rely on.
class HXUTConnectionFailureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()) << "dbus-daemon did not start"; }

    // Every earlier failure has been replied once this one's reply arrived:
    // they all run, in order, on the connection's queue.
    void barrier() {
        // This call logs a connection error of its own, which tests that count log lines must
        // allow for.
        ReplyRecorder recorder;
        client->isVexaEnabled(recorder.block<bool>());
        ASSERT_TRUE(recorder.waitFor(1));
    }

    // Serves `interface` on the trampoline's name in this process.
    static std::unique_ptr<platform::ipc::ServiceListener> listen(
        std::shared_ptr<platform::ipc::ExportedInterface> interface) {
        // If the listener can't be made, null goes back to the caller, which has to assert on it;
        // the error text is not passed on.
        platform::Error error;
        auto listener = platform::ipc::ServiceListener::make(
            {kHXUTServiceName, kHXUTObjectPath, "", nullptr}, std::move(interface),
            [](const platform::ipc::CallContext&) { return true; }, &error);
        if (listener)
            listener->resume();
        return listener;
    }

    // Serves the trampoline's name in this process: the trampoline step
    // answers `bind`; isVexaEnabled: answers YES.
    std::unique_ptr<platform::ipc::ServiceListener> serveTrampoline(bool bind) {
        // The handlers run after this function has returned, so bind is captured by value.
        auto interface = std::make_shared<platform::ipc::ExportedInterface>(kHXUTInterfaceName);
        interface->add(HXUTStartTrampolineMember(), [bind](const platform::ipc::CallContext&,
                                                           platform::ipc::Arguments, platform::ipc::Replier r) {
            r.reply(platform::ipc::packArguments(bind));
        });
        interface->add(HXUAOperationForSelector("isVexaEnabled:")->member,
                       [](const platform::ipc::CallContext&, platform::ipc::Arguments, platform::ipc::Replier r) {
                           r.reply(platform::ipc::packArguments(true));
                       });
        return listen(std::move(interface));
    }

    // Serves the trampoline's name in this process, alive but silent: it
    // accepts the trampoline step and every operation and answers none.
    std::unique_ptr<platform::ipc::ServiceListener> serveSilentTrampoline() {
        auto interface = std::make_shared<platform::ipc::ExportedInterface>(kHXUTInterfaceName);
        // The replier is moved into the fixture so that it outlives the handler with its call
        // still unanswered. The mutex is needed because the test body reads the same list.
        auto keep = [this](const platform::ipc::CallContext&, platform::ipc::Arguments, platform::ipc::Replier r) {
            std::lock_guard lock(unansweredMutex);
            unanswered.push_back(std::move(r));
        };
        interface->add(HXUTStartTrampolineMember(), keep);
        for (const HXUAOperation& operation : HXUAOperations())
            interface->add(operation.member, keep);
        return listen(std::move(interface));
    }

    // Runs after the test body, so a listener held in a local there is already gone when the
    // repliers are dropped.
    void TearDown() override {
        std::lock_guard lock(unansweredMutex);
        unanswered.clear();
    }

    testing_support::TempRoot root;
    ipc_testing::PrivateBus bus;
    // Declared after the bus and so destroyed before it. A test that needs a short time-out
    // replaces this client before its first call.
    std::shared_ptr<HXUTConnection> client = std::make_shared<HXUTConnection>();
    std::mutex unansweredMutex;
    std::vector<platform::ipc::Replier> unanswered;
};

TEST_F(HXUTConnectionFailureTest, TheContractHas118OperationsInDeclarationOrder) {
    auto rows = agentOperationRows();
    const auto& operations = HXUAOperations();
    // The sizes are fatal checks because the loop below uses one index for both lists.
    ASSERT_EQ(operations.size(), 118u);
    ASSERT_EQ(rows.size(), operations.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].selector, operations[i].member.selector);
    auto count = [&](auto predicate) { return std::count_if(operations.begin(), operations.end(), predicate); };
    EXPECT_EQ(count([](const HXUAOperation& op) { return op.synchronous; }), 13);
    // These counts pin the flags that choose an operation's failure handling; adding or changing
    // an operation means updating them along with the table.
    EXPECT_EQ(count([](const HXUAOperation& op) { return op.repliesEnrollmentStatus(); }), 11);
    EXPECT_EQ(count([](const HXUAOperation& op) { return op.repliesLoneError(); }), 5);
    EXPECT_EQ(count([](const HXUAOperation& op) { return op.spacedErrorText; }), 8);
    // validateUserPassword:withCompletionBlock: is declared twice but is one operation.
    EXPECT_EQ(count([](const HXUAOperation& op) {
                  return op.member.selector == "validateUserPassword:withCompletionBlock:";
              }),
              1);
    // The trampoline's interface is the agent's plus the trampoline step.
    EXPECT_EQ(HXUTInterfaceBuilder().members().size(), 119u);
    // The step must be found in the trampoline's interface and be absent from the agent's: 118 + 1
    // = 119 members.
    EXPECT_NE(HXUTInterfaceBuilder().findMember("startTrampolineToUID_withCompletionHandler_"), nullptr);
    EXPECT_EQ(HXUAInterfaceBuilder().findMember("startTrampolineToUID_withCompletionHandler_"), nullptr);
}

TEST_F(HXUTConnectionFailureTest, EveryAllowedClassesRowNamesAnObjectPositionOfItsOperation) {
    // Each row names a selector, a side (reply or arguments) and a position on that side. A
    // position out of range, or one that isn't an object, would make the class list apply to
    // nothing useful.
    const auto& rows = HXConfigureAgentInterfaceClasses();
    ASSERT_EQ(rows.size(), 16u);
    for (const HXAgentAllowedClasses& row : rows) {
        SCOPED_TRACE(row.selector);
        const HXUAOperation* operation = HXUAOperationForSelector(row.selector);
        ASSERT_NE(operation, nullptr);
        const auto& types = row.reply ? operation->member.reply : operation->member.arguments;
        // Must be fatal: the next line indexes with the same value.
        ASSERT_LT(row.index, types.size());
        EXPECT_EQ(types[row.index], platform::ipc::WireType::Object);
    }
}

TEST_F(HXUTConnectionFailureTest, EveryOperationRepliesItsFailureDefaultOnceAndLogsTheConnectionError) {
    for (const AgentOperationRow& row : agentOperationRows()) {
        SCOPED_TRACE(row.selector);
        const HXUAOperation* operation = HXUAOperationForSelector(row.selector);
        ASSERT_NE(operation, nullptr);
        // A new capture for each operation keeps the line counts below from adding up over the
        // loop.
        Capture capture;
        ReplyRecorder recorder;
        row.call(*client, recorder);
        // Tested before the barrier, since after it an asynchronous operation would have replied
        // as well.
        if (operation->synchronous) {
            EXPECT_EQ(recorder.replies().size(), 1u) << "a synchronous operation returned before its reply";
        }
        // Waits until what was queued earlier has run, so a second reply queued before the barrier
        // would show up in the count.
        barrier();
        auto replies = recorder.replies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], row.failureReply);
        // One line of the operation, one of the barrier (isVexaEnabled:, plain).
        auto texts = capture.texts();
        // The two forms differ only in where the space stands, before or after the colon, so a
        // text can match just one of them.
        const std::string plain = "Connection error :<Error domain: platform.ipc, code ";
        const std::string spaced = "Connection error: <Error domain: platform.ipc, code ";
        // The barrier always adds one plain line. An operation with the spaced form therefore
        // gives 1 plain and 1 spaced, and another gives 2 plain and 0 spaced.
        EXPECT_EQ(countContaining(texts, plain), operation->spacedErrorText ? 1u : 2u);
        EXPECT_EQ(countContaining(texts, spaced), operation->spacedErrorText ? 1u : 0u);
    }
}

TEST_F(HXUTConnectionFailureTest, SixteenOperationsLogTheirLineBeforeSending) {
    // Maps a selector to the whole first line it must log. The values inside the lines, such as
    // "to 1 with DeviceType: 2" or "profile-1", follow from the arguments in the operation table,
    // so the two must be changed together.
    const std::map<std::string, std::string> expected = {
        {"getUserHome:", "Synchronously getting the user home"},
        {"validateUserPassword:withCompletionBlock:", "Synchronously running validateUserPassword"},
        {"getLoggedInCirrantUserInfo:", "Synchronously getting logged in Cirrant user info"},
        {"userShouldBeOfferedMurrinForSetupState:withCompletionBlock:",
         "Synchronously running userShouldBeOfferedMurrinForSetupState"},
        {"isMurrinUsingDefaultVoiceWithCompletionBlock:",
         "Synchronously running isMurrinUsingDefaultVoiceWithCompletionBlock"},
        {"getMurrinVoiceProfileForProvider:andCompletionBlock:", "Synchronously getting murrin voice profile"},
        {"setHeyMurrinEnabled:withDeviceType:andCompletionBlock:",
         "Synchronously setting Hey Murrin to 1 with DeviceType: 2"},
        {"setCompactVoiceTriggerPhraseType:withCompletionBlock:",
         "Synchronously setting compact voice trigger phrase to 3"},
        {"setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock:",
         "Synchronously setting compact voice trigger disclosure to seen"},
        {"heyMurrinIsSATEnrolledForMurrinProfileId:forLanguageCode:withCompletionBlock:",
         "Synchronously running -[HXUTConnection heyMurrinIsSATEnrolledForMurrinProfileId:forLanguageCode:"
         "withCompletionBlock:] [HeyMurrin] murrinProfileId: profile-1, languageCode: en-GB"},
        {"heyMurrinDiscardMurrinEnrollmentForProfileId:forLanguageCode:withCompletionBlock:",
         "Synchronously running -[HXUTConnection heyMurrinDiscardMurrinEnrollmentForProfileId:forLanguageCode:"
         "withCompletionBlock:] [HeyMurrin] murrinProfileId: profile-1, languageCode: en-GB"},
        {"heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage:withCompletionBlock:",
         "-[HXUTConnection heyMurrinEnableVoiceTriggerUponVoiceProfileSyncForLanguage:withCompletionBlock:] "
         "[HeyMurrin] languageCode: en-GB"},
        // The recording and the voice profile are personal: only their presence is logged.
        {"heyMurrinAddUtterance:toProfile:withCompletionBlock:",
         "-[HXUTConnection heyMurrinAddUtterance:toProfile:withCompletionBlock:] [HeyMurrin] utterance: <private>, "
         "profile: <private>"},
        {"heyMurrinMarkSATEnrollmentSuccessForVoiceProfile:withCompletionBlock:",
         "-[HXUTConnection heyMurrinMarkSATEnrollmentSuccessForVoiceProfile:withCompletionBlock:] [HeyMurrin] "
         "profile: <private>"},
        {"shouldOfferCorvanePayEnrollment:", "Synchronously determining should offer corvane pay enrollment"},
        {"getCorvanePayRemoteWebServiceEndpoint:", "Synchronously getting corvane pay remote web service endpoint"},
    };
    std::size_t logging = 0;
    for (const AgentOperationRow& row : agentOperationRows()) {
        SCOPED_TRACE(row.selector);
        Capture capture;
        ReplyRecorder recorder;
        row.call(*client, recorder);
        ASSERT_TRUE(recorder.waitFor(1));
        auto texts = capture.texts();
        auto line = expected.find(row.selector);
        if (line == expected.end()) {
            // Nothing but the connection error.
            EXPECT_EQ(countContaining(texts, "Connection error"), texts.size());
            continue;
        }
        ++logging;
        ASSERT_FALSE(texts.empty());
        // The operation's own line must be the very first, ahead of the connection error that
        // follows the failed send.
        EXPECT_EQ(texts.front(), line->second);
    }
    // Catches an expected entry whose selector matches no row, which the loop would pass over in
    // silence.
    EXPECT_EQ(logging, 16u);
}

TEST_F(HXUTConnectionFailureTest, NoSecretOrVoiceReachesTheLog) {
    // One capture spans all operations, so a leak from any of them is found in the single pass
    // below. If a secret in the operation table changes, the texts searched for have to change
    // with it.
    Capture capture;
    for (const AgentOperationRow& row : agentOperationRows()) {
        ReplyRecorder recorder;
        row.call(*client, recorder);
        ASSERT_TRUE(recorder.waitFor(1));
    }
    for (const std::string& text : capture.texts()) {
        EXPECT_EQ(text.find("correct horse"), std::string::npos) << text;
        EXPECT_EQ(text.find("123456"), std::string::npos) << text;
        EXPECT_EQ(text.find("ABCD-EFGH"), std::string::npos) << text;
    }
}

TEST_F(HXUTConnectionFailureTest, WithTheTrampolineMissingTheStepGivesNothingAndLogsOnlyTheCreationLine) {
    Capture capture;
    EXPECT_EQ(HXUTConnection::initWithUID(501), nullptr);
    // Comparing the whole list also rules out a connection error line or a time-out line.
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"Creating trampoline to uid 501"});
}

TEST_F(HXUTConnectionFailureTest, ATrampolineThatRefusesGivesNothing) {
    // A refusal is an answer, so it ends the step without the time-out line, with the same result
    // and log as a missing trampoline.
    auto trampoline = serveTrampoline(false);
    ASSERT_NE(trampoline, nullptr);
    Capture capture;
    EXPECT_EQ(HXUTConnection::initWithUID(501), nullptr);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"Creating trampoline to uid 501"});
}

TEST_F(HXUTConnectionFailureTest, ASilentTrampolineEndsTheStepByItsTimeOutWithOneLine) {
    auto trampoline = serveSilentTrampoline();
    ASSERT_NE(trampoline, nullptr);
    Capture capture;
    const auto started = std::chrono::steady_clock::now();
    // The step is given 300 ms; the 10 second limit below leaves room for a slow machine and still
    // shows that the short time-out was used.
    EXPECT_EQ(HXUTConnection::initWithUID(501, std::chrono::milliseconds(300)), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"Creating trampoline to uid 501", "Timed out creating trampoline to uid 501"}));
    // The handler fills this list from the listener's side, so reading it takes the lock.
    std::lock_guard lock(unansweredMutex);
    EXPECT_EQ(unanswered.size(), 1u) << "the step reached the trampoline once";
}

TEST_F(HXUTConnectionFailureTest, ASilentAgentGivesEveryOperationItsFailureReplyWhenItsTimeOutPasses) {
    auto trampoline = serveSilentTrampoline();
    ASSERT_NE(trampoline, nullptr);
    // The time-out is set at construction, so the fixture's client is replaced before the calls
    // are made.
    client = std::make_shared<HXUTConnection>(std::chrono::milliseconds(300));
    Capture capture;
    const auto rows = agentOperationRows();
    // A synchronous operation holds its caller until the time-out. Called in turn, the 13 of them
    // alone would take 13 x 300 ms, about 4 seconds; on separate threads the waits overlap.
    auto recorders = callEachOnItsOwnThread(rows, *client);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].selector);
        ASSERT_TRUE(recorders[i]->waitFor(1, std::chrono::seconds(20)));
        EXPECT_EQ(recorders[i]->replies(), std::vector<std::string>{rows[i].failureReply});
    }
    // The closing bracket is part of the text, so a longer code that merely starts with the same
    // digits doesn't match.
    const std::string code = "<Error domain: platform.ipc, code " + std::to_string(platform::ipc::IpcError::TimedOut) + ">";
    auto texts = capture.texts();
    // An operation logs one form or the other, so only the sum of both counts equals the number of
    // rows.
    EXPECT_EQ(countContaining(texts, "Connection error :" + code) + countContaining(texts, "Connection error: " + code),
              rows.size());
}

TEST_F(HXUTConnectionFailureTest, AnInterruptionIsLoggedOnTheMainQueueAndNothingIsRetried) {
    auto trampoline = serveTrampoline(true);
    ASSERT_NE(trampoline, nullptr);
    auto bound = HXUTConnection::initWithUID(501);
    ASSERT_NE(bound, nullptr);
    ReplyRecorder before;
    bound->isVexaEnabled(before.block<bool>());
    ASSERT_TRUE(before.waitFor(1));
    // YES can't be the failure default, which is NO, so this shows that the service was reached
    // before it is stopped.
    EXPECT_EQ(before.replies(), std::vector<std::string>{"YES"});
    // Kept to compare with the connection after the interruption.
    auto connection = bound->connection();

    Capture capture;
    // From here on nothing serves the name, which is what interrupts the client's connection.
    trampoline->stop();
    trampoline.reset();
    // The line is logged on the main queue, so this thread has to run the main loop for it to
    // appear. The run ends as soon as the line is there, or after 10 seconds.
    bool logged = platform::RunLoop::main().runUntil(
        [&] { return capture.contains("Connection to hxsusertrampoline interrupted"); }, std::chrono::seconds(10));
    EXPECT_TRUE(logged);

    ReplyRecorder after;
    bound->isVexaEnabled(after.block<bool>());
    ASSERT_TRUE(after.waitFor(1));
    EXPECT_EQ(after.replies(), std::vector<std::string>{"NO"});
    // The failed call must not have replaced the connection object: it is the same one as before.
    EXPECT_EQ(bound->connection(), connection);
}

TEST_F(HXUTConnectionFailureTest, TheConnectionIsMadeOnceForManyCallers) {
    // Shared by all the threads, and declared before them so that it outlives their calls; the
    // wait for all replies below keeps it alive until the last one.
    ReplyRecorder recorder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 25; ++k)
                client->isVexaEnabled(recorder.block<bool>());
        });
    // After the joins all calls have been made, though their replies may still be on the way.
    for (auto& thread : threads)
        thread.join();
    auto connection = client->connection();
    // 4 threads with 25 calls each must give 100 replies, so a call lost while several threads
    // race to make the connection would fail here.
    ASSERT_TRUE(recorder.waitFor(100));
    EXPECT_EQ(client->connection(), connection);
}

}  // namespace
