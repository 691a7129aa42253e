// Who is calling and who is answering comes from the bus: a service sees the
// caller's real uid, refuses callers it does not allow, and a client refuses
// a service owned by the wrong user and callbacks from anyone but its service.

#include "IpcTestFixture.h"

#include "platform/fs/Root.h"
#include "platform/ipc/IpcError.h"

using namespace platform;
using namespace platform::ipc;
using namespace ipc_testing;

namespace {

// An unprivileged user id that differs from root's, which the tests themselves run under.
constexpr uid_t kNobody = 65534;

class CallerIdentityTest : public ipc_testing::IpcTest {
protected:
    // The skip leaves SetUp() before the base class has prepared anything. GoogleTest still calls
    // TearDown() after a skip, so the base class must cope with a set-up that never ran.
    void SetUp() override {
        if (::getuid() != 0)
            GTEST_SKIP() << "needs root to run a child as another user";
        IpcTest::SetUp();
    }

    // busctl, run as `uid`, calling a member of the echo service; its exit status and output.
    std::pair<int, std::string> busctl(std::optional<uid_t> uid, std::vector<std::string> arguments) {
        // Names the test's own bus, so that busctl does not go to the one of the machine or
        // session.
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProcess::run({argv, {}, uid, true}, std::chrono::seconds(20));
    }
};

TEST_F(CallerIdentityTest, TheServiceSeesTheCallersUidFromTheBus) {
    startEchoService();
    auto [status, output] = busctl(kNobody, {"call", kEchoService, kEchoPath, kEchoInterface, "whoAmI"});
    EXPECT_EQ(status, 0);
    // busctl prints the type before the value: "u" is an unsigned 32-bit integer, followed by the
    // uid.
    EXPECT_EQ(output, "u 65534\n");
}

TEST_F(CallerIdentityTest, RefusedCallersGetAccessDeniedAndAllowedOnesAnAnswer) {
    // Lets in only root. The two calls below are the same but for the user they run as, so the uid
    // alone decides the outcome.
    startEchoService(nullptr, [](const CallContext& caller) { return caller.uid == 0; });
    auto refused = busctl(kNobody, {"call", kEchoService, kEchoPath, kEchoInterface, "ping"});
    EXPECT_NE(refused.first, 0);
    EXPECT_EQ(refused.second, "");
    auto allowed = busctl(std::nullopt, {"call", kEchoService, kEchoPath, kEchoInterface, "ping"});
    EXPECT_EQ(allowed.first, 0);
    EXPECT_EQ(allowed.second, "b true\n");
}

TEST_F(CallerIdentityTest, AServiceOwnedByTheWrongUserIsNotTrusted) {
    fs::setRoot("/");  // not a sandbox: only root may own the name
    ChildProcess impostor({{PrivateBus::buildPath("tests/bin/ipc_test_service"), "test.ipc.impostor"},
                           {},
                           kNobody,
                           true});
    // Waits until the child has taken its name. Otherwise the call could fail because the name has
    // no owner, which is a different error from the one checked here.
    ASSERT_TRUE(impostor.waitForOutput("ready", std::chrono::seconds(10))) << impostor.output();
    ServiceConnection connection({"test.ipc.impostor", "/test/Echo", "test.Echo", "", 0});
    connection.resume();
    std::optional<Error> error;
    // The child is running and could answer a ping, so a reply here would mean that the client had
    // accepted the wrong owner.
    connection.sendSynchronously(call("ping", {}, {WireType::Bool}), [](Arguments) { ADD_FAILURE(); },
                                 [&](const Error& e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, IpcError::UntrustedService);
}

// The call goes round in a circle: the client calls callMeBack, the service calls poke on the
// client, and the answer to poke completes the first call. A stranger then tries poke directly.
TEST_F(CallerIdentityTest, CallbacksAreAcceptedOnlyFromTheService) {
    auto iface = echoInterface();
    std::mutex senderMutex;
    std::string clientName;
    iface->on("callMeBack", In<>{}, Out<bool>{}, [&](const CallContext& caller, Reply<bool> reply) {
        {
            // The handler does not run on the test's thread, so the name is handed over under a
            // lock.
            std::lock_guard lock(senderMutex);
            clientName = caller.sender;
        }
        // Both outcomes answer the outer call, a failure with false, so the client is not left
        // waiting if its callback is refused.
        listener->callPeer(
            caller.sender, "/test/Callback", "test.Callback", Call{"poke", {}, {WireType::Bool}, kDefaultCallTimeout},
            [reply](Arguments answer) { reply(std::get<bool>(answer[0])); }, [reply](const Error&) { reply(false); });
    });
    startEchoService(iface);

    auto callbacks = std::make_shared<ExportedInterface>("test.Callback");
    Counter pokes;
    callbacks->on("poke", In<>{}, Out<bool>{}, [&](const CallContext&, Reply<bool> reply) {
        pokes.add();
        reply(true);
    });
    auto connection = connect();
    // Exported before resume(), so the object is already there when the first callback arrives.
    connection->setExportedObject("/test/Callback", callbacks);
    connection->resume();

    bool answered = false;
    connection->sendSynchronously(call("callMeBack", {}, {WireType::Bool}),
                                  [&](Arguments reply) { answered = std::get<bool>(reply[0]); },
                                  [](const Error& e) { ADD_FAILURE() << e.description(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(pokes.count(), 1u);

    std::string target;
    {
        std::lock_guard lock(senderMutex);
        target = clientName;
    }
    // This caller is root, like the service, and uses the client's real bus name. It is refused
    // all the same: what counts is being the service's connection, not having the right uid. The
    // unchanged count shows that the handler did not run.
    auto stranger = busctl(std::nullopt, {"call", target, "/test/Callback", "test.Callback", "poke"});
    EXPECT_NE(stranger.first, 0);
    EXPECT_EQ(pokes.count(), 1u);
}

}  // namespace
