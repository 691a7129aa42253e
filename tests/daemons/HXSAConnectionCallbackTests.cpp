// The daemon's callbacks into the application: forwarded to the hosting
// application and the proximity handler while they are set, answered with
// nil or NO (window picture, exit) or logged as a fault (pairing events) when
// they are not.

#include "DaemonClientFixture.h"

#include "daemons/HXAppConnectionInterface.h"
#include "daemons/HXSAInterface.h"
#include "platform/ipc/ServiceListener.h"
#include "platform/log/Log.h"
#include "platform/proximity/ProximityMessageSession.h"
#include "support/fakes/FakeDrummetHostingApp.h"
#include "support/fakes/FakeProximitySetupManager.h"

using namespace daemons_testing;
using platform::Value;
using platform::ipc::Arguments;
using platform::ipc::Call;
using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using platform::log::Capture;

namespace {

// The hosting application answers a window picture and agrees to exit.
std::shared_ptr<fakes::FakeDrummetHostingApp> makeHostingApp() {
    // Only the window picture gets a scripted answer here. Nothing is scripted for the exit call,
    // although the test below expects YES for it.
    auto app = std::make_shared<fakes::FakeDrummetHostingApp>();
    app->answers.set("getDrummetWindowRepresentationFromApp", Value::dictionary({{"screen", 1}, {"x", 10}, {"y", 20}}));
    return app;
}

using RecordingProximityHandler = fakes::FakeProximitySetupManager;

using HXSAConnectionCallbackTest = DaemonClientTest;

// The same two questions are asked in three states: before an application is set, while one is
// alive, and after its last owner lets go.
TEST_F(HXSAConnectionCallbackTest, WindowPictureAndExitGoToTheHostingApplicationWhileItIsSet) {
    startDaemon();
    // Each question gets a recorder of its own, so index 0 is the answer to this call and not to
    // an earlier one. If no reply arrives, at(0) throws and ends the test rather than handing back
    // an empty string.
    auto ask = [&](bool picture) {
        ReplyRecorder recorder;
        if (picture)
            client->getDrummetWindowRepresentation(recorder.block<Value>());
        else
            client->tellDrummetAppToQuit(recorder.block<bool>());
        EXPECT_TRUE(recorder.waitFor(1));
        return recorder.replies().at(0);
    };
    // Before the first pane: nil and NO, and the application keeps running.
    EXPECT_EQ(ask(true), "nil");
    EXPECT_EQ(ask(false), "NO");

    // This local shared_ptr keeps the application alive, because the client holds it weakly. A
    // temporary passed straight to setHostingApp could be gone before the next question.
    auto app = makeHostingApp();
    client->setHostingApp(app);
    // The recorder keeps replies as text, so the expected dictionary is compared through its
    // description as well.
    EXPECT_EQ(ask(true), Value::dictionary({{"screen", 1}, {"x", 10}, {"y", 20}}).description());
    EXPECT_EQ(ask(false), "YES");
    // The exit question was asked twice, but the first time no application was set. The count of 1
    // shows that the early NO was answered without reaching this object.
    EXPECT_EQ(app->calls.countOperation("exitDrummetApp"), 1u);

    app.reset();  // the weak reference is gone: back to the defaults
    EXPECT_EQ(ask(true), "nil");
}

// A paired phone's session, sealed as the daemon sends it: its token a secret.
platform::ipc::SecretDictionary pairedSession() {
    // The nested IdentityToken is the value that must stay hidden; the test on the handler's log
    // searches for exactly this text.
    return platform::proximity::sealMessageSession(Value::dictionary(
        {{"Identifier", "s-7"},
         {"Account", Value::dictionary({{"AccountName", "ada@cloud.example"}, {"IdentityToken", "tok-4711"}})}}));
}

// A daemon of the test's own, which answers establishConnection: after sending
// every pairing callback to its caller.
class PairingDaemon {
public:
    // The handler runs the whole pairing exchange inside one call: it sends six callbacks to the
    // sender and answers true once all six have ended. A client that has its YES has therefore
    // finished with every callback. The handler captures this, so the object has to stay at the
    // address where it was built.
    PairingDaemon() {
        auto iface = std::make_shared<platform::ipc::ExportedInterface>(kHXSAInterfaceName);
        iface->on("establishConnection:", In<>{}, Out<bool>{}, [this](const CallContext& caller, Reply<bool> reply) {
            // The members are named in their wire form, with underscores in place of the colons.
            // The order of this list is the order of sending, which the test compares with the
            // handler's log.
            const std::vector<Call> callbacks = {
                {"proximityPINCodeTypeChanged_", {std::int32_t{2}}, {}, platform::ipc::kDefaultCallTimeout},
                {"proximityDisplayCode_", {Value("4711")}, {}, platform::ipc::kDefaultCallTimeout},
                {"proximitySessionReady_", {pairedSession()}, {}, platform::ipc::kDefaultCallTimeout},
                {"proximitySessionLost", {}, {}, platform::ipc::kDefaultCallTimeout},
                {"overrideQVSInformation_", {Value::dictionary({{"lang", "de"}})}, {}, platform::ipc::kDefaultCallTimeout},
                {"progressUpdate_status_forUUID_", {0.5, Value::dictionary(), Value("U-1")}, {}, platform::ipc::kDefaultCallTimeout},
            };
            // The count starts at 6, one for each callback, and is shared because the completions
            // outlive this handler's stack frame. It is atomic since completions may run on
            // different threads.
            auto left = std::make_shared<std::atomic<int>>(static_cast<int>(callbacks.size()));
            for (const Call& callback : callbacks) {
                auto done = [left, reply] {
                    // The decrement and the test are one atomic step, so just the completion that
                    // takes the count from 1 to 0 sends the reply.
                    if (--*left == 0)
                        reply(true);
                };
                // Success and failure both count as done. A callback the client rejects would
                // otherwise leave the count above zero and the caller without its reply.
                listener->callPeer(caller.sender, kHXAppConnectionObjectPath, kHXAppConnectionInterfaceName, callback,
                                   [done](Arguments) { done(); }, [done](const platform::Error&) { done(); });
            }
        });
        platform::Error error;
        // The listener is stored before resume starts delivery, because the handler reaches the
        // caller through this member. On failure it stays null, which the tests assert on before
        // going further.
        listener = platform::ipc::ServiceListener::make({kHXSAServiceName, kHXSAObjectPath, "", nullptr}, iface,
                                                        nullptr, &error);
        if (listener)
            listener->resume();
    }
    std::unique_ptr<platform::ipc::ServiceListener> listener;
};

TEST_F(HXSAConnectionCallbackTest, PairingEventsReachTheProximityHandlerInOrder) {
    PairingDaemon daemon;
    ASSERT_TRUE(daemon.listener);
    auto handler = std::make_shared<RecordingProximityHandler>();
    client->setProximityHandler(handler);
    std::vector<std::pair<float, std::string>> progress;
    std::mutex progressMutex;
    // Progress goes to a block looked up by identifier, not to the proximity handler, so it is
    // collected separately. The mutex is needed because the block may run on another thread than
    // the test.
    client->setProgressBlocks({{"U-1", [&](float fraction, const Value&) {
                                    std::lock_guard lock(progressMutex);
                                    progress.emplace_back(fraction, "U-1");
                                }}});
    ReplyRecorder recorder;
    client->establishConnection(recorder.block<bool>());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.replies()[0], "YES");
    // Six callbacks were sent but five lines are expected, since progressUpdate goes to the
    // progress block.
    EXPECT_EQ(handler->calls.lines(),
              (std::vector<std::string>{"proximityPINCodeTypeChanged 2", "proximityDisplayCode 4711",
                                        "proximitySessionReady " + pairedSession().description(),
                                        "proximitySessionLost",
                                        "overrideQVSInformation " + Value::dictionary({{"lang", "de"}}).description()}));
    // The token crossed the bus as a secret: the handler never holds it as a value.
    const std::string ready = handler->calls.lines()[2];
    EXPECT_NE(ready.find("<private>"), std::string::npos) << ready;
    EXPECT_EQ(ready.find("tok-4711"), std::string::npos) << ready;
    std::lock_guard lock(progressMutex);
    // 0.5 crosses as a double and arrives as a float. It is a power of two and so exact in both,
    // which makes the comparison by equality sound.
    EXPECT_EQ(progress, (std::vector<std::pair<float, std::string>>{{0.5f, "U-1"}}));
}

