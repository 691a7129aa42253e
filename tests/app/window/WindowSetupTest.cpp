// The setup window: how the windows come up, the container and its buttons,
// the first pane, hiding the windows, the Escape rule, and the end of setup.

#include "WindowTestSupport.h"

#include "app/window/PelwickClosingScreens.h"
#include "app/window/PelwickGreetingScreen.h"
#include "app/window/PelwickShieldsController.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Layer.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

namespace windowtest {
namespace {

// Tests wait for these panes by the text of their kinds, "TermOfAddress" and "Accessibility", so
// choosing another kind here means changing those strings too.
const HXFlowItemKind kFirst = HXFlowItemKind::TermOfAddress;
const HXFlowItemKind kSecond = HXFlowItemKind::Accessibility;

// Each request that changes something is written to the journal, and a real window is handed out
// as the main shield so that the setup window has something to be placed on. The journal is held
// by reference and has to outlive this object.
class FakeShields : public PelwickShieldsController {
public:
    explicit FakeShields(Journal& journal) : journal_(journal) {
        // One level below the setup window, as a shield that lies behind it would be.
        main_->level.set(PelwickWindow::kSetupWindowLevel - 1);
    }
    void makeShieldWindows() override { journal_.add("shields made"); }
    platform::ui::Window* mainShieldWindow() const override { return main_.get(); }
    void setShieldWindowsHidden(bool hidden) override { journal_.add(hidden ? "shields hidden" : "shields shown"); }
    void setShieldTextPrevious(const std::string& previous, const std::string& next) override {
        journal_.add("shield text '" + previous + "' -> '" + next + "'");
    }
    void prepareUnmanagedSpace() override { journal_.add("space prepared"); }
    std::shared_ptr<PelwickStatusViewController> statusViewController() const override { return nullptr; }
    void raiseUnmanagedSpaceToSetupLevel() override { journal_.add("space raised"); }
    void handleDisplaysChanged() override { journal_.add("displays changed"); }
    void appearanceChanged() override { journal_.add("appearance changed"); }
    void switchToDesktopImage() override { journal_.add("switch to desktop image"); }

    // Deliberately off the screen's centre. The middle of this frame is (100 + 800, 50 + 450) =
    // (900, 500), so an 800 by 600 setup window centred on it starts at (500, 200), whereas
    // centring on the screen gives (560, 240).
    std::shared_ptr<platform::ui::Window> main_ =
        std::make_shared<platform::ui::Window>(platform::ui::Rect{100, 50, 1600, 900});

private:
    Journal& journal_;
};

// The window exists from construction, so setupHelloWindow only leaves a journal entry. Nothing
// here reports that the greeting was dismissed: a test calls setupMainWindow itself and orders
// this window out when it wants it gone.
class FakeGreeting : public PelwickGreetingScreen {
public:
    explicit FakeGreeting(Journal& journal) : journal_(journal) {}
    bool show = true;
    std::shared_ptr<platform::ui::Window> window =
        std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 1920, 1080}, platform::ui::Titled);
    bool shouldShowHello() override { return show; }
    void setupHelloWindow() override { journal_.add("hello set up"); }
    void startHelloScreen() override {
        journal_.add("hello started");
        window->makeKeyAndOrderFront();
    }
    platform::ui::Window* helloWindow() const override { return window.get(); }

private:
    Journal& journal_;
};

// Neither call quits the application, so a quit counted while this fake is in use can only come
// from elsewhere.
class FakeClosing : public PelwickClosingScreens {
public:
    explicit FakeClosing(Journal& journal) : journal_(journal) {}
    void prepareToExit() override { journal_.add("closing prepared"); }
    void readyToExit() override { journal_.add("closing ready"); }

private:
    Journal& journal_;
};

class WindowSetupTest : public WindowTest {
protected:
    std::size_t firstPaneNotices() const { return firstPaneNotices_.load(); }

