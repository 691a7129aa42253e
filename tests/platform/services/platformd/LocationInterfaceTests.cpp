// The location interface on a private bus: who may switch the machine's
// location setting, which values it takes, and what it writes.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/foundation/PropertyList.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/location/LocationServicesFile.h"
#include "platform/services/platformd/LocationInterface.h"
#include "platform/services/platformd/PlatformServices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;
using platform::location::LocationServicesFile;
using platform::services::platformd::LocationInterface;
using platform::services::platformd::PlatformInterface;
using platform::services::platformd::PlatformServices;

namespace {

// Each test gets its own temporary root and private bus, with the platform services running in the
// test process and serving the location interface alone. The first test goes over the bus: busctl
// runs as a child under a chosen user id, its output and exit status are compared, and the setting
// is read back through LocationServicesFile. The other two call the interface object or the file
// class directly, on a property list planted under the root. That root is the shared state, so a
// file has to be written before the call that depends on it.
constexpr uid_t kSetupUser = 34;  // users the machine has (busctl runs as them)
constexpr uid_t kTarget = 38;
constexpr uid_t kStranger = 65534;

// The vector is filled with push_back because a braced list would have to copy its elements, and a
// unique_ptr can only be moved.
std::vector<std::unique_ptr<PlatformInterface>> locationOnly() {
    std::vector<std::unique_ptr<PlatformInterface>> interfaces;
    interfaces.push_back(std::make_unique<LocationInterface>());
    return interfaces;
}

class LocationInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The daemon's answers name the setup user and a per-user session
        // whose target is kTarget.
        root.write("/var/lib/arvenel/services/corvane.hxsystemadministration.plist",
                   plist::serialize(Value::dictionary(
                       {{"SetupUserUID", static_cast<std::int64_t>(kSetupUser)},
                        {"DrummetUser", Value::dictionary({{"PrimaryType", 1},
                                                           {"SecondaryType", 9},
                                                           {"TargetUID", static_cast<std::int64_t>(kTarget)}})}})));
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no call is made
        // to a bus or service that did not start.
        ASSERT_TRUE(bus.running());
        Error error;
        ASSERT_TRUE(services.start(bus.address(), &error)) << error.description();
    }

    // Gives busctl's exit status and what it printed. The words in value follow the member name as
    // signature and arguments, so {"v", "b", "true"} ends the command with
    // "setLocationServicesEnabled_ v b true". Without a uid the child keeps this process's user.
    std::pair<int, std::string> setEnabled(std::optional<uid_t> uid, std::vector<std::string> value) {
        std::vector<std::string> argv = {"busctl",
                                         "--address=" + bus.address(),
                                         "call",
                                         PlatformServices::kServiceName,
                                         PlatformServices::kObjectPath,
                                         "corvane.platform.Location",
                                         "setLocationServicesEnabled_"};
        argv.insert(argv.end(), value.begin(), value.end());
        return ChildProcess::run({argv, {}, uid, true}, std::chrono::seconds(20));
    }

    // Members are destroyed in reverse order, so the services go before the bus they are connected
    // to, and the root directory goes last.
    testing_support::TempRoot root;
    PrivateBus bus;
    PlatformServices services{locationOnly()};
};

}  // namespace

TEST_F(LocationInterfaceTest, RootTheSetupUserAndTheTargetUserSwitchItAStrangerAndAWrongTypeAreRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    // The value travels as a variant carrying the property-list encoding of a
    // boolean, as the program's client sends it; "v b true" is that encoding.
    struct Case {
        const char* what;
        std::optional<uid_t> uid;
        std::vector<std::string> value;
        std::string output;  // empty: refused
        bool fileAfter;
    };
    // The order matters, since the cases share one file and fileAfter is the state left by all
    // cases so far. The stranger asks for false while the setting is true, and the two wrong types
    // arrive while it is false, so a wrongly accepted "yes" or 1 would show as a change.
    const std::vector<Case> cases = {
        {"root switches it on", std::nullopt, {"v", "b", "true"}, "b true\n", true},
        {"a stranger is refused and nothing changes", kStranger, {"v", "b", "false"}, "", true},
        {"the setup user switches it off", kSetupUser, {"v", "b", "false"}, "b false\n", false},
        {"a string is no boolean", std::nullopt, {"v", "s", "yes"}, "", false},
        {"a number is no boolean", kTarget, {"v", "x", "1"}, "", false},
        {"the run's target user switches it on", kTarget, {"v", "b", "true"}, "b true\n", true},
    };
    for (const Case& c : cases) {
        auto [status, output] = setEnabled(c.uid, c.value);
        EXPECT_EQ(output, c.output) << c.what;
        // Both sides are reduced to a boolean, so a refusal may end with whatever nonzero status
        // busctl chooses.
        EXPECT_EQ(status == 0, !c.output.empty()) << c.what;
        EXPECT_EQ(LocationServicesFile::enabled(), c.fileAfter) << c.what;
    }
    struct stat info {};
    ASSERT_EQ(::stat(LocationServicesFile::filePath().c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions: the owner may
    // write, everyone may read.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(LocationInterfaceTest, AMachineThatRefusesChangesKeepsItsStateAndSaysSo) {
    root.write("/var/lib/arvenel/services/location.plist",
               plist::serialize(Value::dictionary({{"LocationServicesEnabled", false}, {"RefuseChanges", true}})));
    // A separate object called directly, without the bus and its child processes, so this test
    // also runs without root.
    LocationInterface location;
    auto outcome = location.setLocationServicesEnabled(0, Value(true));
    EXPECT_FALSE(outcome.second.has_value());
    // The answer carries the state that stayed, false, although true was asked for. Comparing with
    // a filled optional matters: an empty one would not be equal to it.
    EXPECT_EQ(outcome.first, std::optional<bool>(false));
    EXPECT_FALSE(LocationServicesFile::enabled());
    EXPECT_TRUE(LocationServicesFile::refusesChanges());
}

TEST_F(LocationInterfaceTest, AValueOfTheWrongTypeInTheFileReadsAsOffAndAWriteKeepsTheOtherKeys) {
    root.write("/var/lib/arvenel/services/location.plist",
               plist::serialize(Value::dictionary({{"LocationServicesEnabled", "yes"}, {"Note", "kept"}})));
    EXPECT_FALSE(LocationServicesFile::enabled());
    // The write has to start from the existing dictionary and replace one entry. Writing a new
    // dictionary with just the setting would lose "Note", which is looked up below.
    ASSERT_TRUE(LocationServicesFile::setEnabled(true));
    auto file = fs::readPropertyListFile(LocationServicesFile::filePath());
    ASSERT_TRUE(file);
    ASSERT_NE(file->find("Note"), nullptr);
    EXPECT_TRUE(LocationServicesFile::enabled());
}
