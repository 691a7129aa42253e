// With no daemon answering, every operation calls its reply exactly once with
// its failure reply, logs the wrapper's line (and its own fault, for five),
// and the synchronous ones return only after that reply.

#include "DaemonClientFixture.h"
#include "OperationTable.h"

#include "daemons/HXSAInterface.h"
#include "platform/log/Log.h"

#include <map>

using namespace daemons_testing;
using platform::log::Capture;

namespace {

// The text stops before the code, so it matches whichever transport error the missing daemon leads
// to.
constexpr const char* kLaunchError = "Error launching hxsystemadmininstration: <Error domain: platform.ipc, code ";

// Counts the entries that contain the part, not its occurrences: an entry holding it twice counts
// once.
std::size_t countContaining(const std::vector<std::string>& texts, const std::string& part) {
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

class HXSAConnectionFailureTest : public DaemonClientTest {
protected:
    // Every earlier failure handler has run once this operation's reply has
    // arrived: they all run, in order, on the connection's queue.
    void barrier() {
        ReplyRecorder recorder;
        client->establishConnection(recorder.block<bool>());
        ASSERT_TRUE(recorder.waitFor(1));
    }
};

// The other tests walk the table, so an operation left out of it would go untested without notice.
// Comparing selectors index by index catches a gap, a duplicate and a changed order.
TEST_F(HXSAConnectionFailureTest, TheTableCoversEveryOperationInDeclarationOrder) {
    auto rows = operationRows();
    const auto& operations = HXSAOperations();
    ASSERT_EQ(operations.size(), 66u);
    ASSERT_EQ(rows.size(), operations.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].selector, operations[i].member.selector);
    std::size_t synchronous = std::count_if(operations.begin(), operations.end(), [](auto& op) { return op.synchronous; });
    EXPECT_EQ(synchronous, 5u);
}

TEST_F(HXSAConnectionFailureTest, EveryOperationRepliesItsFailureDefaultOnce) {
    for (const OperationRow& row : operationRows()) {
        SCOPED_TRACE(row.selector);
        const HXSAOperation* operation = HXSAOperationForSelector(row.selector);
        ASSERT_NE(operation, nullptr);
        // The capture is made anew for each row, so the counts below cover this operation and the
        // barrier alone.
        Capture capture;
        ReplyRecorder recorder;
        row.call(*client, recorder);
        // This is checked before the barrier, because afterwards even a reply that came too late
        // would have arrived.
        if (operation->synchronous && !row.failureReply.empty()) {
            EXPECT_EQ(recorder.replies().size(), 1u) << "a synchronous operation returned before its reply";
        }
        // The barrier is itself an operation that fails, so it adds one launch line of its own to
        // the capture.
        barrier();
        auto replies = recorder.replies();
        if (row.failureReply.empty()) {
            EXPECT_TRUE(replies.empty());
        } else {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0], row.failureReply);
        }
        // The wrapper logs once per operation (twice with the barrier's own),
        // except for the computer name, whose handler only traces.
        std::size_t expectedLaunchLines = row.selector == "setQuennetComputerName" ? 1 : 2;
        EXPECT_EQ(countContaining(capture.texts(), kLaunchError), expectedLaunchLines);
        if (operation->faultText) {
            // The fault text is a format string whose placeholder takes the error. "Error
            // activating proximity: {}" becomes "Error activating proximity: <Error domain:
            // platform.ipc, code", left open at the end so that any code matches.
            std::string fault = fmt::format(fmt::runtime(operation->faultText), "<Error domain: platform.ipc, code");
            EXPECT_EQ(countContaining(capture.texts(), fault), 1u);
            EXPECT_EQ(countContaining(capture.texts(), "Log fault in function: -[HXSAConnection " + row.selector), 1u);
        }
    }
}

TEST_F(HXSAConnectionFailureTest, TheFiveFaultTextsAreTheOperationsOwn) {
    std::map<std::string, std::string> faults;
    for (const HXSAOperation& operation : HXSAOperations()) {
        if (operation.faultText)
            faults[operation.member.selector] = operation.faultText;
    }
    // The texts are spelled out here because the test above takes them from the operations table
    // and would accept any wording found there. Comparing the whole map also fails on a sixth
    // fault.
    EXPECT_EQ(faults, (std::map<std::string, std::string>{
                          {"setTestingModeEnablement:", "Error setting testing mode: {}"},
                          {"activateProximityServerWithCompletion:", "Error activating proximity: {}"},
                          {"invalidateProximitySessionWithCompletion:", "Error invalidating proximity: {}"},
                          {"retrieveMessageSessionWithCompletion:", "Error fetching proximity session: {}"},
                          {"prepareForCorvaneAccountSignInWithCompletion:", "Error fetching proximity session: {}"},
                      }));
}

TEST_F(HXSAConnectionFailureTest, SettingTheComputerNameBeforeAnyOperationSendsNothing) {
    Capture capture;
    // This operation does not open a connection of its own accord: with none made yet it returns
    // without sending or logging, and the connection stays null.
    client->setQuennetComputerName();
    EXPECT_EQ(client->connection(), nullptr);
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(HXSAConnectionFailureTest, ManyOperationsBeforeTheFirstReplyMakeOneConnection) {
    ReplyRecorder recorder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads with 25 calls each race to be the first to need the connection. All 100
            // must get a reply.
            for (int k = 0; k < 25; ++k)
                client->shutdown(recorder.block<bool>());
        });
    for (auto& thread : threads)
        thread.join();
    auto connection = client->connection();
    ASSERT_TRUE(recorder.waitFor(100));
    // The pointer taken before the replies were awaited must still be the current one: failed
    // calls do not replace the connection.
    EXPECT_EQ(client->connection(), connection);
    EXPECT_EQ(HXSAConnection::sharedConnection(), HXSAConnection::sharedConnection());
}

TEST_F(HXSAConnectionFailureTest, AfterInvalidationNoNewConnectionIsMadeAndOperationsStillFail) {
    // The barrier makes the client create its connection, so there is one to invalidate when the
    // bus goes away.
    barrier();
    auto connection = client->connection();
    bus.kill();
    // The connection notices the loss on its own time, so it is polled in steps of 10 ms for at
    // most about 5 seconds.
    for (int i = 0; i < 500 && !connection->isInvalidated(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the bus dropping us is a real event
    ASSERT_TRUE(connection->isInvalidated());
    ReplyRecorder recorder;
    client->getDrummetUser(recorder.block<bool, std::uint64_t, std::uint64_t, platform::Value, std::uint32_t>());
    client->createVornelUsersWithInfo({}, recorder.block<bool, bool>());
    ASSERT_TRUE(recorder.waitFor(2));
    auto replies = recorder.replies();
    // After sorting, "NO, 0, 0, nil, 0" comes before "NO, NO", because the digit 0 sorts before
    // the letter N.
    std::sort(replies.begin(), replies.end());  // the synchronous one may answer first
    EXPECT_EQ(replies, (std::vector<std::string>{"NO, 0, 0, nil, 0", "NO, NO"}));
    // The client keeps the invalidated connection rather than opening another, and later
    // operations fail through it.
    EXPECT_EQ(client->connection(), connection);
}

}  // namespace