    // The observer is added while the fixture is being built, before a test can bring up a window,
    // so that an early notice is counted too.
    platform::NotificationToken token_ = platform::NotificationCenter::defaultCenter().addObserver(
        PelwickWindowController::kFirstPaneLoadedNotification, nullptr, [this](const platform::Notification&) {
            ++firstPaneNotices_;
        });
    std::atomic<std::size_t> firstPaneNotices_{0};
};

TEST_F(WindowSetupTest, TheContainerHasItsFourButtonsOnce) {
    start({kFirst, kSecond});
    auto container = controller->containerView();
    ASSERT_TRUE(container);
    // One lookup goes through the container's accessors and the other through the driver's search
    // by identifier; equal addresses mean both reach the same button.
    EXPECT_EQ(&button("Next Button"), driver.find("Next Button"));
    EXPECT_EQ(&button("Previous Button"), driver.find("Previous Button"));
    EXPECT_EQ(&button("Alternate Button"), driver.find("Alternate Button"));
    EXPECT_EQ(&button("Cancel Button"), driver.find("Cancel Button"));
    EXPECT_TRUE(button("Alternate Button").hidden());
    EXPECT_TRUE(button("Cancel Button").hidden());
    EXPECT_FALSE(button("Next Button").hidden());
    EXPECT_EQ(button("Next Button").title(), "Continue");
    EXPECT_EQ(container->view().superview(), controller->setupWindow()->contentView());

    // A second call must keep the existing container and its buttons. A replacement would leave
    // the pointers taken above pointing at the old one.
    controller->makeContainerWithForwardAndBackButtons();
    EXPECT_EQ(controller->containerView(), container);
    EXPECT_EQ(&container->primaryButton(), &button("Next Button"));
}