TEST_F(HXSAConnectionCallbackTest, PairingEventsWithoutAHandlerLogOneFaultEach) {
    PairingDaemon daemon;
    ASSERT_TRUE(daemon.listener);
    // The capture has to exist before establishConnection, as the faults are logged while that
    // call is still in progress.
    Capture capture;
    ReplyRecorder recorder;
    client->establishConnection(recorder.block<bool>());
    ASSERT_TRUE(recorder.waitFor(1));
    for (const char* name : {"-[HXSAConnection proximityPINCodeTypeChanged:]", "-[HXSAConnection proximityDisplayCode:]",
                             "-[HXSAConnection proximitySessionReady:]", "-[HXSAConnection proximitySessionLost]",
                             "-[HXSAConnection overrideQVSInformation:]"}) {
        std::string fault = std::string("Log fault in function: ") + name + ", at line: ";
        std::string text = std::string("Somehow attempting to call ") + name + " without a proximity manager";
        auto texts = capture.texts();
        // Both parts must occur in the same log entry. Counting entries, rather than searching for
        // one, also catches a fault that is logged twice.
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& t) {
                                    return t.find(fault) != std::string::npos && t.find(text) != std::string::npos;
                                }),
                  1)
            << name;
    }
}

TEST_F(HXSAConnectionCallbackTest, ProgressUpdatesWithoutARegisteredHandlerHaveNoEffect) {
    EXPECT_TRUE(client->progressBlocks().empty());
    // The callback is invoked directly on the client, with no daemon involved. An unknown
    // identifier must be ignored and must not add an entry to the table of blocks.
    client->progressUpdate(0.3f, Value::dictionary(), "any-uuid");
    EXPECT_TRUE(client->progressBlocks().empty());
}

}  // namespace
