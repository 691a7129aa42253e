// The appearance pane end to end: the real pane in the setup window, shown by
// the Qt presenter on the offscreen platform. Choosing Dark turns the running
// application dark, and the picture of the screen follows. Both pictures are
// kept.

#include "legal/appearance/AppearanceFlowItem.h"
#include "legal/appearance/HXAppearanceViewController.h"

#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowController.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/StringTable.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"
#include "platform/ui/qt/QtPresenter.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/FakeNeighbours.h"
#include "support/TempRoot.h"

#include "OffscreenQt.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Registered while the program's globals are initialised, before the tests run, so the offscreen
// Qt setup is ready for the first fixture. GoogleTest owns the environment object; the pointer
// exists only to have something to initialise. The single screen listed here is why picture()
// expects one image.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(
    new qt_testing::OffscreenQtEnvironment("e2e_legal_tests", {qt_testing::kMainScreen}));

// Holds a real window controller, flow and presenter over a temporary root. The test fills in
// state, flow and controller itself; the fixture supplies the resources, the pumping of both event
// loops and an orderly teardown.
class AppearancePictureTest : public ::testing::Test {
protected:
    // The old resource root is remembered before it is replaced, both as the source of the copied
    // strings and for the destructor to restore.
    AppearancePictureTest() : previousResources_(platform::StringTable::resourceRoot()) {
        platform::Preferences::resetProcessState();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        const auto strings = root.path() / "resources" / "strings" / "en";
        std::filesystem::create_directories(strings);
        // Only the English legal strings are brought into the temporary root. copy_file throws if
        // the source is absent, so a wrong resource root fails here and not later as missing text.
        std::filesystem::copy_file(previousResources_ / "strings" / "en" / "Legal.plist", strings / "Legal.plist");
        platform::StringTable::setResourceRoot(root.path() / "resources");
        platform::StringTable::setPreferredLanguages({"en"});
        // Strings cached from the former root would otherwise still be served after the switch.
        platform::StringTable::clearCache();
    }
    // Users go before what they use: the controller holds the flow and the state, the flow was
    // created with the state, and the presenter refers to the driver's application, a member still
    // alive here. The run loop is then drained so work already queued runs before the driver and
    // the root are gone.
    ~AppearancePictureTest() override {
        controller.reset();
        flow.reset();
        state.reset();
        presenter.reset();
        platform::RunLoop::main().runUntilIdle();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        platform::StringTable::setResourceRoot(previousResources_);
        platform::StringTable::setPreferredLanguages({});
        platform::StringTable::clearCache();
    }

    // Qt's events and the main run loop until `done` holds, at most `limit` of real time.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Both loops are served on each pass because Qt's events and the program's own queued
            // work are separate queues, and progress in one may wait on the other.
            QApplication::processEvents();
            platform::RunLoop::main().runUntilIdle();
            // Tested before the deadline, so a condition that holds after the last pass still
            // counts, and even a limit of zero gets one full pass.
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    QImage picture(const std::string& name) {
        // The condition never holds, so this simply runs both loops for 50 milliseconds to let
        // pending drawing settle; the false result is expected and ignored.
        pump([] { return false; }, std::chrono::milliseconds(50));
        presenter->update();
        const auto written = presenter->writeScreenImages(LEGAL_ARTEFACTS_DIR, name);
        EXPECT_EQ(written.size(), 1u);
        // Stays null if nothing was written or the file cannot be loaded. The test checks isNull
        // before reading pixels.
        QImage image;
        if (!written.empty()) {
            EXPECT_TRUE(image.load(QString::fromStdString(written[0])));
        }
        return image;
    }

    // Declared before the other members and so destroyed after them, which keeps the temporary
    // folder in place while they shut down.
    testing_support::TempRoot root;
    platform::ui::UITestDriver driver{platform::ui::UITestDriver::Options{false, {}}};
    // Needs the driver's application, so it must stay declared after driver.
    std::unique_ptr<platform::ui::qt::QtPresenter> presenter =
        std::make_unique<platform::ui::qt::QtPresenter>(driver.app());
    testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all();
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<HXFlowController> flow;
    std::shared_ptr<PelwickWindowController> controller;

private:
    std::filesystem::path previousResources_;
};