TEST_F(WindowSetupTest, TheSetupWindowIsRoundedCentredAndInvisibleUntilTheFirstPane) {
    // Set before start(), because the item reads its script at the moment it is asked whether it
    // needs to run.
    world.script(kFirst).holdNeedsToRun = true;
    // The last argument keeps start() from waiting for a first pane, which cannot appear while the
    // answer is held.
    start({kFirst, kSecond}, HXPrimaryType::Pelwick, false);
    ASSERT_TRUE(pumpUntil([&] { return world.hasHeldNeedsToRun(kFirst); }));
    auto* window = controller->setupWindow();
    ASSERT_NE(window, nullptr);
    // The content view is what is transparent here, not the window, whose own alpha is used by
    // hideMainWindow.
    EXPECT_EQ(window->contentView()->alpha(), 0.0);
    EXPECT_EQ(window->styleMask(), platform::ui::Borderless);
    EXPECT_EQ(window->contentView()->layer().cornerRadius(), PelwickWindow::kCornerRadius);
    EXPECT_TRUE(window->hasShadow());
    EXPECT_FALSE(window->opaque());
    EXPECT_TRUE(window->canBecomeVisibleWithoutLogin());
    EXPECT_EQ(firstPaneNotices(), 0u);

    // The answer comes from another thread, so the pane appears only once the main run loop has
    // been pumped by the wait below.
    world.releaseNeedsToRun(kFirst, true);
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_EQ(window->contentView()->alpha(), 1.0);
    // Without a shields controller the window is centred on the screen: (1920 - 800) / 2 = 560 and
    // (1080 - 600) / 2 = 240.
    EXPECT_EQ(window->frame(), (platform::ui::Rect{560, 240, 800, 600}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKey());
}

TEST_F(WindowSetupTest, TheFirstPaneIsAnnouncedOnce) {
    start({kFirst, kSecond});
    EXPECT_TRUE(logged("First Pane -- TermOfAddress"));
    EXPECT_EQ(firstPaneNotices(), 1u);
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    // Going back shows the first pane a second time, which must not post the notice again.
    ASSERT_TRUE(press("Previous Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_EQ(firstPaneNotices(), 1u);
}

TEST_F(WindowSetupTest, WithoutAFirstPaneSetupEndsAtOnceAndTheNoticeIsStillPosted) {
    // With no kinds start() does not wait for a pane, so the end of the run is awaited explicitly.
    start({});
    ASSERT_TRUE(pumpUntil([&] { return appDelegate->quits.load() == 1; }));
    // Settling before the count is read gives a second, late notice the chance to show up and fail
    // the test.
    settle();
    EXPECT_EQ(firstPaneNotices(), 1u);
    EXPECT_EQ(controller->currentViewController(), nullptr);
}

TEST_F(WindowSetupTest, ThePerUserRunsFirstPaneHasNoBackButton) {
    // Even when the pane shows its back item itself before it is first shown.
    start({kFirst, kSecond}, HXPrimaryType::MiniDrummet);
    // The pane's item and the container's button are checked separately, since hiding one does not
    // by itself prove that the other is hidden.
    auto back = world.pane(kFirst)->backwardNavigateItem();
    EXPECT_TRUE(back->hidden());
    EXPECT_FALSE(back->enabled());
    EXPECT_TRUE(button("Previous Button").hidden());
}

TEST_F(WindowSetupTest, ShieldsGreetingAndClosingScreensAreAskedInOrder) {
    // Wired by hand because start() has no way to pass in shields, a greeting or closing screens,
    // and the controller needs them before setupInitialWindows runs.
    auto shields = std::make_shared<FakeShields>(journal);
    auto greeting = std::make_shared<FakeGreeting>(journal);
    auto closing = std::make_shared<FakeClosing>(journal);
    // A single kind makes the first pane the last one too, so one press of Next ends the run.
    world.registerKinds({kFirst});
    SetupStateManagerFactories factories;
    state = SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 501, std::move(factories));
    flow = HXFlowController::create(HXPrimaryType::Pelwick, HXSecondaryType::None, "", 501, state, {world.registry()});
    controller = std::make_shared<PelwickWindowController>();
    controller->setFlowController(flow);
    controller->setSetupStateManager(state);
    controller->setShieldsController(shields);
    controller->setGreetingScreen(greeting);
    controller->setClosingScreens(closing);
    controller->setupInitialWindows();
    settle();
    // The greeting runs first; the setup window waits for it.
    EXPECT_EQ(journal.events(), (std::vector<std::string>{"hello set up", "hello started"}));
    EXPECT_EQ(controller->currentViewController(), nullptr);

    // The greeting is dismissed.
    controller->setupMainWindow();
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_TRUE(journal.contains("shields made"));
    // The only pane has no shield text and none came before it, so both sides of the entry are
    // empty.
    EXPECT_TRUE(journal.contains("shield text '' -> ''"));
    EXPECT_TRUE(journal.contains("space raised"));
    // Centred on the main shield window.
    EXPECT_EQ(controller->setupWindow()->frame(), (platform::ui::Rect{500, 200, 800, 600}));
    // The greeting window, while it shows, stays in front.
    EXPECT_TRUE(greeting->window->isKey());

    driver.app().screensChanged.emit();
    EXPECT_TRUE(journal.contains("displays changed"));

    controller->setWindowsHidden(true);
    EXPECT_FALSE(controller->setupWindow()->isVisible());
    EXPECT_TRUE(journal.contains("shields hidden"));
    controller->setWindowsHidden(false);
    EXPECT_TRUE(journal.contains("shields shown"));
    // The greeting window was still showing when the windows came back, so it takes the key status
    // again and not the setup window.
    EXPECT_TRUE(greeting->window->isKey());
    greeting->window->orderOut();
    // Called a second time although nothing is hidden: the call must still do its work, and with
    // the greeting gone the setup window becomes key.
    controller->setWindowsHidden(false);
    EXPECT_TRUE(controller->setupWindow()->isKey());

    // The last pane: the closing screens are told, and they end the run.
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(pumpUntil([&] { return journal.contains("closing ready"); }));
    const auto events = journal.events();
    const auto prepared = std::find(events.begin(), events.end(), "closing prepared");
    const auto ready = std::find(events.begin(), events.end(), "closing ready");
    // If "closing prepared" were missing, its search would give the end of the list, which is not
    // before the other entry, so this check covers a missing call as well as a wrong order.
    EXPECT_LT(prepared, ready);
    // With closing screens set, the controller leaves the end of the run to them and does not quit
    // by itself.
    EXPECT_EQ(appDelegate->quits.load(), 0);
}

TEST_F(WindowSetupTest, HidingTheWindowsKeepsPanesFromBringingThemBack) {
    start({kFirst, kSecond});
    controller->setWindowsHidden(true);
    EXPECT_TRUE(controller->windowsHiddenMode());
    EXPECT_FALSE(controller->setupWindow()->isVisible());
    ASSERT_TRUE(world.pane(kFirst)->forwardNavigateItem());
    // Called directly because press() clicks as a person would and needs a button that is shown,
    // which a hidden window does not offer.
    controller->goToNextPane();
    ASSERT_TRUE(waitForIdlePane("Accessibility"));
    // The navigation has finished by now, so this covers the whole change of pane and not just its
    // start.
    EXPECT_FALSE(controller->setupWindow()->isVisible());

    controller->hideMainWindow();
    EXPECT_EQ(controller->setupWindow()->alpha(), 0.0);
}

TEST_F(WindowSetupTest, EscapeOnTheCountryPaneTogglesItsTrainingAndGoesNoFurther) {
    start({HXFlowItemKind::Country, kFirst});
    auto country = world.pane(HXFlowItemKind::Country);
    // The Country pane carries the controller's own identifier for it instead of the name of its
    // kind.
    ASSERT_EQ(current(), "CountryController");

    EXPECT_TRUE(driver.sendKey(platform::ui::Key::Escape));
    EXPECT_EQ(country->narrexToggles(), 1);
    // The pane counts an Escape that reaches its keyDown. Zero here shows the window took the key
    // before it got to the responder chain.
    EXPECT_EQ(country->escapesReceived(), 0);

    // A held-down Escape repeats: delivered as usual.
    EXPECT_TRUE(driver.sendKey(platform::ui::Key::Escape, platform::ui::NoModifier, true));
    EXPECT_EQ(country->narrexToggles(), 1);
    EXPECT_EQ(country->escapesReceived(), 1);

    // Other keys are delivered as usual.
    controller->setupWindow()->sendEvent(platform::ui::Event::keyDown("a"));
    EXPECT_EQ(country->narrexToggles(), 1);

    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_TRUE(driver.sendKey(platform::ui::Key::Escape));
    // This pane is a TestPane too and could toggle training just as well, so the type does not
    // decide: only the Country pane gets the special treatment.
    EXPECT_EQ(world.pane(kFirst)->escapesReceived(), 1);
    EXPECT_EQ(country->narrexToggles(), 1);
}

TEST_F(WindowSetupTest, TheShieldTextFollowsThePanes) {
    auto shields = std::make_shared<FakeShields>(journal);
    // The text is put on the pane before the window exists. The world keeps one pane per kind, so
    // the flow item later hands out this same object.
    world.pane(HXFlowItemKind::Country)->setShieldText("Press Escape to hear how to use your screen reader.");
    world.registerKinds({HXFlowItemKind::Country, kFirst});
    state = SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 501, {});
    flow = HXFlowController::create(HXPrimaryType::Pelwick, HXSecondaryType::None, "", 501, state, {world.registry()});
    controller = std::make_shared<PelwickWindowController>();
    controller->setFlowController(flow);
    controller->setSetupStateManager(state);
    controller->setShieldsController(shields);
    // No greeting screen is set, so this leads on to the first pane without a separate call to
    // setupMainWindow.
    controller->setupInitialWindows();
    ASSERT_TRUE(waitForIdlePane("CountryController"));
    ASSERT_TRUE(press("Next Button"));
    ASSERT_TRUE(waitForIdlePane("TermOfAddress"));
    EXPECT_TRUE(journal.contains("shield text '' -> 'Press Escape to hear how to use your screen reader.'"));
    // The next pane has no text of its own, so the shield is told to clear the old one instead of
    // keeping it.
    EXPECT_TRUE(journal.contains("shield text 'Press Escape to hear how to use your screen reader.' -> ''"));
}

}  // namespace
}  // namespace windowtest
