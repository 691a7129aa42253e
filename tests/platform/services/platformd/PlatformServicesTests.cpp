// The platform-services process on a private bus: who may call its
// interfaces, that it owns its name alone, and the program's client with its
// bounded calls.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/ipc/IpcError.h"
#include "platform/services/platformd/PlatformServices.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;
using platform::services::platformd::PlatformInterface;
using platform::services::platformd::PlatformServices;

namespace {

// Three tests run the services object inside the test process with one small probe interface, and
// reach it over a private bus through busctl, for calls as another user, or through the program's
// client. They check the caller rules, where the setup user's id comes from, and that a client
// call ends in a reply or an error even after the services have stopped. The last test starts the
// real program instead and looks at its exit statuses. The temporary root supplies the file that
// names the setup user, so writing it changes who is served.
constexpr uid_t kNobody = 65534;
constexpr const char* kProbe = "corvane.platform.Probe";

// An interface of the kind every real one is: "double" follows the default
// rule (root and the setup user), "ping" is open to every local user.
class ProbeInterface : public PlatformInterface {
public:
    // In and Out declare the wire types, and each handler answers through its reply object: 21
    // sent to "double" comes back as 42. The handlers ignore the call context because the decision
    // about callers is made in mayCall.
    ProbeInterface() {
        interface_->on("double", In<std::uint32_t>{}, Out<std::uint32_t>{},
                       [](const CallContext&, std::uint32_t n, Reply<std::uint32_t> reply) { reply(2 * n); });
        interface_->on("ping", In<>{}, Out<bool>{}, [](const CallContext&, Reply<bool> reply) { reply(true); });
    }
    std::shared_ptr<const ExportedInterface> exported() const override { return interface_; }
    // An open member is allowed before the default rule is asked, so this function does not look
    // at the uid for "ping". A caller whose uid is unknown is still refused by
    // PlatformServices::mayCall, as a test below checks.
    bool mayCall(uid_t uid, const std::string& member) const override {
        return member == "ping" || PlatformInterface::mayCall(uid, member);
    }

private:
    // Created before the constructor body runs, which registers the members on it. It is shared,
    // so the pointer given out by exported() keeps it alive as well.
    std::shared_ptr<ExportedInterface> interface_ = std::make_shared<ExportedInterface>(kProbe);
};

std::vector<std::unique_ptr<PlatformInterface>> probeOnly() {
    std::vector<std::unique_ptr<PlatformInterface>> interfaces;
    interfaces.push_back(std::make_unique<ProbeInterface>());
    return interfaces;
}

class PlatformServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        Error error;
        ASSERT_TRUE(services.start(bus.address(), &error)) << error.description();
    }

    // busctl as `uid` (nothing: as this process): exit status and output.
    std::pair<int, std::string> busctl(std::optional<uid_t> uid, std::vector<std::string> arguments) {
        // The arguments begin with the interface name, because service and object path are already
        // in place: {kProbe, "double", "u", "21"} completes the command with interface, member,
        // signature and value.
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address(), "call", PlatformServices::kServiceName,
                                         PlatformServices::kObjectPath};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProcess::run({argv, {}, uid, true}, std::chrono::seconds(20));
    }

    // The services are declared last and so destroyed first, while the bus and the root still
    // exist.
    testing_support::TempRoot root;
    PrivateBus bus;
    PlatformServices services{probeOnly()};
};

TEST_F(PlatformServicesTest, OnlyRootAndTheSetupUserAreServedUnlessTheInterfaceSaysOtherwise) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    struct Case {
        const char* what;
        std::optional<uid_t> uid;
        std::vector<std::string> call;
        std::string output;  // empty: refused
    };
    // The same call to "double" is made as root and as another user, so the uid alone explains the
    // different answers. The last case is sent by root, so its refusal comes from the interface
    // name and not from the caller.
    const std::vector<Case> cases = {
        {"root", std::nullopt, {kProbe, "double", "u", "21"}, "u 42\n"},
        {"another user", kNobody, {kProbe, "double", "u", "21"}, ""},
        {"another user, open member", kNobody, {kProbe, "ping"}, "b true\n"},
        {"an interface it does not serve", std::nullopt, {"corvane.platform.Other", "double", "u", "1"}, ""},
    };
    for (const Case& c : cases) {
        auto [status, output] = busctl(c.uid, c.call);
        // busctl prints a reply as its signature and value, hence "u 42" and a newline; a refused
        // call leaves the output empty.
        EXPECT_EQ(output, c.output) << c.what;
        EXPECT_EQ(status == 0, !c.output.empty()) << c.what;
    }
}