TEST_F(AppearancePictureTest, ChoosingDarkTurnsThePictureDark) {
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registry->registerDescriptor(AppearanceFlowItem::descriptor());
    // The state and the flow below are given the same run type and the same user, 501, and the
    // flow shares this state object with the controller.
    state = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501);
    flow = HXFlowController::create(HXPrimaryType::MiniDrummet, HXSecondaryType::None, "", 501, state, {registry});
    controller = std::make_shared<PelwickWindowController>();
    controller->setFlowController(flow);
    controller->setSetupStateManager(state);
    controller->setupInitialWindows();
    controller->setWindowsHidden(false);
    // There may be no pane yet, hence the null check. Waiting for enabled controls as well as the
    // identifier keeps the later press from landing on a pane that is still busy.
    ASSERT_TRUE(pump([&] {
        auto pane = controller->currentViewController();
        return pane && pane->identifier() == HXAppearanceViewController::kIdentifier && pane->controlsEnabled();
    }));
    // Taken before Dark is pressed, since the presenter draws whatever look the application has at
    // that moment.
    const QImage light = picture("appearance-1-light");
    EXPECT_EQ(driver.app().appearance(), platform::ui::Appearance::Light);

    ASSERT_TRUE(driver.press(HXAppearanceViewController::kDarkButton));
    // The appearance alone is not enough: the Light button must also be enabled again, so the
    // second picture is not taken while the pane still has its controls off.
    ASSERT_TRUE(pump([&] { return driver.app().appearance() == platform::ui::Appearance::Dark && driver.isEnabled(HXAppearanceViewController::kLightButton); }));
    const QImage dark = picture("appearance-2-dark");
    EXPECT_EQ(platform::appearance::InterfaceTheme::theme(), platform::appearance::InterfaceTheme::kDark);

    // The setup window's background, beside its title: light, then dark.
    const auto frame = controller->setupWindow()->frame();
    // A point 20 units in from the window's left edge and 20 short of the end of its height. A
    // frame at (100, 50) with height 600 gives pixel (120, 630).
    const int x = static_cast<int>(frame.origin.x + 20);
    const int y = static_cast<int>(frame.origin.y + frame.size.height - 20);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // qGray runs from 0 for black to 255 for white. The band from 100 to 150 passes neither check,
    // so a half-changed grey window is not taken for light or dark.
    EXPECT_GT(qGray(light.pixel(x, y)), 150) << "light window";
    EXPECT_LT(qGray(dark.pixel(x, y)), 100) << "dark window";

    // The choices' faces are their previews, whatever the window's look: the
    // Light choice shows a light desktop and the Dark choice a dark one, in
    // both pictures.
    auto face = [&](const char* identifier, const QImage& image) {
        auto* button = driver.find(identifier);
        EXPECT_NE(button, nullptr);
        // A lambda returning a number cannot use ASSERT, so it returns -1. That would pass the
        // dark check, being below 100; the EXPECT_NE above is what records the missing button.
        if (!button) return -1;
        const auto origin = button->convertToWindow({0, 0});
        // The button's corner is in window coordinates, so the window's own origin is added to get
        // a place in the screen picture. With the window at x 100 and the button at 40, the sample
        // is at 154, just inside the left edge and halfway up the button.
        const int bx = static_cast<int>(frame.origin.x + origin.x + 14);
        const int by = static_cast<int>(frame.origin.y + origin.y + button->frame().size.height / 2);
        return qGray(image.pixel(bx, by));
    };
    for (const QImage* image : {&light, &dark}) {
        EXPECT_GT(face(HXAppearanceViewController::kLightButton, *image), 150) << "light preview";
        EXPECT_LT(face(HXAppearanceViewController::kDarkButton, *image), 100) << "dark preview";
    }
}

}  // namespace
