// The appearance step in the real setup window over fake neighbours: the
// three choices follow the theme, a choice changes the running application's
// appearance at once, and the item records and applies the choice.

#include "legal/appearance/AppearanceFlowItem.h"
#include "legal/appearance/HXAppearanceViewController.h"

#include "flow/state/HXPerUserState.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/controls/Button.h"
#include "support/PaneHarness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using platform::appearance::InterfaceTheme;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Pane = HXAppearanceViewController;

// The canvas operations of a drawn image, one line each; a drawn image drawn
// into it is named and not drawn itself.
class RecordingCanvas final : public platform::ui::Canvas {
public:
    // Both lists grow in drawing order. A test compares the lines as text and uses the kept images
    // to go one level deeper with of().
    std::vector<std::string> lines;
    std::vector<platform::ui::Image> images;

    // Saves, restores and transforms leave no line, so recorded coordinates are the ones passed to
    // the drawing call, with no translation or scale worked in.
    void save() override {}
    void restore() override {}
    void translate(double, double) override {}
    void scale(double, double) override {}
    void clipToOval(const platform::ui::Rect& r) override { lines.push_back("clipOval " + rect(r)); }
    void clipToRoundedRect(const platform::ui::Rect& r, double rx, double ry) override {
        lines.push_back(fmt::format("clip {} r{}/{}", rect(r), rx, ry));
    }
    // Fills leave no line either, so the lists a test expects say nothing about backgrounds.
    void fill(const platform::ui::Rect&, const platform::ui::Color&, platform::ui::CompositeOperation) override {}
    void strokeOval(const platform::ui::Rect& r, const platform::ui::Color&, double) override {
        lines.push_back("strokeOval " + rect(r));
    }
    // Unlike the oval, this line carries colour and width, since that is what tells the white edge
    // from the accent ring.
    void strokeRoundedRect(const platform::ui::Rect& r, double rx, double ry, const platform::ui::Color& c,
                           double width) override {
        lines.push_back(fmt::format("stroke {} r{}/{} {} w{}", rect(r), rx, ry, colour(c), width));
    }
    // The nested image is kept as well as named. An image without a name reads "image '' 5,5
    // 194x150", and its contents are then found by passing the kept image to of().
    void drawImage(const platform::ui::Image& image, const platform::ui::Rect& r, platform::ui::CompositeOperation,
                   double) override {
        lines.push_back(fmt::format("image '{}' {}", image.name(), rect(r)));
        images.push_back(image);
    }
    void drawText(const std::string&, const platform::ui::Point&, const platform::ui::Font&,
                  const platform::ui::Color&) override {}

    // Runs the image's own draw handler on a fresh canvas, over a rectangle at the origin with the
    // image's size. An image without a handler gives a canvas with no lines.
    static RecordingCanvas of(const platform::ui::Image& image) {
        RecordingCanvas canvas;
        const auto* draw = image.drawHandler();
        if (draw) (*draw)(canvas, {0, 0, image.size().width, image.size().height});
        return canvas;
    }

    // Public because the preview test puts the application's accent colour into the same form.
    // White at a tenth opacity reads rgba(1,1,1,0.1).
    static std::string colour(const platform::ui::Color& c) {
        return fmt::format("rgba({},{},{},{})", c.red, c.green, c.blue, c.alpha);
    }

private:
    // Origin first, then size: a rectangle at 5,5 that is 194 wide and 150 high reads "5,5
    // 194x150".
    static std::string rect(const platform::ui::Rect& r) {
        return fmt::format("{},{} {}x{}", r.origin.x, r.origin.y, r.size.width, r.size.height);
    }
};

class AppearancePaneTest : public ::testing::Test {
protected:
    // The current per-user state outlives a single fixture, so it is reset before and after.
    // Otherwise a "seen" record from one test would make the step skip itself in the next.
    AppearancePaneTest() { HXPerUserState::resetCurrentPerUserStateForTesting(); }
    ~AppearancePaneTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    // Waiting for an idle pane matters because a choice pressed during the pane's entry might not
    // count. If show() fails, the wait is not tried at all.
    bool showPane(HXPrimaryType primary = HXPrimaryType::MiniDrummet) {
        return harness.show(AppearanceFlowItem::descriptor(), {primary, HXSecondaryType::None, 501}) &&
               harness.waitForIdlePane(Pane::kIdentifier);
    }
    // Which choices are enabled: the one that is on is not.
    std::string enabled() {
        std::string found;
        // The order light, dark, auto fixes the meaning of the result: "011" says light is on,
        // "101" dark, "110" auto and "000" that nothing can be chosen.
        for (const char* id : {Pane::kLightButton, Pane::kDarkButton, Pane::kAutoButton})
            found += harness.driver.isEnabled(id) ? "1" : "0";
        return found;
    }
    // Moves time on by 300 ms and then lets the pending work run, in that order, so that what the
    // elapsed time sets off is finished when this returns.
    void finishTransition() {
        harness.driver.advance(300ms);
        harness.settle();
    }

