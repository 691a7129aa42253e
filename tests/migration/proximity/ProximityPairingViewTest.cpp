// The pairing-code view: its three faces by display mode, the code on both
// faces at once, start and stop that pair up, and the clip that starts over
// at its end on the run loop's clock.

#include "migration/proximity/ProximityPairingView.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/proximity/VisualPairingPresenter.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

namespace {

// The toolkit without a display, on a manual clock.
class ProximityPairingViewTest : public ::testing::Test {
protected:
    std::shared_ptr<ProximityPairingView> makeView(bool dark = false) {
        return std::make_shared<ProximityPairingView>([dark] { return dark; });
    }
    platform::ui::UITestDriver driver;
};

TEST_F(ProximityPairingViewTest, EachModeShowsOneFaceAndOtherModesChangeNothing) {
    struct Case {
        long mode;
        bool text, visual, applying;
    };
    // Each row starts from the face of the row before it.
    const std::vector<Case> cases{
        {1, true, false, false}, {0, false, true, false}, {2, false, false, true}, {3, false, false, true},
        {-1, false, false, true},
    };
    auto view = makeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        view->setDisplayMode(c.mode);
        EXPECT_EQ(view->displayMode(), c.mode);
        EXPECT_EQ(!view->textPINDisplayView().hidden(), c.text);
        EXPECT_EQ(!view->visualPINDisplayView().hidden(), c.visual);
        EXPECT_EQ(!view->visualMaskView().hidden(), c.visual);
        EXPECT_EQ(!view->applyingSettingsView().hidden(), c.applying);
    }
}

TEST_F(ProximityPairingViewTest, ANewCodeReachesBothFacesAtOnceWhileRunning) {
    auto view = makeView();
    view->setPinCode("111111");
    view->start();
    const auto first = view->visualPINDisplayView().matrix().modules;
    ASSERT_FALSE(first.empty());
    view->setPinCode("222222");
    EXPECT_EQ(view->pinCode(), "222222");
    EXPECT_EQ(view->pinLabel().stringValue(), "222222");
    EXPECT_TRUE(view->visualPINDisplayView().isRunning());
    EXPECT_NE(view->visualPINDisplayView().matrix().modules, first);
    EXPECT_EQ(view->visualPINDisplayView().matrix().modules, platform::proximity::encodeQR("222222").modules);
}

TEST_F(ProximityPairingViewTest, StartAndStopPairUpAndTheClipStartsOverAtItsEnd) {
    auto view = makeView();
    view->stop();
    EXPECT_FALSE(view->hasStarted());
    view->start();
    view->start();
    EXPECT_TRUE(view->player().isPlaying());

    platform::RunLoop::main().runFor(PairingClip::kLength - PairingClip::kFrame);
    EXPECT_GT(view->player().position(), platform::Duration::zero());
    platform::RunLoop::main().runFor(2 * PairingClip::kFrame);
    platform::RunLoop::main().runUntilIdle();
    // Ended, sought back to zero, and playing again.
    EXPECT_TRUE(view->player().isPlaying());
    EXPECT_LT(view->player().position(), PairingClip::kLength);

    view->stop();
    EXPECT_FALSE(view->player().isPlaying());
    EXPECT_FALSE(view->visualPINDisplayView().isRunning());
}

TEST_F(ProximityPairingViewTest, TheCodeFollowsAChangedAppearanceAtTheNextLayoutAndTheClipKeepsItsOwn) {
    bool dark = false;
    auto view = std::make_shared<ProximityPairingView>([&dark] { return dark; });
    EXPECT_EQ(view->visualPINDisplayView().flags(), 0);
    dark = true;
    view->layout();
    EXPECT_EQ(view->visualPINDisplayView().flags(), 1);
    EXPECT_TRUE(view->player().lightAppearance());
}

}  // namespace

namespace {

// The pane gives the view its whole content area: every face is laid out in
// it, the code at its own side and centred, the digits where they can be seen.
TEST_F(ProximityPairingViewTest, TheFacesAreLaidOutInTheAreaThePaneGives) {
    using platform::ui::Rect;
    for (const Rect area : {Rect{0, 0, 860, 400}, Rect{0, 0, 600, 300}}) {
        SCOPED_TRACE(area.width());
        auto view = makeView();
        view->frame.set(area);
        view->setPinCode("123456");
        view->setDisplayMode(1);
        view->layout();
        const double side = ProximityPairingView::kCodeSide;
        const Rect code{(area.width() - side) / 2, 0, side, side};
        EXPECT_EQ(view->visualPINDisplayView().frame(), code);
        EXPECT_EQ(view->visualMaskView().frame(), code);
        EXPECT_EQ(view->textPINDisplayView().frame(), (Rect{0, 0, area.width(), side}));
        const Rect digits = view->pinLabel().frame();
        EXPECT_GE(digits.width(), 200.0);
        EXPECT_GE(digits.height(), 48.0);
        EXPECT_NEAR(digits.minX() + digits.width() / 2, area.width() / 2, 0.5);
        EXPECT_GE(digits.minY(), 0.0);
        EXPECT_LE(digits.minY() + digits.height(), side);
        const Rect applying = view->applyingSettingsView().frame();
        EXPECT_EQ(applying.width(), area.width());
        EXPECT_GT(applying.height(), 0.0);
        EXPECT_NEAR(applying.minY() + applying.height() / 2, area.height() / 2, 0.5);
    }
}

}  // namespace
