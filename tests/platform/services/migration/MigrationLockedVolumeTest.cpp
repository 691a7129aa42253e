// The migration stand-in's scanner with a source whose volume is locked:
// mounting it asks every listener for the volume to be unlocked and keeps
// the source connecting; once the disk utility has the volume among the
// machine's unlocked volumes, the source is mounted. A second mount while it
// waits asks again under the same wait; a volume already unlocked mounts at
// once; the scanner going away ends its wait. The machine's record of
// unlocked volumes keeps each volume once.

#include "platform/foundation/PropertyList.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/migration/MigrationScannerBusNames.h"
#include "platform/services/migration/MigrationScanner.h"
#include "platform/services/migration/MigrationSources.h"
#include "platform/storage/UnlockedVolumes.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using platform::Value;
using platform::services::migration::MigrationScanner;
using platform::services::migration::MigrationSources;
using platform::storage::UnlockedVolumes;

constexpr const char* kSource = "Ada's disk";
constexpr const char* kVolume = "disk4s2";

class MigrationLockedVolumeTest : public ::testing::Test {
public:
    void SetUp() override {
        const Value document = Value::dictionary({{"Systems", Value::array({Value::dictionary(
                                                                  {{"Name", kSource}, {"Kind", 1}, {"LockedVolume", kVolume}})})}});
        auto path = root.write("/var/lib/arvenel/services/migration.plist", platform::plist::serialize(document));
        ::chmod(path.c_str(), 0600);
        scanner = std::make_unique<MigrationScanner>(std::make_shared<MigrationSources>());
        scanner->registerOperations(interface, [](const std::string&) {}, [this](const Value& event) {
            std::lock_guard lock(mutex);
            notices.push_back(event);
        });
    }
    std::vector<Value> asked() {
        std::lock_guard lock(mutex);
        std::vector<Value> out;
        for (const Value& notice : notices)
            if (*notice.find("Event") == Value(platform::migration::kScannerEventUnlockVolume)) out.push_back(notice);
        return out;
    }
    std::int64_t state() {
        const Value all = scanner->systems();
        return *all.arrayValue()->at(0).find("State")->integerValue();
    }
    // The scanner looks for the unlock on a thread of its own, every 100 ms.
    bool waitFor(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    testing_support::TempRoot root;
    platform::ipc::ExportedInterface interface{"corvane.platform.Migration"};
    std::unique_ptr<MigrationScanner> scanner;
    std::mutex mutex;
    std::vector<Value> notices;
};

TEST_F(MigrationLockedVolumeTest, TheVolumeIsAskedForAndTheSourceMountsOnceTheDiskUtilityUnlockedIt) {
    ASSERT_TRUE(scanner->mount(kSource, std::nullopt));
    EXPECT_EQ(state(), 1) << "connecting while its volume is locked";
    auto questions = asked();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(*questions[0].find("Volume"), Value(kVolume));
    EXPECT_EQ(*questions[0].find("System")->find("ID"), Value(kSource));

    ASSERT_TRUE(scanner->mount(kSource, std::nullopt));
    EXPECT_EQ(asked().size(), 2u) << "asked again, under the one wait";
    EXPECT_EQ(state(), 1);

    ASSERT_TRUE(UnlockedVolumes::add(kVolume));
    ASSERT_TRUE(waitFor([&] { return state() == 3; }));

    ASSERT_TRUE(scanner->mount(kSource, std::nullopt));
    EXPECT_EQ(asked().size(), 2u) << "an unlocked volume is not asked for";
    EXPECT_EQ(state(), 3);
}

TEST_F(MigrationLockedVolumeTest, TheScannerGoingAwayEndsItsWait) {
    ASSERT_TRUE(scanner->mount(kSource, std::nullopt));
    const auto before = std::chrono::steady_clock::now();
    scanner.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST_F(MigrationLockedVolumeTest, TheMachinesRecordKeepsEachUnlockedVolumeOnce) {
    EXPECT_FALSE(UnlockedVolumes::contains(kVolume));
    EXPECT_FALSE(UnlockedVolumes::add(""));
    ASSERT_TRUE(UnlockedVolumes::add(kVolume));
    ASSERT_TRUE(UnlockedVolumes::add(kVolume));
    ASSERT_TRUE(UnlockedVolumes::add("disk5s1"));
    EXPECT_TRUE(UnlockedVolumes::contains(kVolume));
    EXPECT_FALSE(UnlockedVolumes::contains("disk6s1"));
    EXPECT_FALSE(UnlockedVolumes::contains(""));
    auto record = platform::plist::parse(root.read("/var/run/arvenel/volumes/unlocked.plist"));
    ASSERT_TRUE(record);
    EXPECT_EQ(*record->find("Volumes"), Value::array({Value(kVolume), Value("disk5s1")}));
}

}  // namespace
