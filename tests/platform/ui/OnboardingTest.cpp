/*
 * Puts a container with four buttons, a status text and a spinner into a window, fills it with
 * templates and checks what a user would see and press. The fixture pins the container to the
 * window's content view and logs the identifier of each button pressed; showTemplate() swaps in a
 * template and lets the driver settle, so that frames can be read afterwards. Time moves only when
 * a test advances the driver's clock, which makes the spinner's delay exact to the millisecond.
 * Frames are in window coordinates, with y growing downward.
 */
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

using std::chrono::milliseconds;

struct SetupWindow : ::testing::Test {
    // Declared first, so the driver exists before the window and the controls and outlives them.
    UITestDriver driver;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{560, 240, 800, 600}, Titled);
    std::shared_ptr<OnboardingTemplateContainer> container =
        std::make_shared<OnboardingTemplateContainer>("Continue", "", "");
    std::vector<std::string> pressed;

    void SetUp() override {
        auto content = window->sharedContentView();
        auto root = container->sharedView();
        content->addSubview(root);
        // With its edges pinned the container fills the 800 by 600 window, and the exact positions
        // in the tests rest on that size.
        LayoutConstraint::activate(edgesPinned(root, content));
        for (auto* b : {&container->primaryButton(), &container->backButton(), &container->secondaryButton(),
                        &container->cancelButton()}) {
            // One action serves all four buttons: the control passed in tells which was pressed,
            // so the log keeps both identity and order.
            b->setAction([this](Control& c) { pressed.push_back(c.accessibilityIdentifier()); });
        }
        window->makeKeyAndOrderFront();
    }

    // Replaces whatever template is showing and returns the new one, so that a test can go on
    // changing it. After such changes the test must run the driver again before it reads frames.
    std::shared_ptr<OnboardingTemplateView> showTemplate(const std::string& title, const std::string& body) {
        auto t = std::make_shared<OnboardingTemplateView>(title, body);
        container->showTemplateView(t);
        driver.runUntilIdle();
        return t;
    }
};

TEST_F(SetupWindow, TheFourButtonsPressAndFollowTheirState) {
    showTemplate("Welcome", "Set up your computer.");
    // These two get their titles here. The back button needs none from the test: its accessible
    // name is "Back" at the end without one being set.
    container->secondaryButton().title.set("Not Now");
    container->cancelButton().title.set("Cancel");
    for (const char* id : {"OnboardingPrimaryButton", "OnboardingSecondaryButton", "OnboardingCancelButton",
                           "OnboardingBackButton"})
        EXPECT_TRUE(driver.press(id)) << id;
    // The whole log is compared, so a button that fired twice or set off another would fail here.
    EXPECT_EQ(pressed, (std::vector<std::string>{"OnboardingPrimaryButton", "OnboardingSecondaryButton",
                                                 "OnboardingCancelButton", "OnboardingBackButton"}));
    // Return presses the primary (default) button.
    EXPECT_TRUE(driver.sendKey(Key::Return));
    EXPECT_EQ(pressed.back(), "OnboardingPrimaryButton");
    // Hidden buttons leave the bar; the rest keep their places at its ends.
    container->cancelButton().hidden.set(true);
    // Hiding a button changes the layout, so the driver has to run before the frames are read.
    driver.runUntilIdle();
    const Rect primary = container->primaryButton().frameInWindow();
    // The bar keeps 20 points free at both sides: the primary button ends at 800 - 20 = 780 and
    // the back button starts at 20. A top edge below 540 puts the primary button in the lowest 60
    // points of the window.
    EXPECT_EQ(primary.maxX(), 780);
    EXPECT_GT(primary.minY(), 540);
    EXPECT_EQ(container->backButton().frameInWindow().minX(), 20);
    EXPECT_FALSE(driver.isShown("OnboardingCancelButton"));
    EXPECT_EQ(container->backButton().accessibilityName(), "Back");
}

