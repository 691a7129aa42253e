// A service client's calls keep their order and get one outcome each, across
// the moment its connection is made on the client's own queue: the calls
// made before it is up wait there, the later ones go straight to it, and a
// waiting call is answered before a synchronous one made after it.

#include "IpcTestFixture.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ipc/ServiceClient.h"

#include <thread>

using namespace platform;
using namespace platform::ipc;
using namespace ipc_testing;

namespace {

class ServiceClientTest : public IpcTest {
protected:
    // The echo service, which also records the numbers "record:" brings, in arrival order.
    void startRecordingService() {
        auto iface = echoInterface();
        iface->on("record:", In<Value>{}, Out<bool>{}, [this](const CallContext&, Value value, Reply<bool> reply) {
            {
                std::lock_guard lock(recordedMutex);
                recorded.push_back(value.integerValue().value_or(-1));
            }
            reply(true);
        });
        // One call at a time, in the order the bus brought them.
        Error error;
        listener = ServiceListener::make({kEchoService, kEchoPath, "", DispatchQueue::makeSerial("test.ipc.record")},
                                         iface, nullptr, &error);
        ASSERT_TRUE(listener) << error.description();
        listener->resume();
    }
    std::vector<std::int64_t> recordedNumbers() {
        std::lock_guard lock(recordedMutex);
        return recorded;
    }

    std::mutex recordedMutex;
    std::vector<std::int64_t> recorded;
};

TEST_F(ServiceClientTest, CallsKeepTheirOrderAcrossTheFirstConnection) {
    startRecordingService();
    ServiceClient client(ServiceConnection::Options{kEchoService, kEchoPath, kEchoInterface, "", ::getuid()});
    constexpr std::int64_t kCalls = 400;
    Counter replies, errors;
    // From the very first call, while the connection is still being made,
    // and on after it is up.
    for (std::int64_t i = 0; i < kCalls; ++i) {
        client.send(call("record_", {Value(i)}, {WireType::Bool}), [&replies](Arguments) { replies.add(); },
                    [&errors](const Error& error) {
                        ADD_FAILURE() << error.description();
                        errors.add();
                    });
        if (i == kCalls / 2) std::this_thread::yield();
    }
    ASSERT_TRUE(replies.waitFor(kCalls)) << replies.count() << " replies, " << errors.count() << " errors";
    EXPECT_EQ(errors.count(), 0u);
    std::vector<std::int64_t> expected(kCalls);
    for (std::int64_t i = 0; i < kCalls; ++i) expected[i] = i;
    EXPECT_EQ(recordedNumbers(), expected);
}

TEST_F(ServiceClientTest, ASynchronousCallComesAfterTheCallsMadeBeforeIt) {
    startRecordingService();
    ServiceClient client(ServiceConnection::Options{kEchoService, kEchoPath, kEchoInterface, "", ::getuid()});
    Counter outcomes;
    for (std::int64_t i = 0; i < 5; ++i)
        client.send(call("record_", {Value(i)}, {WireType::Bool}), [&outcomes](Arguments) { outcomes.add(); },
                    [&outcomes](const Error&) { outcomes.add(); });
    auto answer = client.ask(call("record_", {Value(std::int64_t{99})}, {WireType::Bool}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(recordedNumbers(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 99}));
    EXPECT_TRUE(outcomes.waitFor(5));
}

TEST_F(ServiceClientTest, AClientGoneWithCallsWaitingStillAnswersEachOnce) {
    startRecordingService();
    Counter outcomes;
    {
        ServiceClient client(ServiceConnection::Options{kEchoService, kEchoPath, kEchoInterface, "", ::getuid()});
        for (std::int64_t i = 0; i < 20; ++i)
            client.send(call("record_", {Value(i)}, {WireType::Bool}), [&outcomes](Arguments) { outcomes.add(); },
                        [&outcomes](const Error&) { outcomes.add(); });
    }
    EXPECT_TRUE(outcomes.waitFor(20));
    EXPECT_EQ(outcomes.count(), 20u);
}

}  // namespace
