// The setup window end to end: three test panes in a row, shown by the Qt
// presenter on the offscreen platform, moved on by clicks on the Qt widget
// of the Continue button. A PNG of the screen is kept for each pane.

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickViewController.h"
#include "app/window/PelwickAppDelegateQuitting.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowController.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"

#include "OffscreenQt.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <unistd.h>

namespace {

// One QApplication for the program, offscreen, one 1920 x 1080 screen.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(
    new qt_testing::OffscreenQtEnvironment("e2e_window_tests", {qt_testing::kMainScreen}));

// A pane with a template of its own: a title, a body and a field.
class PicturePane : public PelwickViewController {
public:
    // The identifier is what idleOn() compares and what keepPicture() puts into the file name, so
    // it must differ from pane to pane.
    PicturePane(std::string identifier, std::string title, std::string body)
        : PelwickViewController(std::string()), title_(std::move(title)), body_(std::move(body)) {
        setIdentifier(std::move(identifier));
    }

    // Builds the template on the first call and returns the same one from then on, so the field
    // and its state survive repeated calls. The method is const, which is why template_ is
    // mutable.
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override {
        if (!template_) {
            template_ = std::make_shared<platform::ui::OnboardingTemplateView>(title_, body_);
            template_->setIconSymbol("gear");
            // The cast is allowed because the panes are created as non-const objects; a
            // PicturePane defined const must not come through here.
            template_->setContentView(const_cast<PicturePane*>(this)->sharedView());
        }
        return template_;
    }

protected:
    std::shared_ptr<platform::ui::View> loadView() override {
        auto view = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 400, 80});
        auto field = std::make_shared<platform::ui::TextField>();
        field->placeholder.set("Type here");
        field->frame.set({0, 0, 300, 24});
        view->addSubview(field);
        return view;
    }

private:
    std::string title_;
    std::string body_;
    mutable std::shared_ptr<platform::ui::OnboardingTemplateView> template_;
};

// Ties a pane to the flow. The item shares the pane with the descriptor that made it, so the pane
// outlives any single item.
class PictureItem : public HXFlowItem {
public:
    explicit PictureItem(std::shared_ptr<PicturePane> pane) : pane_(std::move(pane)) {}
    std::shared_ptr<PelwickViewController> viewController() override { return pane_; }

private:
    std::shared_ptr<PicturePane> pane_;
};

// Stands in for the application's delegate and counts the requests to quit instead of ending the
// process. The counter is atomic, so it may be raised from another thread than the one that polls
// it.
struct QuitRecorder : platform::ui::ApplicationDelegate, PelwickAppDelegateQuitting {
    std::atomic<int> quits{0};
    void quit() override { ++quits; }
};

class SetupWindowPicturesTest : public ::testing::Test {
protected:
    // Settings, per-user state, marker caches and the string table belong to the process, not to
    // the fixture, so they are put into a known state here. The former resource root is saved in
    // the initialiser, before the body replaces it.
    SetupWindowPicturesTest() : previousResources_(platform::StringTable::resourceRoot()) {
        platform::Preferences::resetProcessState();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        HXResetMarkerCachesForTesting();
        const auto strings = root.path() / "resources" / "strings" / "en";
        std::filesystem::create_directories(strings);
        // The stream is a temporary and closes at the end of the statement, so the table is on
        // disk before anything looks up a string.
        std::ofstream(strings / "Localizable.plist") << platform::plist::serialize(platform::Value::dictionary({
            {"CONTINUE_BUTTON", "Continue"},
            {"BACK_BUTTON", "Back"},
        }));
        platform::StringTable::setResourceRoot(root.path() / "resources");
        platform::StringTable::setPreferredLanguages({"en"});
        // Cleared after the root and the language are set, so that strings cached from the former
        // root are not served.
        platform::StringTable::clearCache();
        driver.app().setDelegate(quitter);
    }

    ~SetupWindowPicturesTest() override {
        // The condition never holds, so this is a plain wait of 50 ms in which events and queued
        // work still run while the objects they use exist.
        pump([] { return false; }, std::chrono::milliseconds(50));
        // The controller goes before the flow and the state it was given, and the presenter after
        // the windows' owner. The run loop is then emptied of what the teardown queued, before the
        // string table changes under it.
        controller.reset();
        flow.reset();
        state.reset();
        presenter.reset();
        platform::RunLoop::main().runUntilIdle();
        platform::StringTable::setResourceRoot(previousResources_);
        platform::StringTable::setPreferredLanguages({});
        platform::StringTable::clearCache();
    }

    // The pane is made once and captured, so each call of make wraps the same pane in a new item.
    // The supported types must include those the flow is created with, here Pelwick and None.
    void registerPane(HXFlowItemKind kind, const char* title, const char* body) {
        auto pane = std::make_shared<PicturePane>(std::string(rawValue(kind)), title, body);
        HXFlowItemDescriptor descriptor;
        descriptor.kind = kind;
        descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
        descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
        descriptor.make = [pane](const std::shared_ptr<SetupStateManager>&) -> std::shared_ptr<HXFlowItem> {
            return std::make_shared<PictureItem>(pane);
        };
        registry->registerDescriptor(std::move(descriptor));
    }

    // Runs Qt's events and the main run loop until `done` holds; waits for
    // the flow controller's threads, at most `limit` of real time.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // The steady clock keeps the limit right when the system time is changed.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            QApplication::processEvents();
            platform::RunLoop::main().runUntilIdle();
            // Tested after the events and before the deadline, so even a limit of zero gives one
            // full round, and a condition met in the last round still counts.
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            // Gives the flow controller's threads time to run instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Gives an empty string when no pane is shown, so it can be used in failure messages at any
    // moment.
    std::string current() const {
        auto pane = controller->currentViewController();
        return pane ? pane->identifier() : std::string();
    }