// A bound property takes the source's value when it is bound, as the title shows, and follows each
// later set(). The checks come straight after the change, without running the driver in between.
TEST_F(SetupWindow, ButtonsFollowBoundModelValues) {
    showTemplate("Welcome", "");
    Property<std::string> title{"Agree", Affinity::AnyThread};
    Property<bool> hidden{false, Affinity::AnyThread};
    Property<bool> enabled{true, Affinity::AnyThread};
    auto& primary = container->primaryButton();
    primary.title.bind(title);
    primary.hidden.bind(hidden);
    primary.enabled.bind(enabled);
    EXPECT_EQ(driver.text("OnboardingPrimaryButton"), "Agree");
    enabled.set(false);
    EXPECT_FALSE(driver.isEnabled("OnboardingPrimaryButton"));
    hidden.set(true);
    EXPECT_FALSE(driver.isShown("OnboardingPrimaryButton"));
}

// The buttons are disabled and the status appears at once, while the spinner waits for
// kSpinnerDelay: still hidden at 299 ms, showing at 300. Work that ends sooner therefore shows no
// spinner.
TEST_F(SetupWindow, DisablingShowsTheStatusAndTheSpinnerOnlyAfterTheDelay) {
    showTemplate("Joining network", "");
    container->disableControls(std::string("Connecting\u2026"), OnboardingTemplateContainer::kSpinnerDelay);
    EXPECT_FALSE(container->controlsEnabled());
    EXPECT_FALSE(driver.isEnabled("OnboardingPrimaryButton"));
    // The disabled state also stops clicks made from code, which report false.
    EXPECT_FALSE(container->primaryButton().performClick());
    EXPECT_EQ(container->statusText(), "Connecting\u2026");
    EXPECT_FALSE(container->isSpinnerShowing());
    driver.advance(milliseconds(299));
    EXPECT_FALSE(container->isSpinnerShowing());
    driver.advance(milliseconds(1));
    EXPECT_TRUE(container->isSpinnerShowing());
    EXPECT_TRUE(driver.isShown("OnboardingSpinner"));

    container->hideSpinner();  // completion actions 4 and 6
    EXPECT_FALSE(container->isSpinnerShowing());
    // Hiding the spinner does not enable the controls. That takes setControlsEnabled(true), which
    // clears the status as well.
    EXPECT_FALSE(container->controlsEnabled());

    container->setControlsEnabled(true);
    EXPECT_TRUE(driver.isEnabled("OnboardingPrimaryButton"));
    EXPECT_EQ(container->statusText(), "");
    EXPECT_FALSE(driver.isShown("OnboardingStatus"));
}

TEST_F(SetupWindow, WithoutStatusTextOnlyTheSpinnerShowsAndEnablingEarlyStopsIt) {
    showTemplate("Title", "");
    // Called without a delay, the spinner must still be there after 300 ms. A null status leaves
    // the text empty and its view hidden.
    container->disableControls(std::nullopt);
    EXPECT_EQ(container->statusText(), "");
    driver.advance(milliseconds(300));
    EXPECT_TRUE(container->isSpinnerShowing());
    EXPECT_FALSE(driver.isShown("OnboardingStatus"));

    // Enabling also takes away the spinner now showing, so the last check below concerns the
    // second wait alone.
    container->setControlsEnabled(true);
    container->disableControls(std::string("Working"));
    container->setControlsEnabled(true);  // before the delay has passed
    // Well past the delay: a start still pending after the controls were enabled would show up
    // here.
    driver.advance(milliseconds(500));
    EXPECT_FALSE(container->isSpinnerShowing());
}

