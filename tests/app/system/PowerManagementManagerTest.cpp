/*
 * Checks that PowerManagementManager takes a pair of power assertions, one for system sleep and
 * one for display sleep, and gives them back. The dictionary of assertion IDs is its record of
 * what it holds: acquire fills it, and release goes by its keys and removes those it managed to
 * release. The tests compare that dictionary with the assertions the service really holds and with
 * the log, also when creation or release is made to fail.
 */
#include "app/system/PowerManagementManager.h"

#include "platform/log/Log.h"
#include "platform/power/PowerManagement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Value;
using platform::power::AssertionKind;
using platform::power::PowerManagement;

constexpr const char* kSystemKey = PowerManagementManager::kSystemSleepPowerAssertionIDKey;
constexpr const char* kDisplayKey = PowerManagementManager::kDisplaySleepPowerAssertionIDKey;

class PowerManagementManagerTest : public ::testing::Test {
protected:
    std::vector<std::string> heldNames() const {
        std::vector<std::string> names;
        for (const auto& assertion : power->assertions()) names.push_back(assertion.description.name);
        return names;
    }

    // Declared before the manager, which is built on it, and therefore destroyed after it.
    std::shared_ptr<PowerManagement> power = PowerManagement::make();
    PowerManagementManager manager{*power};
    platform::log::Capture log;
};

TEST_F(PowerManagementManagerTest, AcquireTakesOneNamedPairAndReleaseGivesItBackOnce) {
    manager.acquireSystemAndDisplaySleepAssertionsForName("FLO");

    // The order matters for the indexes below: the system assertion is created first, then the
    // display one.
    auto held = power->assertions();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].description.name, "FLO - System Sleep Assertion");
    EXPECT_EQ(held[0].description.kind, AssertionKind::PreventSystemSleep);
    EXPECT_EQ(held[1].description.name, "FLO - Display Sleep Assertion");
    EXPECT_EQ(held[1].description.kind, AssertionKind::UserIsActive);
    EXPECT_TRUE(held[1].description.appliesWhenLidClosed);
    // The manager has to keep exactly the IDs the service gave out, since they are what a later
    // release needs.
    EXPECT_EQ(manager.powerAssertionIDs(), (platform::Dictionary{{kSystemKey, Value(held[0].id)},
                                                                  {kDisplayKey, Value(held[1].id)}}));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Preventing system sleep.", "Preventing display sleep."}));

    log.clear();
    manager.releaseSystemAndDisplaySleepAssertions();
    EXPECT_TRUE(power->assertions().empty());
    EXPECT_TRUE(manager.powerAssertionIDs().empty());
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"System sleep reenabled.", "Display sleep reenabled."}));

    log.clear();
    manager.releaseSystemAndDisplaySleepAssertions();
    EXPECT_TRUE(log.texts().empty()) << "nothing held: nothing released, nothing logged";
}

TEST_F(PowerManagementManagerTest, ASecondAcquireKeepsThePairOfTheFirstName) {
    manager.acquireSystemAndDisplaySleepAssertionsForName("FLO");
    // A pair is already held, so the new name is ignored and not added or swapped in. It takes
    // effect only after the release below.
    manager.acquireSystemAndDisplaySleepAssertionsForName("Kivora Migration");
    EXPECT_EQ(heldNames(), (std::vector<std::string>{"FLO - System Sleep Assertion", "FLO - Display Sleep Assertion"}));

    manager.releaseSystemAndDisplaySleepAssertions();
    manager.acquireSystemAndDisplaySleepAssertionsForName("Kivora Migration");
    EXPECT_EQ(heldNames(), (std::vector<std::string>{"Kivora Migration - System Sleep Assertion",
                                                     "Kivora Migration - Display Sleep Assertion"}));
}

TEST_F(PowerManagementManagerTest, OnlyTheAssertionThatWasCreatedIsHeldAndReleased) {
    // Only the system assertion fails. The display assertion is still attempted, so the two halves
    // of the pair succeed or fail on their own.
    power->setAssertionCreationFails(AssertionKind::PreventSystemSleep, true);
    manager.acquireSystemAndDisplaySleepAssertionsForName("FLO");
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"System sleep prevention failed.", "Preventing display sleep."}));
    // A failed creation leaves no key behind, so the release below neither tries nor logs anything
    // for system sleep.
    EXPECT_EQ(manager.powerAssertionIDs().count(kSystemKey), 0u);
    ASSERT_EQ(manager.powerAssertionIDs().count(kDisplayKey), 1u);

    log.clear();
    manager.releaseSystemAndDisplaySleepAssertions();
    EXPECT_TRUE(power->assertions().empty());
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Display sleep reenabled."}));
}

TEST_F(PowerManagementManagerTest, AFailedReleaseKeepsItsKeySoTheNextReleaseTriesAgain) {
    manager.acquireSystemAndDisplaySleepAssertionsForName("FLO");
    power->setAssertionReleaseFails(true);
    log.clear();
    manager.releaseSystemAndDisplaySleepAssertions();
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"System sleep assertion release failed.",
                                                     "Display sleep assertion release failed."}));
    // Both keys stay, because the service still holds both assertions.
    EXPECT_EQ(manager.powerAssertionIDs().size(), 2u);

    // Had the failed release dropped the keys, this call would take a second pair and leave the
    // service holding four assertions, two of which the manager could no longer release.
    manager.acquireSystemAndDisplaySleepAssertionsForName("Kivora Migration");
    EXPECT_EQ(power->assertions().size(), 2u) << "still held: acquire does nothing";

    // The retry works from the IDs that were kept, without another acquire.
    power->setAssertionReleaseFails(false);
    manager.releaseSystemAndDisplaySleepAssertions();
    EXPECT_TRUE(power->assertions().empty());
    EXPECT_TRUE(manager.powerAssertionIDs().empty());
}

TEST_F(PowerManagementManagerTest, ANameTheServiceCannotTakeHoldsNothing) {
    manager.acquireSystemAndDisplaySleepAssertionsForName(std::string(200, 'n'));
    // One joint line instead of one for each assertion: an unusable name ends the acquire as a
    // whole, unlike a failed creation, which affects just its own half.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"System/Display sleep prevention failed."}));
    EXPECT_TRUE(power->assertions().empty());
    EXPECT_TRUE(manager.powerAssertionIDs().empty());
}

TEST_F(PowerManagementManagerTest, WithoutAServiceBothFailuresAreLoggedAndNothingIsHeld) {
    platform::power::PowerFacts missing;
    missing.available = false;
    // The facts are given when a service is made, so this test needs its own service and manager
    // beside those of the fixture. Two lines are expected because the first failure does not keep
    // the display assertion from being tried.
    auto none = PowerManagement::make(missing);
    PowerManagementManager unserved(*none);
    unserved.acquireSystemAndDisplaySleepAssertionsForName("FLO");
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"System sleep prevention failed.", "Display sleep prevention failed."}));
    EXPECT_TRUE(unserved.powerAssertionIDs().empty());
}

}  // namespace
