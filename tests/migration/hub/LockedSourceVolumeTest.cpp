// A locked source volume over the migration framework's stand-in on a
// private bus: the scanner's ask reaches the hub, which shows the disk
// utility's unlock prompt on its window; the password typed there unlocks
// the volume, the stand-in finds it open and the source is mounted. The
// password lands in no file under the root and no log line.

#include "HubFixture.h"
#include "PrivateBus.h"

#include "migration/hub/DiskUnlockPrompt.h"
#include "migration/source/MigrationFrameworkScanner.h"
#include "platform/foundation/PropertyList.h"
#include "platform/localauth/PasswordPrompt.h"
#include "platform/services/migration/MigrationService.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hubtests;
using namespace std::chrono_literals;
using platform::Value;
using platform::localauth::PasswordPrompt;

// Distinctive enough that finding it in a file or log line means the typed password got there.
constexpr const char* kPassword = "ada disk pass 57";

// Swaps the fixture's fake scanner for the real framework client, talking to a MigrationService
// over its own bus, while the rest of the hub's surroundings stay fake.
class LockedSourceVolumeTest : public WelcomeControllerTest {
public:
    // The order matters: both files are written before the service starts, the client attaches
    // once the service is up, and deps is changed before a test builds the hub.
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        // LockedVolume has to match the key in the volumes file below, or the prompt would be
        // asked about a volume that file does not describe.
        const Value sources = Value::dictionary({{"Systems", Value::array({Value::dictionary(
                                                                 {{"Name", "Ada's disk"}, {"Kind", 1}, {"LockedVolume", "disk4s2"}})})}});
        ::chmod(root.write("/var/lib/arvenel/services/migration.plist", platform::plist::serialize(sources)).c_str(), 0600);
        // With the answer "unlock" the prompt accepts the password; "refuse" would make it ask
        // again.
        const Value volumes = Value::dictionary(
            {{"Volumes", Value::dictionary({{"disk4s2", Value::dictionary({{"Name", "Ada's disk"}, {"Answer", "unlock"}})}})}});
        root.write("/var/lib/arvenel/services/volumes.plist", platform::plist::serialize(volumes));
        service = std::make_unique<platform::services::migration::MigrationService>(
            platform::services::migration::MigrationService::Options{{::getuid()}});
        platform::Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
        framework = MigrationFrameworkScanner::make(bus.address());
        // Attaching goes over the bus, so the run loop is pumped until it is done, for at most 20
        // seconds.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return framework->attached(); }, 20s));
        deps.services.scanner = framework;
        deps.services.volumeUnlockPrompt = DiskUnlockPrompt::standard();
    }
    // Takes the hub down while the scanner and service still exist. Clearing hub also keeps the
    // base destructor from tearing it down twice. It runs after a failed SetUp() too, when some
    // pointers are still null.
    void TearDown() override {
        if (hub) hub->tearDown();
        hub.reset();
        framework.reset();
        service.reset();
    }
    // Ends each log line with a newline, so a match cannot run from one line into the next.
    std::string everything() const {
        std::string all = root.allFileBytes();
        for (const auto& line : log.texts()) all += line + "\n";
        return all;
    }

    // Declared before the service and the client, so the bus is destroyed after these members.
    ipc_testing::PrivateBus bus;
    std::unique_ptr<platform::services::migration::MigrationService> service;
    std::shared_ptr<MigrationFrameworkScanner> framework;
};

TEST_F(LockedSourceVolumeTest, TheStandInAsksTheHubAndThePasswordTypedOpensTheSource) {
    reach(MigrationPaneWelcome);
    auto disk = framework->systemWithIdentifier("Ada's disk");
    ASSERT_TRUE(disk);
    framework->performAvailableAction(disk);
    // The request goes to the service and its question comes back over the bus, so the sheet
    // appears only after some pumping.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return driver.exists(PasswordPrompt::kPasswordField); }, 20s));
    EXPECT_EQ(disk->state, SourceStateConnecting) << "the source waits for its volume";
    EXPECT_TRUE(testing_support::logged(log, "WelcomeController: Will try to unlock disk: disk4s2"));

    ASSERT_TRUE(driver.type(PasswordPrompt::kPasswordField, kPassword));
    ASSERT_TRUE(driver.press(PasswordPrompt::kOKButton));
    // The prompt's answer is not the end: the service must still find the volume open and report
    // the source connected.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return disk->state == SourceStateConnected; }, 20s));
    EXPECT_TRUE(disk->mounted);
    EXPECT_TRUE(testing_support::logged(log, "WelcomeController: Successfully unlocked disk: disk4s2"));
    // Checked last, so that it covers what the unlock and the mount wrote.
    EXPECT_EQ(everything().find(kPassword), std::string::npos);
}

}  // namespace