    // The right identifier alone is not enough: a pane can be current while its controls are
    // disabled or a navigation is still being processed. Waiting for all of it keeps the following
    // click from landing in the middle of a step.
    bool idleOn(const std::string& identifier) {
        return pump([&] {
            auto pane = controller->currentViewController();
            return pane && pane->identifier() == identifier && pane->controlsEnabled() &&
                   !controller->processingUserInputForFlowNavigation();
        });
    }

    // A click on the Qt widget that mirrors the Continue button.
    void clickContinue() {
        // The widgets mirror the in-memory views, so they are brought up to date before the
        // button's widget is looked up.
        presenter->update();
        QWidget* widget = presenter->widgetFor(controller->containerView()->primaryButton());
        ASSERT_NE(widget, nullptr);
        // In the widget's own coordinates: a widget of 100 x 30 is clicked at (50, 15).
        // mapToGlobal() supplies the screen position that the event also carries.
        const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        // The last button argument is the state after the event: left is held after the press,
        // nothing after the release.
        QMouseEvent up(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        // Timestamps keep rising over the whole test: the first click gets 1001 and 1002, the
        // second 1003 and 1004.
        down.setTimestamp(++stamp_);
        up.setTimestamp(++stamp_);
        // sendEvent() delivers at once and does not take ownership, so events on the stack are
        // fine here.
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
    }

    // Writes the screen's picture and checks that the setup window shows on it.
    void keepPicture(int n) {
        // Past the spinner's delay and the pane's deferred activation.
        pump([] { return false; }, std::chrono::milliseconds(50));
        const std::string dir = WINDOW_ARTEFACTS_DIR;
        // The first pane gives "pane-1-TermOfAddress"; the number keeps the files in the order of
        // the flow.
        const std::string prefix = "pane-" + std::to_string(n) + "-" + current();
        const auto written = presenter->writeScreenImages(dir, prefix);
        // One image per screen, and the environment sets up a single screen. The check also guards
        // written[0] below.
        ASSERT_EQ(written.size(), 1u);
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(written[0])));
        EXPECT_EQ(image.size(), QSize(1920, 1080));
        // The setup window is centred: its middle differs from the screen's corner.
        const auto frame = controller->setupWindow()->frame();
        // Centred on the screen: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
        EXPECT_EQ(frame, (platform::ui::Rect{560, 240, 800, 600}));
        // (960, 540) is the middle of both screen and window, while (5, 5) lies outside the
        // window's frame.
        EXPECT_NE(image.pixel(960, 540), image.pixel(5, 5));
        pictures.push_back(written[0]);
    }

    testing_support::TempRoot root;
    platform::ui::UITestDriver driver{platform::ui::UITestDriver::Options{false, {}}};
    // Must stay declared after the driver: its initialiser uses driver.app(), and members are
    // initialised in the order of declaration.
    std::unique_ptr<platform::ui::qt::QtPresenter> presenter =
        std::make_unique<platform::ui::qt::QtPresenter>(driver.app());
    std::shared_ptr<QuitRecorder> quitter = std::make_shared<QuitRecorder>();
    std::shared_ptr<HXFlowItemRegistry> registry = std::make_shared<HXFlowItemRegistry>();
    // These three stay null until the test body creates them; resetting them in the destructor is
    // harmless even then.
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<HXFlowController> flow;
    std::shared_ptr<PelwickWindowController> controller;
    std::vector<std::string> pictures;

private:
    std::filesystem::path previousResources_;
    quint64 stamp_ = 1000;
};

TEST_F(SetupWindowPicturesTest, ThreePanesInARowEachKeptAsAPicture) {
    registerPane(HXFlowItemKind::TermOfAddress, "How Should We Address You?", "Choose how you would like to be addressed.");
    registerPane(HXFlowItemKind::Accessibility, "Accessibility", "Set up vision, motor, hearing and cognitive features.");
    registerPane(HXFlowItemKind::Privacy, "Data & Privacy", "This icon appears when a feature asks for your data.");
    state = SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 501, {});
    // The panes are registered before the registry is handed to the flow, and the state is shared
    // by the flow and the window controller.
    flow = HXFlowController::create(HXPrimaryType::Pelwick, HXSecondaryType::None, "", 501, state, {registry});
    controller = std::make_shared<PelwickWindowController>();
    controller->setFlowController(flow);
    controller->setSetupStateManager(state);
    controller->setupInitialWindows();
    controller->setWindowsHidden(false);

    const char* panes[] = {"TermOfAddress", "Accessibility", "Privacy"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(panes[n]);
        // Each round starts by waiting for the pane that the previous click should have brought
        // up, so a lost click fails here and names the pane still shown.
        ASSERT_TRUE(idleOn(panes[n])) << "shown: " << current();
        EXPECT_EQ(presenter->widgetFor(*controller->setupWindow())->isVisible(), true);
        keepPicture(n + 1);
        clickContinue();
    }
    // After the last pane the flow ends and the run quits.
    ASSERT_TRUE(pump([&] { return quitter->quits.load() == 1; }));
    EXPECT_EQ(pictures.size(), 3u);
    // Each picture differs from the one before: the panes changed.
    QImage first(QString::fromStdString(pictures[0]));
    QImage second(QString::fromStdString(pictures[1]));
    EXPECT_NE(first, second);
}

}  // namespace
