// A service that only passes calls on to a peer may do it on the bus's loop
// thread: its member runs as the call is read and the peer's answer is
// relayed as it is read, so neither waits for the service's work queue.

#include "IpcTestFixture.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ipc/IpcError.h"

#include <future>

using namespace platform;
using namespace platform::ipc;
using namespace ipc_testing;

namespace {

constexpr const char* kRelayService = "test.ipc.relay";

class LoopRelayTest : public IpcTest {
protected:
    // The relay: "echo:" on its loop, passed on to the echo service; "ping"
    // as an ordinary member, on the relay's serial queue.
    void startRelay() {
        auto iface = std::make_shared<ExportedInterface>(kEchoInterface);
        iface->addOnLoop(MemberDescription{"echo:", {WireType::Object}, {WireType::Object}, {}},
                         [this](const CallContext&, Arguments arguments, Replier replier) {
                             Call onward{MemberDescription{"echo:", {}, {}, {}}.memberName(), std::move(arguments), {WireType::Object}, std::chrono::seconds(20)};
                             onward.answerOnLoop = true;
                             relay->callPeer(
                                 kEchoService, kEchoPath, kEchoInterface, std::move(onward),
                                 [replier](Arguments reply) { replier.reply(std::move(reply)); },
                                 [replier](const Error& error) { replier.fail("test.Error", error.description()); });
                         });
        iface->on("ping", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) { reply(true); });
        Error error;
        relay = ServiceListener::make({kRelayService, kEchoPath, "", relayQueue}, iface, nullptr, &error);
        ASSERT_TRUE(relay) << error.description();
        relay->resume();
    }

    // Holds the relay's queue until release(): a bounded wait, so a failing
    // test still ends.
    void blockRelayQueue() {
        relayQueue->async([released = released.get_future().share()] {
            released.wait_for(std::chrono::seconds(30));
        });
    }
    void release() { released.set_value(); }

    void TearDown() override {
        if (relay)
            relay->stop();
        IpcTest::TearDown();
    }

    QueuePtr relayQueue = DispatchQueue::makeSerial("test.ipc.relay", QoS::UserInitiated);
    std::unique_ptr<ServiceListener> relay;
    std::promise<void> released;
};

TEST_F(LoopRelayTest, ACallPassedOnFromTheLoopIsAnsweredWhileTheRelaysQueueIsBusy) {
    startEchoService();
    startRelay();
    ASSERT_FALSE(HasFatalFailure());
    blockRelayQueue();

    ServiceConnection client{{kRelayService, kEchoPath, kEchoInterface, "", ::getuid()}};
    client.resume();
    for (const Value& value : {Value("Ada"), Value::dictionary({{"uid", Value(501)}})}) {
        std::optional<Value> echoed;
        client.sendSynchronously(call(MemberDescription{"echo:", {}, {}, {}}.memberName(), packArguments(value), {WireType::Object}, std::chrono::seconds(10)),
                                 [&](Arguments reply) { echoed = std::get<Value>(reply.at(0)); },
                                 [](const Error& error) { ADD_FAILURE() << error.description(); });
        EXPECT_EQ(echoed, value);
    }

    // The ordinary member still runs on the queue, once it is free.
    Counter pinged;
    client.send(call("ping", {}, {WireType::Bool}), [&](Arguments) { pinged.add(); },
                [](const Error& error) { ADD_FAILURE() << error.description(); });
    release();
    EXPECT_TRUE(pinged.waitFor(1));
}

}  // namespace
