// corvane.platform.NetworkConfiguration in the real process on a private bus:
// it refuses callers other than root and the setup user, refuses documents
// with a bad value without writing anything, and stores a valid one.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/netconfig/NetworkConfigurationDocument.h"
#include "platform/services/platformd/NetworkConfigurationInterface.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using namespace platform::netconfig;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;
using platform::services::platformd::NetworkConfigurationInterface;

namespace {

// Each test starts the platform services program as a child over a temporary root and a private
// bus, sends it configuration documents and looks at the file it leaves. Documents are built from
// the inside out: a service, then the set around it, then the whole. Requests go through the
// asynchronous client, which call() turns into a blocking one, or through busctl where the caller
// must be another user. The file is read by the test process itself, so both processes have to
// work under the same root.
constexpr uid_t kNobody = 65534;

// Without a dns argument the DNS entry is still present, as an empty dictionary. The callers vary
// just the IPv4 and DNS parts, so a refusal can be traced to the value they put there.
Value wiredService(Value ipv4, Value dns = Value::dictionary()) {
    return Value::dictionary({
        {kServiceID, "service-en0"},
        {kName, "Ethernet"},
        {kEnabled, true},
        {kInterface, Value::dictionary({{kDeviceName, "en0"}, {kType, kEthernet}})},
        {kIPv4, std::move(ipv4)},
        {kDNS, std::move(dns)},
    });
}

// The current set's name has to be a key of the sets dictionary, which is why "automatic" appears
// twice; a document naming a set that is not there is one of the refused cases below.
Value documentWith(Value service) {
    return Value::dictionary({
        {kCurrentSet, "automatic"},
        {kSets, Value::dictionary({{"automatic", Value::dictionary({{kName, "Automatic"},
                                                                   {kServices, Value::array({std::move(service)})}})}})},
    });
}

Value manualDocument() {
    return documentWith(wiredService(
        Value::dictionary({{kConfigMethod, kMethodManual},
                           {kAddresses, Value::array({"192.168.1.20"})},
                           {kSubnetMasks, Value::array({"255.255.255.0"})},
                           {kRouter, "192.168.1.1"}}),
        Value::dictionary({{kServerAddresses, Value::array({"192.168.1.1", "2001:db8::53"})},
                           {kSearchDomains, Value::array({"example.com"})}})));
}

class NetworkConfigurationInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        // The child is given this test's root directory, so what it writes is what stored() reads
        // here.
        process = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxplatformd"), "--root", root.path().string()}, {}, std::nullopt, true});
        // The program prints this word once it serves; a call sent earlier could find nobody
        // owning the name.
        ASSERT_TRUE(process->waitForOutput("ready", std::chrono::seconds(10))) << process->output();
    }

    // A call as this process (root, or the services' own user); the reply or the error.
    std::variant<bool, Error> call(const std::string& member, Arguments arguments) {
        // Both handlers below refer to this promise on the stack, and it takes a single value, so
        // just one of them may run, and once. Waiting on its future makes the call synchronous.
        std::promise<std::variant<bool, Error>> outcome;
        client.call(
            member, std::move(arguments), {WireType::Bool},
            [&](Arguments reply) { outcome.set_value(std::get<bool>(reply.at(0))); },
            [&](const Error& error) { outcome.set_value(error); });
        auto future = outcome.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }
    // Reads the file anew on each use and is empty when there is none, which the refusal test
    // relies on.
    std::optional<Value> stored() { return fs::readPropertyListFile(configurationPath()); }

    // Declaration order sets the teardown: the client goes first, then the child process, then the
    // bus and the root they used. The process pointer stays null until SetUp fills it.
    testing_support::TempRoot root;
    PrivateBus bus;
    std::unique_ptr<ChildProcess> process;
    platformd::PlatformServiceClient client{NetworkConfigurationInterface::kInterfaceName, bus.address()};
};

TEST_F(NetworkConfigurationInterfaceTest, StoresAValidConfigurationUnderTheRootAndAppliesIt) {
    // This has to come before the commit: the root is new for each test, so there is no
    // configuration to apply yet and an error is the right answer.
    EXPECT_TRUE(std::holds_alternative<Error>(call("applyConfiguration", {})));  // nothing committed yet
    auto committed = call("commitConfiguration_", {manualDocument()});
    // The message after << is evaluated on failure alone, when the variant does hold an Error;
    // otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<bool>(committed)) << std::get<Error>(committed).description();
    EXPECT_TRUE(std::get<bool>(committed));
    EXPECT_EQ(configurationPath(), root / "/var/lib/arvenel/services/network-configuration.plist");
    // Compares the whole document, so a key dropped, added or rewritten on the way to disk fails
    // here.
    EXPECT_EQ(stored(), manualDocument());
    auto applied = call("applyConfiguration", {});
    ASSERT_TRUE(std::holds_alternative<bool>(applied));
    EXPECT_TRUE(std::get<bool>(applied));
}

