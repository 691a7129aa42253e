/*
 * Checks the readers that take facts about the machine from property list files: device locating,
 * pairing, the model name and fingerprint hardware. Each test writes its file under a temporary
 * root through the fixture's helpers, then calls the reader and compares the answer. The readers
 * are handed no path, so the file has to be in place before the call that reads it. Absent or
 * unusable facts are expected to come back as ordinary answers, such as off, null or no value, not
 * as failures.
 */
#include "platform/biometrics/BiometricDeviceManager.h"
#include "platform/devicelocating/DeviceLocating.h"
#include "platform/dispatch/DispatchLatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/pairing/SecurePairingObserver.h"
#include "platform/systeminfo/SystemInformation.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Value;

class MachineFacts : public ::testing::Test {
protected:
    // Takes raw text so that a test can store something that is no property list at all; `facts`
    // serializes a value and goes through here.
    void factsText(const std::string& name, std::string_view contents) {
        root.write("/var/lib/arvenel/services/" + name + ".plist", contents);
    }
    void facts(const std::string& name, const Value& value) { factsText(name, platform::plist::serialize(value)); }

    testing_support::TempRoot root;
};

TEST_F(MachineFacts, DeviceLocatingIsReadAtEveryCallAndDamageMeansOff) {
    using platform::devicelocating::DeviceLocating;
    struct Case {
        std::optional<std::string> file;  // nothing: no file
        bool enabled;
        std::optional<std::string> account;
    };
    const std::string on = platform::plist::serialize(
        Value::dictionary({{"Enabled", true}, {"AccountName", "ada@example.net"}}));
    // A string is not taken for a boolean, nor a number for a string: both entries count as
    // absent.
    const std::string wrongTypes =
        platform::plist::serialize(Value::dictionary({{"Enabled", "yes"}, {"AccountName", 7}}));
    // The account is reported on its own, even while locating is off.
    const std::string offTied =
        platform::plist::serialize(Value::dictionary({{"Enabled", false}, {"AccountName", "b@example.net"}}));
    const Case cases[] = {
        {std::nullopt, false, std::nullopt},
        {on, true, "ada@example.net"},
        {"not a property list", false, std::nullopt},
        {wrongTypes, false, std::nullopt},
        {offTied, false, "b@example.net"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's file, so the case without one really has none. Removing a
        // file that is not there is no error, which covers the first pass.
        std::filesystem::remove(DeviceLocating::factsPath());
        if (c.file) factsText("device-locating", *c.file);
        const auto state = DeviceLocating::state();
        EXPECT_EQ(state.enabled, c.enabled) << c.file.value_or("(none)");
        EXPECT_EQ(state.accountName, c.account) << c.file.value_or("(none)");
    }
}

TEST_F(MachineFacts, PairingObserverExistsOnlyWithItsFileAndReportsChangesInOrder) {
    using platform::pairing::SecurePairingObserver;
    EXPECT_EQ(SecurePairingObserver::forSetupApplication(), nullptr);

    // The changes are deliberately out of numeric order, so a reader that sorted them would fail
    // the last check.
    facts("pairing", Value::dictionary({{"DisplayState", 1}, {"StateChanges", Value::array({3, 1, 2})}}));
    auto observer = SecurePairingObserver::forSetupApplication();
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->displayState(), 1);

    std::mutex mutex;
    std::vector<std::int64_t> seen;
    platform::DispatchLatch done;
    observer->registerForStateChanges([&](std::int64_t state) {
        std::lock_guard lock(mutex);
        seen.push_back(state);
        // Signalled on the third change, once all the expected states are in `seen`. The test
        // takes the same lock before comparing, so it cannot read the vector while this block
        // still holds it.
        if (seen.size() == 3) done.signal();
    });
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 1, 2}));
}

TEST_F(MachineFacts, ModelNameComesFromTheSystemInformationFacts) {
    using platform::systeminfo::SystemInformation;
    EXPECT_EQ(SystemInformation::modelName(), std::nullopt);
    facts("systeminfo", Value::dictionary({{"ModelName", "CorvaneStudioPro 27,1"}}));
    EXPECT_EQ(SystemInformation::modelName(), std::optional<std::string>("CorvaneStudioPro 27,1"));
    // An empty name counts as no name. The three answers also show that neither an absence nor an
    // earlier name is remembered between calls.
    facts("systeminfo", Value::dictionary({{"ModelName", ""}}));
    EXPECT_EQ(SystemInformation::modelName(), std::nullopt);
}

TEST_F(MachineFacts, FingerprintIdentitiesHaveFreeSlotsAndEnrolledUsers) {
    using platform::biometrics::BiometricDeviceManager;
    // With the other keys left out, a slot counts as free and nobody is enrolled.
    facts("biometrics", Value::dictionary({{"FingerprintHardwareAvailable", true}}));
    auto defaults = BiometricDeviceManager::load();
    EXPECT_TRUE(defaults.hasFreeFingerprintSlot());
    EXPECT_FALSE(defaults.hasEnrolledFingerprint(501));

    // One good id among three bad ones: a negative, a string, and 4294967296, which is 2^32 and
    // would become 0 if cut to 32 bits. That is why user 0 is asked about below, and 501 must
    // survive its bad neighbours.
    facts("biometrics", Value::dictionary({{"FingerprintHardwareAvailable", true},
                                           {"FreeIdentitySlots", 0},
                                           {"EnrolledUserIDs", Value::array({501, -4, "x", 4294967296LL})}}));
    auto full = BiometricDeviceManager::load();
    EXPECT_FALSE(full.hasFreeFingerprintSlot());
    EXPECT_TRUE(full.hasEnrolledFingerprint(501));
    EXPECT_FALSE(full.hasEnrolledFingerprint(502));
    EXPECT_FALSE(full.hasEnrolledFingerprint(0)) << "out-of-range ids are skipped, not wrapped";
}

}  // namespace