TEST_F(PlatformServicesTest, TheSetupUserIsTheOneTheDaemonsAnswersName) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    // SetUp has already started the services, so this passes only if they did not settle the setup
    // user's id at start. The file makes 65534 the setup user, the same uid that is refused
    // "double" in the test above.
    root.write("/var/lib/arvenel/services/corvane.hxsystemadministration.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>SetupUserUID</key><integer>65534</integer></dict></plist>
)");
    EXPECT_EQ(busctl(kNobody, {kProbe, "double", "u", "4"}).second, "u 8\n");
    EXPECT_TRUE(services.mayCall(0, kProbe, "double"));
    // A caller whose uid could not be determined is refused even the member that is open to every
    // local user.
    EXPECT_FALSE(services.mayCall(CallContext::kUnknownUid, kProbe, "ping"));
}

// Waits, bounded, for the one outcome of a client call.
struct Outcome {
    // Guards value, since a client's handler may run on another thread than the test that waits
    // for it.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::variant<Arguments, Error>> value;

    void set(std::variant<Arguments, Error> v) {
        std::lock_guard lock(mutex);
        value = std::move(v);
        changed.notify_all();
    }
    // The predicate covers an outcome that arrived before the wait began, and spurious wakeups.
    // False means nothing came in 20 seconds. After true the tests read value without the lock,
    // which relies on each call having a single outcome.
    bool wait() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return value.has_value(); });
    }
};

TEST_F(PlatformServicesTest, TheClientGetsTheReplyOrOneErrorWithinItsBound) {
    platform::platformd::PlatformServiceClient client(kProbe, bus.address());
    Outcome served;
    client.call(
        "double", {std::uint32_t{5}}, {WireType::UInt32}, [&](Arguments reply) { served.set(std::move(reply)); },
        [&](const Error& error) { served.set(error); });
    ASSERT_TRUE(served.wait());
    ASSERT_TRUE(std::holds_alternative<Arguments>(*served.value));
    EXPECT_EQ(std::get<std::uint32_t>(std::get<Arguments>(*served.value).at(0)), 10u);

    // The client and the bus stay up, so the second call meets a bus on which the service is gone.
    services.stop();
    Outcome gone;
    client.call(
        "double", {std::uint32_t{5}}, {WireType::UInt32}, [&](Arguments reply) { gone.set(std::move(reply)); },
        [&](const Error& error) { gone.set(error); }, std::chrono::seconds(5));
    // The call is bounded to 5 seconds and this wait to 20, so the client has to report the error
    // itself well before the wait gives up.
    ASSERT_TRUE(gone.wait());
    EXPECT_TRUE(std::holds_alternative<Error>(*gone.value));
}

TEST(PlatformServicesProcessTest, ServesItsNameAloneAndSaysReady) {
    testing_support::TempRoot root;
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    const std::string program = PrivateBus::buildPath("bin/hxplatformd");
    // Stays running through both checks that follow, since it must still own the name when the
    // second one tries to take it.
    ChildProcess first({{program, "--root", root.path().string()}, {}, std::nullopt, true});
    ASSERT_TRUE(first.waitForOutput("ready", std::chrono::seconds(10))) << first.output();

    // A second one cannot take the name: it says so and ends.
    EXPECT_EQ(ChildProcess::run({{program, "--root", root.path().string()}, {}, std::nullopt, true},
                                std::chrono::seconds(20))
                  .first,
              1);
    // An unknown option ends with 2, distinct from the 1 for a name already taken, so a caller can
    // tell wrong usage from a running instance.
    EXPECT_EQ(ChildProcess::run({{program, "--bogus", "x"}, {}, std::nullopt, true}, std::chrono::seconds(20)).first, 2);

    first.kill(SIGTERM);
    // Status 0 means the program handles SIGTERM and ends in order; the signal's default action
    // would kill it without a normal exit.
    EXPECT_EQ(first.wait(std::chrono::seconds(10)), 0);
}

}  // namespace