    PaneHarness harness;
};

TEST_F(AppearancePaneTest, ChoosingDarkTurnsTheApplicationDark) {
    ASSERT_TRUE(showPane());
    EXPECT_EQ(enabled(), "011") << "light is on";
    // Showing the pane is enough to record it as seen; no choice has been made yet.
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeAppearance());

    ASSERT_TRUE(harness.press(Pane::kDarkButton));
    EXPECT_EQ(enabled(), "000") << "no choice during the transition";
    EXPECT_FALSE(harness.driver.isEnabled(Pane::kLightButton));
    finishTransition();
    // The theme is the setting and the appearance is what the running application draws with. Both
    // are checked because one could change without the other.
    EXPECT_EQ(InterfaceTheme::theme(), InterfaceTheme::kDark);
    EXPECT_EQ(harness.driver.app().appearance(), platform::ui::Appearance::Dark);
    EXPECT_EQ(enabled(), "101");

    ASSERT_TRUE(harness.press(Pane::kAutoButton));
    // Auto is given 20 ms here, not the 300 ms that follow the dark choice, and the choices have
    // to be usable again by then.
    harness.driver.advance(20ms);
    harness.settle();
    EXPECT_TRUE(InterfaceTheme::switchesAutomatically());
    EXPECT_EQ(enabled(), "110");
}

TEST_F(AppearancePaneTest, ASecondClickDuringATransitionIsIgnored) {
    ASSERT_TRUE(showPane());
    auto pane = std::dynamic_pointer_cast<Pane>(harness.pane());
    ASSERT_TRUE(pane);
    // Both calls go straight to the pane, because its buttons are disabled once the transition has
    // begun and a press could not test the pane's own guard.
    pane->goToDark();
    pane->goToLight();
    // The second call must leave the first transition running, neither ending it nor starting
    // another.
    EXPECT_TRUE(pane->transitioning());
    finishTransition();
    EXPECT_EQ(InterfaceTheme::theme(), InterfaceTheme::kDark) << "the light click came during the dark transition";
}

TEST_F(AppearancePaneTest, AThemeChangedElsewhereUpdatesTheChoices) {
    ASSERT_TRUE(showPane());
    // The change is made past the pane, with no click. Settling delivers it, and no time has to be
    // advanced as for a transition the pane starts itself.
    InterfaceTheme::setTheme(InterfaceTheme::kDark);
    harness.settle();
    EXPECT_EQ(enabled(), "101");
    EXPECT_EQ(harness.driver.app().appearance(), platform::ui::Appearance::Dark);
}

// Another process (the agent, a preferences tool) writes the theme: the pane
// follows it as it follows a change made in this process.
TEST_F(AppearancePaneTest, AThemeWrittenByAnotherProcessUpdatesTheChoices) {
    ASSERT_TRUE(showPane());
    ASSERT_EQ(enabled(), "011");
    // The path is asked of the preferences themselves, so the test writes the very file they read
    // for any application and the current user.
    const auto file =
        platform::Preferences(platform::Preferences::kAnyApplication, platform::PrefUser::Current).filePath();
    struct Write {
        platform::Value settings;
        const char* enabled;
    };
    // The order matters, since the second write builds on the first. Its style is still Dark, yet
    // "110" is expected: switching automatically outweighs the named style.
    const Write writes[] = {
        {platform::Value::dictionary({{"InterfaceStyle", "Dark"}}), "101"},
        {platform::Value::dictionary({{"InterfaceStyle", "Dark"}, {"InterfaceStyleSwitchesAutomatically", true}}), "110"},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.enabled);
        // As another process writes it: a new file renamed over the old one.
        std::filesystem::create_directories(file.parent_path());
        // The new file lies beside the old one, so the rename stays in one file system and
        // replaces it in a single step. A reader sees the old contents or the new, never half a
        // file.
        const auto written = file.string() + ".new";
        // The stream is a temporary, closed at the end of this statement, so the contents are
        // written out before the rename.
        std::ofstream(written) << platform::plist::serialize(write.settings);
        std::filesystem::rename(written, file);
        // Nothing in this process announces the write, so the test pumps until the pane has
        // noticed it. On failure the choices as they stand are printed.
        EXPECT_TRUE(harness.pumpUntil([&] { return enabled() == write.enabled; })) << enabled();
    }
}

