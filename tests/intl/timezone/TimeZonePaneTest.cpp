// The time-zone pane in the real window: the hosted settings view replaces
// the placeholder, the person types a city and presses Return, and the zone
// goes to the platform's setting; the marker is left before the view loads.

#include "intl/IntlRegistration.h"
#include "intl/timezone/DateAndTimeManager.h"
#include "intl/timezone/TimeZoneController.h"
#include "intl/timezone/TimeZoneFlowItem.h"
#include "intl/timezone/TimeZonePVC.h"
#include "platform/prefpanes/PreferencePaneLoader.h"
#include "platform/timezone/TimeZonePreferencePane.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using platform::timezone::TimeZoneDatabase;
using platform::timezone::TimeZonePreferencePane;
using testing_support::PaneHarness;

// Records the zones asked for and answers as told.
class RecordingSetting : public platform::timezone::TimeZoneSetting {
public:
    // Appends the zone under the lock and then answers before returning, so a caller gets its
    // reply inside this call. The inner block frees the mutex first: std::mutex is not recursive,
    // and a reply that led back to asked() on the same thread would otherwise deadlock.
    void setTimeZone(const std::string& zone, Reply reply) override {
        {
            std::lock_guard lock(mutex);
            zones.push_back(zone);
        }
        // The zone is already recorded here, so a refused request still shows up in asked().
        reply(fails ? std::optional<platform::Error>(platform::Error("test", 1)) : std::nullopt);
    }
    // Returns a copy taken under the lock, so the caller can compare it while further zones are
    // being recorded.
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex);
        return zones;
    }
    bool fails = false;
    std::mutex mutex;
    std::vector<std::string> zones;
};

class TimeZonePaneTest : public ::testing::Test {
protected:
    // The temporary directory and the pane factory are in place before show() runs, because
    // showing the step writes the marker and asks the loader for the pane. The members the factory
    // uses, setting and hosted, are built before this body starts.
    TimeZonePaneTest() {
        std::filesystem::create_directories(harness.root / "/tmp");
        // Octal 01777 is the usual mode of a shared temporary directory: everybody may write, and
        // the sticky bit keeps people from removing each other's files.
        std::filesystem::permissions(harness.root / "/tmp", std::filesystem::perms(01777));
        platform::prefpanes::PreferencePaneLoader::shared().registerPane(
            TimeZonePreferencePane::kIdentifier, [this] {
                auto pane = std::make_shared<TimeZonePreferencePane>(setting, TimeZoneDatabase::system());
                // A weak pointer lets the tests look at the pane without keeping it alive.
                hosted = pane;
                return pane;
            });
        IntlRegistration::registerInterfaces(harness.driver.app().interfaces());
        HXFlowItemDescriptor descriptor = TimeZoneFlowItem::descriptor();
        // A fatal gtest assertion cannot be used in a constructor, so the result is kept and the
        // tests assert it first.
        shown = harness.show(descriptor);
    }
    ~TimeZonePaneTest() override {
        // The loader is shared by the whole process and its factory captured this fixture. Without
        // the replacement it would hold a dangling pointer once the fixture is gone.
        platform::prefpanes::PreferencePaneLoader::shared().registerPane(TimeZonePreferencePane::kIdentifier, nullptr);
    }

    PaneHarness harness;
    std::shared_ptr<RecordingSetting> setting = std::make_shared<RecordingSetting>();
    std::weak_ptr<TimeZonePreferencePane> hosted;
    bool shown = false;
};

TEST_F(TimeZonePaneTest, TypingACityAndReturnSetsItsZone) {
    if (!TimeZoneDatabase::system().exists("Pacific/Auckland")) GTEST_SKIP() << "tzdata is not installed";
    ASSERT_TRUE(shown);
    EXPECT_EQ(harness.current(), TimeZoneController::kIdentifier);
    EXPECT_EQ(harness.root.read("/tmp/HXTZ"), "1");
    EXPECT_FALSE(harness.driver.exists(TimeZoneController::kPlaceholderIdentifier));

    ASSERT_TRUE(harness.type("ClosestCity", "Auckl"));
    ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Return));
    // The pane is held weakly, so the pointer is tested before its status is read.
    ASSERT_TRUE(harness.pumpUntil([&] { return hosted.lock() && hosted.lock()->status() == "Time zone: Pacific/Auckland"; }));
    EXPECT_EQ(setting->asked(), std::vector<std::string>{"Pacific/Auckland"});
    EXPECT_EQ(harness.completions(), 0u) << "Return chose the city, not Continue";

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
}

TEST_F(TimeZonePaneTest, ARefusedZoneIsSaidOnThePaneAndAnUnknownCityAsksNothing) {
    ASSERT_TRUE(shown);
    setting->fails = true;
    // The name is 12 characters long with its space, which is the number of Backspace keys sent
    // further down to empty the field.
    ASSERT_TRUE(harness.type("ClosestCity", "Nowhere Town"));
    ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Return));
    // No pumping comes before this check: the answer for an unknown city has to be there when
    // sendKey returns.
    EXPECT_EQ(hosted.lock()->status(), "No city matches that name.");
    EXPECT_TRUE(setting->asked().empty());
    // A plain return, not a skip, because the part of the test above needs no zone data and has
    // already counted.
    if (!TimeZoneDatabase::system().exists("Europe/Paris")) return;
    // A row index of -1 means no row, and must not reach the setting.
    hosted.lock()->chooseMatch(-1);
    EXPECT_TRUE(setting->asked().empty());
    for (int i = 0; i < 12; ++i) harness.driver.sendKey(platform::ui::Key::Backspace);
    ASSERT_TRUE(harness.type("ClosestCity", "Paris"));
    // Choosing a row asks for the zone just as Return does. With fails set, the setting's error
    // has to come back as the status text.
    ASSERT_TRUE(harness.driver.selectRow("MatchingCities", 0));
    ASSERT_TRUE(harness.pumpUntil([&] { return hosted.lock()->status() == "The time zone could not be set to Europe/Paris."; }));
}

}  // namespace

namespace {

// The first responder may be missing or may not be a view. The cast gives null in both cases, and
// the result is then an empty string.
std::string focused(platform::ui::Window& window) {
    auto* view = dynamic_cast<platform::ui::View*>(window.firstResponder());
    return view ? view->accessibilityIdentifier() : std::string();
}

// A person on the keyboard goes into the hosted settings view and out of it
// again, both ways round.
TEST_F(TimeZonePaneTest, TabGoesIntoTheHostedViewAndOutOfItBothWays) {
    ASSERT_TRUE(shown);
    auto& window = *harness.driver.keyWindow();
    // The walk starts on Continue, so three Tabs visit the two hosted fields and come round to
    // Continue again: a full circle, which proves that the hosted view does not trap the focus.
    ASSERT_TRUE(window.makeFirstResponder(harness.driver.find(PaneHarness::kContinueButton)));
    std::vector<std::string> forward;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Tab));
        forward.push_back(focused(window));
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"ClosestCity", "MatchingCities", PaneHarness::kContinueButton}));
    std::vector<std::string> backward;
    // The forward walk ended on Continue, so the backward one starts from the same place and meets
    // the two fields in reverse.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Tab, platform::ui::ShiftKey));
        backward.push_back(focused(window));
    }
    EXPECT_EQ(backward, (std::vector<std::string>{"MatchingCities", "ClosestCity", PaneHarness::kContinueButton}));
}

}  // namespace