TEST_F(SetupWindow, TheTemplateShowsItsPartsAndIsReplacedWhole) {
    auto first = showTemplate("Welcome", "Set up your computer.");
    auto content = TextField::label("Pane content");
    content->accessibilityIdentifier.set("pane");
    first->setContentView(content);
    first->setIconSymbol("globe");
    first->topImageTint.set(driver.app().accentColor());
    first->setSymbolEffects({"appear-up", "wiggle"});
    first->startSymbolAnimation();
    first->setPrivacyLinkIdentifiers({"corvane.onboarding.locationservices"});
    int learnMore = 0;
    first->setLinkButton("Learn More", [&](Control&) { ++learnMore; });
    driver.runUntilIdle();

    EXPECT_EQ(driver.text("OnboardingTitle"), "Welcome");
    EXPECT_EQ(driver.text("OnboardingBody"), "Set up your computer.");
    EXPECT_TRUE(driver.isShown("OnboardingIcon"));
    EXPECT_EQ(first->iconView().contentTintColor(), driver.app().accentColor());
    // One start counts as one run, although two effects were set.
    EXPECT_EQ(first->symbolAnimationRuns(), 1);
    const Rect title = driver.find("OnboardingTitle")->frameInWindow();
    const Rect pane = driver.find("pane")->frameInWindow();
    EXPECT_GT(title.width(), 0);
    // From top to bottom come the title, the pane's content and the button bar, with no overlap.
    EXPECT_LT(title.maxY(), pane.minY());
    EXPECT_LT(pane.maxY(), container->primaryButton().frameInWindow().minY());
    // The driver finds a button by its visible title too; the same button is looked up by
    // identifier further down.
    EXPECT_TRUE(driver.press("Learn More"));
    EXPECT_EQ(learnMore, 1);

    std::vector<std::string> requested;
    auto sub = first->privacySheetRequested.connect([&](const std::vector<std::string>& ids) { requested = ids; });
    // One press does two things: it sends out the identifiers and opens the sheet over the
    // template's window, without any code here presenting it.
    EXPECT_TRUE(driver.press("OnboardingPrivacyLink"));
    EXPECT_EQ(requested, (std::vector<std::string>{"corvane.onboarding.locationservices"}));
    ASSERT_NE(window->attachedSheet(), nullptr);
    EXPECT_EQ(window->attachedSheet()->accessibilityIdentifier(), "OnboardingPrivacySheet");
    EXPECT_TRUE(driver.press("OnboardingPrivacyDone"));
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // Disabled controls include the template's own.
    container->disableControls(std::nullopt);
    EXPECT_FALSE(driver.isEnabled("OnboardingLinkButton"));
    container->setControlsEnabled(true);

    // The pane belonged to the first template and leaves the window with it. The local pointer
    // keeps that template alive, so its superview can still be asked for.
    auto second = showTemplate(" ", " ");
    EXPECT_EQ(container->templateView(), second.get());
    EXPECT_FALSE(driver.exists("pane"));
    EXPECT_EQ(first->superview(), nullptr);
}

TEST_F(SetupWindow, TheLargeContentFormGivesTheContentTheWholeTemplate) {
    auto t = showTemplate("", "");
    auto hosted = std::make_shared<View>();
    hosted->accessibilityIdentifier.set("hosted");
    t->setContentView(hosted);
    t->extraWideContent.set(true);
    driver.runUntilIdle();
    const Rect frame = hosted->frameInWindow();
    // The content starts at the very top and keeps 24 points free at each side, so it is 800 - 48
    // = 752 wide.
    EXPECT_EQ(frame.minY(), 0);
    EXPECT_EQ(frame.minX(), 24);
    EXPECT_EQ(frame.width(), 800 - 48);
    EXPECT_FALSE(driver.isShown("OnboardingTitle"));
}

TEST_F(SetupWindow, BulletItemsListTitlesDescriptionsAndStatus) {
    auto t = showTemplate("Usage", "");
    // The first item has a symbol name and a tint, the second a bitmap and a status text instead;
    // the unused fields stay empty.
    t->setBulletItems({{"Limits", "Set daily limits.", "hourglass", driver.app().accentColor(), {}, ""},
                       {"Reports", "Weekly reports.", "", std::nullopt, Image::fromBitmap(Bitmap(8, 8)), "On"}});
    t->bulletItemSpacing.set(20);
    driver.runUntilIdle();
    // Bullet identifiers count from 1, not 0.
    EXPECT_TRUE(driver.isShown("OnboardingBullet 1"));
    EXPECT_TRUE(driver.exists("Set daily limits."));
    EXPECT_TRUE(driver.exists("On"));
    const Rect a = driver.find("OnboardingBullet 1")->frameInWindow();
    const Rect b = driver.find("OnboardingBullet 2")->frameInWindow();
    // The spacing is the free gap from the bottom of one item to the top of the next, not the
    // distance between their tops.
    EXPECT_EQ(b.minY() - a.maxY(), 20);
}

}  // namespace
}  // namespace platform::ui