// Each choice shows its theme's preview, framed: 194 by 150 points clipped
// to radius 6, in a 204 by 160 point image clipped to radius 6, drawn 5
// points in, with a faint white edge; the "on" form adds the accent ring.
TEST_F(AppearancePaneTest, TheChoicesShowTheirFramedPreviews) {
    ASSERT_TRUE(showPane());
    auto pane = std::dynamic_pointer_cast<Pane>(harness.pane());
    ASSERT_TRUE(pane);
    const std::pair<platform::ui::Button*, const char*> choices[] = {
        {&pane->lightButton(), "appearance_composited_light"},
        {&pane->darkButton(), "appearance_composited_dark"},
        {&pane->autoButton(), "appearance_composited_auto"},
    };
    // The edge lies half a point inside the preview: 5 + 0.5 gives the origin 5.5, and 194 - 1 by
    // 150 - 1 gives 193 by 149.
    const std::string edge = "stroke 5.5,5.5 193x149 r5/5 rgba(1,1,1,0.1) w0.5";
    // Taken from the running application, so the test holds whatever the accent colour is.
    const std::string accent = RecordingCanvas::colour(harness.driver.app().accentColor());
    for (const auto& [button, preview] : choices) {
        SCOPED_TRACE(preview);
        const platform::ui::Image plain = button->image();
        const platform::ui::Image ringed = button->alternateImage();
        EXPECT_EQ(plain.size().width, 204);
        EXPECT_EQ(plain.size().height, 160);
        EXPECT_EQ(ringed.size().width, 204);
        // The choice that is on is a disabled button. If its image dimmed, the chosen preview
        // would look like the unavailable one.
        EXPECT_FALSE(button->imageDimsWhenDisabled());

        const auto framed = RecordingCanvas::of(plain);
        EXPECT_EQ(framed.lines, (std::vector<std::string>{"clip 0,0 204x160 r6/6", "image '' 5,5 194x150", edge}));
        const auto ring = RecordingCanvas::of(ringed);
        // The ring is inset by 3.2 points, so 204 - 6.4 is 197.6 and 160 - 6.4 is 153.6. At width
        // 5 it reaches from 0.7 to 5.7 points, and it comes before the image, which starts at 5
        // and covers its inner 0.7.
        EXPECT_EQ(ring.lines, (std::vector<std::string>{"clip 0,0 204x160 r6/6",
                                                        "stroke 3.2,3.2 197.6x153.6 r6/6 " + accent + " w5",
                                                        "image '' 5,5 194x150", edge}));

        // Inside the frame: the composited preview at 194 by 150, itself the
        // named preview clipped to its rounded rectangle.
        ASSERT_EQ(framed.images.size(), 1u);
        // The picture is nested three deep: the framed image holds an unnamed one, that holds the
        // composited one, and the composited one draws the named preview. Each step opens the
        // image kept by the canvas before it.
        const auto inner = RecordingCanvas::of(framed.images[0]);
        ASSERT_EQ(inner.images.size(), 1u);
        // Just the first line is pinned, because the clip has to come before anything is drawn.
        EXPECT_EQ(inner.lines.front(), "clip 0,0 194x150 r6/6");
        const auto composited = RecordingCanvas::of(inner.images[0]);
        EXPECT_EQ(composited.lines,
                  (std::vector<std::string>{"clip 0,0 194x150 r6/6", fmt::format("image '{}' 0,0 194x150", preview)}));
    }
}

TEST_F(AppearancePaneTest, TheStepRunsOncePerPerson) {
    // The record has to be set before the flow starts, since the flow decides on the skip when it
    // reaches the item.
    HXPerUserState::currentPerUserState().setDidSeeAppearance(true);
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registry->registerDescriptor(AppearanceFlowItem::descriptor());
    ASSERT_TRUE(harness.start(registry, {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}, false));
    // The log line is awaited first. An empty current pane would prove nothing before the flow had
    // come to the item.
    EXPECT_TRUE(harness.pumpUntil(
        [&] { return harness.capture.contains("Skipping appearance because it has already been seen"); }));
    EXPECT_EQ(harness.current(), "");
}

