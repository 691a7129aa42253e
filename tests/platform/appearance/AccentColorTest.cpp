/*
 * Checks the accent colour setting along its two paths: the number stored in the user's global
 * preferences and the colour shown by the running application. Setting a number stores it in
 * either case; the colour changes only if the number is in the table and an application exists.
 * Tests that look at the colour therefore create a UI driver first, and a change made on another
 * thread shows only after the main run loop has run.
 */
#include "platform/appearance/AccentColor.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace platform::appearance {
namespace {

class AccentColorTest : public ::testing::Test {
protected:
    AccentColorTest() { Preferences::setCurrentUserHome("/home/ada"); }
    ~AccentColorTest() override { Preferences::resetProcessState(); }

    // Reads the preferences file itself rather than asking Preferences, so it proves that the
    // value reached the disk. A missing file, a missing key and a value that is not an integer all
    // give nothing.
    std::optional<std::int64_t> storedOnDisk() const {
        auto value = fs::readPropertyListFile(root_ / "/home/ada/.config/arvenel/preferences/arvenel.global.plist");
        if (!value) return std::nullopt;
        const Value* entry = value->find("AccentColor");
        return entry ? entry->integerValue() : std::nullopt;
    }

    testing_support::TempRoot root_;
};

TEST_F(AccentColorTest, EverySettingOfTheTableHasItsOwnColour) {
    std::set<std::string> seen;
    // The table runs from -1 to 6, eight settings. Inserting a colour already seen returns false,
    // so two settings sharing a colour fail here. The values just outside, -2 and 7, must give no
    // colour.
    for (std::int64_t setting = -1; setting <= 6; ++setting) {
        auto color = AccentColor::colorForSetting(setting);
        ASSERT_TRUE(color.has_value()) << setting;
        EXPECT_FALSE(color->isSemantic());
        EXPECT_TRUE(seen.insert(ui::toString(*color)).second) << setting;
    }
    for (std::int64_t outside : {std::int64_t{-2}, std::int64_t{7}, INT64_MAX}) {
        EXPECT_FALSE(AccentColor::colorForSetting(outside).has_value()) << outside;
    }
}

TEST_F(AccentColorTest, SettingIsStoredInTheUsersGlobalDomainAndApplied) {
    ui::UITestDriver driver;
    ASSERT_TRUE(AccentColor::set(0));
    EXPECT_EQ(storedOnDisk(), 0);
    EXPECT_EQ(AccentColor::stored(), 0);
    EXPECT_EQ(driver.app().accentColor.get(), *AccentColor::colorForSetting(0));
}

// 42 is not in the table. set() still succeeds and stores it, and the application keeps the colour
// it had before.
TEST_F(AccentColorTest, UnknownSettingIsStoredButLeavesTheColour) {
    ui::UITestDriver driver;
    const ui::Color before = driver.app().accentColor.get();
    ASSERT_TRUE(AccentColor::set(42));
    EXPECT_EQ(storedOnDisk(), 42);
    EXPECT_EQ(driver.app().accentColor.get(), before);
}

TEST_F(AccentColorTest, ASettingFromAnotherThreadIsAppliedOnTheMainThread) {
    ui::UITestDriver driver;
    // The thread is joined before the disk is read, so the number must have been written by the
    // time set() returned. The colour is checked only after the main run loop has run, since it is
    // applied there.
    std::thread([] { EXPECT_TRUE(AccentColor::set(5)); }).join();
    EXPECT_EQ(storedOnDisk(), 5);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(driver.app().accentColor.get(), *AccentColor::colorForSetting(5));
}

TEST_F(AccentColorTest, WithoutAnApplicationOnlyTheSettingIsStored) {
    // No driver is made in this test, so there is no application to colour, and set() must still
    // succeed.
    ASSERT_EQ(ui::Application::current(), nullptr);
    EXPECT_TRUE(AccentColor::set(3));
    EXPECT_EQ(storedOnDisk(), 3);
}

}  // namespace
}  // namespace platform::appearance