TEST_F(NetworkConfigurationInterfaceTest, RefusesEveryBadValueAndWritesNothing) {
    auto ipv4 = [](std::initializer_list<std::pair<const std::string, Value>> extra) {
        Dictionary d{{kConfigMethod, Value(kMethodManual)}};
        for (const auto& [k, v] : extra)
            d[k] = v;
        return Value(std::move(d));
    };
    struct Case {
        const char* what;
        Value document;
    };
    // Each entry aims at one rule. The long client id has 256 characters, one more than the 255
    // bytes a single DHCP option can hold, and the address outside ASCII ends in two bytes above
    // 0x7f.
    const std::vector<Case> cases = {
        {"not a dictionary", Value("config")},
        {"router with a prefix", documentWith(wiredService(ipv4({{kRouter, "10.0.0.1/24"}})))},
        {"router not an address", documentWith(wiredService(ipv4({{kRouter, "gateway"}})))},
        {"address outside ASCII", documentWith(wiredService(ipv4({{kAddresses, Value::array({"10.0.0.\xd9\xa1"})}})))},
        {"name server not an address",
         documentWith(wiredService(ipv4({}), Value::dictionary({{kServerAddresses, Value::array({"dns.example"})}})))},
        {"search domain not a host name",
         documentWith(wiredService(ipv4({}), Value::dictionary({{kSearchDomains, Value::array({"a b;rm -rf"})}})))},
        {"client id not printable", documentWith(wiredService(ipv4({{kDHCPClientID, "id\n"}})))},
        {"client id too long", documentWith(wiredService(ipv4({{kDHCPClientID, std::string(256, 'x')}})))},
        {"unknown method", documentWith(wiredService(Value::dictionary({{kConfigMethod, "Magic"}})))},
        {"unknown key", documentWith(wiredService(ipv4({{"Script", "/bin/sh"}})))},
        {"device name with a path", documentWith(Value::dictionary({
                                        {kServiceID, "s"}, {kName, "x"},
                                        {kInterface, Value::dictionary({{kDeviceName, "../en0"}, {kType, kEthernet}})}}))},
        {"current set missing", Value::dictionary({{kCurrentSet, "other"}, {kSets, Value::dictionary()}})},
    };
    // All cases go to the same process and root. Since none may write, the missing file is checked
    // after each one, and the first message that reports a file names the case that let it
    // through.
    for (const Case& c : cases) {
        auto outcome = call("commitConfiguration_", {c.document});
        ASSERT_TRUE(std::holds_alternative<Error>(outcome)) << c.what;
        // Looking for the error's name tells a refused value from other failures, such as a
        // timeout or a refused caller, which would also arrive as an Error.
        EXPECT_NE(std::get<Error>(outcome).description().find("NetworkConfiguration.Error.InvalidValue"),
                  std::string::npos)
            << c.what << ": " << std::get<Error>(outcome).description();
        EXPECT_FALSE(stored()) << c.what;
    }
}

TEST_F(NetworkConfigurationInterfaceTest, CallersOtherThanRootAndTheSetupUserAreRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    // Something valid is committed first, so the refused apply below cannot be failing merely for
    // want of a configuration, and there is a file whose content can be seen to stay the same.
    ASSERT_TRUE(std::holds_alternative<bool>(call("commitConfiguration_", {manualDocument()})));
    // Runs busctl as the given user; the member name comes first in the list, followed by its
    // signature and arguments, if it has them.
    auto busctl = [&](std::optional<uid_t> uid, std::vector<std::string> member) {
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address(), "call", "corvane.platform",
                                         "/corvane/platform", NetworkConfigurationInterface::kInterfaceName};
        argv.insert(argv.end(), member.begin(), member.end());
        return ChildProcess::run({argv, {}, uid, true}, std::chrono::seconds(20));
    };
    EXPECT_NE(busctl(kNobody, {"applyConfiguration"}).first, 0);
    EXPECT_NE(busctl(kNobody, {"commitConfiguration_", "v", "s", "x"}).first, 0);
    EXPECT_EQ(stored(), manualDocument());
    // The same command without another uid succeeds, which shows that the failures above come from
    // who is calling and not from how busctl is used.
    EXPECT_EQ(busctl(std::nullopt, {"applyConfiguration"}).second, "b true\n");
}

}  // namespace