TEST_F(AppearancePaneTest, ThePerUserRunSendsNothingOnNextAndBackClearsTheRecord) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // The fakes count calls by operation name, so zero here means that no appearance was sent,
    // light or dark.
    EXPECT_EQ(harness.neighbours.userAgent->calls.countOperation("setAppearanceLight"), 0u);
    EXPECT_EQ(harness.neighbours.analytics->calls.countOperation("optedInToFeatureWithDetails"), 0u);

    // A second item over the same record, without analytics or express setup, which shows that
    // going back needs neither. Showing the pane above has set the record that Back must clear.
    auto item = AppearanceFlowItem(HXPerUserState::currentPerUserState(), harness.neighbours.userAgent,
                                   HXPrimaryType::MiniDrummet, nullptr, nullptr);
    std::optional<Action> back;
    item.flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action a) { back = a; });
    // Checked with no pumping in between: Back completes inside the call.
    EXPECT_EQ(back, Action::Back);
    EXPECT_FALSE(HXPerUserState::currentPerUserState().didSeeAppearance());
}

// The first-boot completion, on the item itself: no first-boot run shows the
// pane (it has no user yet), so the item is made with its neighbours here.
TEST_F(AppearancePaneTest, TheFirstBootCompletionAppliesAndReportsTheChoice) {
    struct Case {
        int theme;  // the pane's choice
        const char* agentCall;
        const char* choice;
        // What express setup answers for the appearance. Nothing means it has no answer to compare
        // with the choice.
        std::optional<std::string> express;
        // True where express setup has an answer and the choice is another: "Light" against dark.
        // Light against "Light" is no difference, and auto has no answer to differ from.
        bool differs;
    };
    // Light and dark share one agent call and differ in its argument, 1 or 0. Auto has a call of
    // its own.
    const Case cases[] = {
        {Pane::kLight, "setAppearanceLight 1", "light", std::string("Light"), false},
        {Pane::kDark, "setAppearanceLight 0", "dark", std::string("Light"), true},
        {Pane::kAuto, "setAppearanceAutoEnabledWithCompletionBlock", "auto", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // New fakes for each case, so the call counts start at zero and a call from one case
        // cannot satisfy the next.
        auto agent = std::make_shared<fakes::FakeUserAgent>();
        auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        auto express = std::make_shared<fakes::FakeExpressSetupManager>();
        express->expressFeatures = {ExpressSetupFeature::Appearance};
        express->answers.set("appearanceModeAsString", c.express);
        AppearanceFlowItem item(HXPerUserState::currentPerUserState(), agent, HXPrimaryType::Pelwick, analytics, express);
        auto pane = std::dynamic_pointer_cast<Pane>(item.viewController());
        // The choice is made through the theme, not by a click. Both settings are written in every
        // case, so auto from one case cannot leak into another.
        InterfaceTheme::setSwitchesAutomatically(c.theme == Pane::kAuto, false);
        InterfaceTheme::setTheme(c.theme == Pane::kDark ? InterfaceTheme::kDark : InterfaceTheme::kLight, false);
        // No window hosts this pane, so the test itself tells it that it is about to appear, after
        // the theme has been set.
        pane->willBecomeVisible();

        std::optional<Action> action;
        item.flowItemCompleted(PelwickWindowControllerNavigationType::Next, [&](Action a) { action = a; });
        // Next may complete later than the call, unlike Back, so the test pumps until an action
        // has arrived.
        ASSERT_TRUE(harness.pumpUntil([&] { return action.has_value(); }));
        EXPECT_EQ(action, Action::Forward);
        EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeAppearance());
        EXPECT_TRUE(agent->calls.contains(c.agentCall)) << c.agentCall;
        // The choice is the last word of the recorded call, for example
        // "optedInToFeatureWithDetails Appearance dark".
        EXPECT_TRUE(analytics->calls.contains(std::string("optedInToFeatureWithDetails Appearance ") + c.choice));
        EXPECT_EQ(analytics->calls.countOperation("settingDiffersForFeatureStrings"), c.differs ? 1u : 0u);
    }
}

}  // namespace
