// The tour's paging dots and its text view, headless on the toolkit's test
// driver: sizes, clicks in both reading directions, the stepper actions, the
// refused selection, and the cross-fade of the texts.

#include "legal/newfeatures/NewFeaturesPageControl.h"
#include "legal/newfeatures/NewFeaturesTextView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/LogChecks.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

// The change handler runs inside the control's own calls, so its state check sees the control in
// the middle of a selection. Tests clear the recorded pages before the step they measure.
class NewFeaturesPageControlTest : public ::testing::Test {
protected:
    NewFeaturesPageControlTest() {
        control->setPageDidChangeHandler([this](NewFeaturesPageControl& c) {
            selected.push_back(c.currentPage());
            EXPECT_EQ(c.interactionState(), NewFeaturesPageControl::InteractiveState::Discrete);
        });
    }
    // This body also runs after a failed ASSERT has cut a test short in right-to-left, and it runs
    // before the driver member is destroyed.
    ~NewFeaturesPageControlTest() override { driver.app().layoutDirection.set(ui::LayoutDirection::LeftToRight); }

    // Declared before the control, so the driver is built first and destroyed last.
    ui::UITestDriver driver;
    std::shared_ptr<NewFeaturesPageControl> control = std::make_shared<NewFeaturesPageControl>();
    std::vector<long> selected;
};

TEST_F(NewFeaturesPageControlTest, ClicksSelectTheDotUnderThemInEitherDirection) {
    control->setNumberOfPages(5);
    // Without pages the expected width is 2 (see the last test of this fixture), so five pages add
    // 80, or 16 a page on average.
    EXPECT_EQ(control->intrinsicContentSize().width, 82);
    struct Case {
        ui::LayoutDirection direction;
        double x;
        long page;  // -1: no selection
    };
    // The same x counts from the other end in right-to-left: 20 lies on page 1 of 5, or on 5 - 1 -
    // 1 = 3 when mirrored. Clicks beyond an edge go to the page at that edge, so -30 gives 0 or 4
    // depending on the direction.
    const Case cases[] = {
        {ui::LayoutDirection::LeftToRight, 20, 1},  {ui::LayoutDirection::RightToLeft, 20, 3},
        {ui::LayoutDirection::LeftToRight, -30, 0}, {ui::LayoutDirection::LeftToRight, 500, 4},
        {ui::LayoutDirection::RightToLeft, -30, 4}, {ui::LayoutDirection::RightToLeft, 500, 0},
    };
    for (const Case& c : cases) {
        // No case expects page 2, so each click is a real change and has to be reported. Clearing
        // comes second, to drop anything this setup call recorded.
        control->setCurrentPage(2);
        selected.clear();
        driver.app().layoutDirection.set(c.direction);
        control->handleClick(c.x);
        EXPECT_EQ(control->currentPage(), c.page) << c.x;
        EXPECT_EQ(selected, std::vector<long>{c.page}) << c.x;
        EXPECT_EQ(control->interactionState(), NewFeaturesPageControl::InteractiveState::None);
    }
    driver.app().layoutDirection.set(ui::LayoutDirection::LeftToRight);
    control->setCurrentPage(1);
    selected.clear();
    // Left-to-right x 20 is page 1, as in the first row of the table, and page 1 is already
    // current.
    control->handleClick(20);
    EXPECT_TRUE(selected.empty()) << "the current page's dot changes nothing";
}

TEST_F(NewFeaturesPageControlTest, DotsAreReusedAndTheCurrentOneIsBright) {
    control->setNumberOfPages(5);
    // A copy of the list, so the dots dropped by the shrink below can still be reached.
    const auto five = control->pagingDots();
    control->setNumberOfPages(3);
    ASSERT_EQ(control->pagingDots().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(control->pagingDots()[i], five[i]);
    // A dropped dot has to leave the view tree as well as the list; otherwise it would stay on
    // screen beside the three that remain.
    EXPECT_EQ(five[3]->superview(), nullptr);
    EXPECT_EQ(control->contentView()->subviews().size(), 3u);
    control->setNumberOfPages(5);
    EXPECT_EQ(control->pagingDots().size(), 5u);
    EXPECT_EQ(control->pagingDots()[0], five[0]);

    control->setCurrentPage(1);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(control->pagingDots()[i]->layer().backgroundColor()->alpha, i == 1 ? 1.0 : 0.4) << i;
    control->setCurrentPage(9);
    for (const auto& dot : control->pagingDots())
        EXPECT_EQ(dot->layer().backgroundColor()->alpha, 0.4) << "out of range: accepted, no dot bright";
}

TEST_F(NewFeaturesPageControlTest, TheStepperMovesOnePageAndStopsAtTheEnds) {
    control->setNumberOfPages(3);
    // From page 0 a decrement is refused. Two increments reach index 2, the last of three, and the
    // next is refused. Refusals add nothing to the recorded pages, and the spoken value counts
    // from one, so index 2 reads as page 3.
    EXPECT_FALSE(control->accessibilityPerformDecrement());
    EXPECT_TRUE(control->accessibilityPerformIncrement());
    EXPECT_TRUE(control->accessibilityPerformIncrement());
    EXPECT_FALSE(control->accessibilityPerformIncrement());
    EXPECT_EQ(selected, (std::vector<long>{1, 2}));
    EXPECT_EQ(control->accessibilityValue(), "Page 3 of 3");
}

TEST_F(NewFeaturesPageControlTest, WithoutPagesAClickIsRefused) {
    // A fresh control (current page 0) and one whose page was written out of range.
    for (long current : {0L, 1L}) {
        SCOPED_TRACE(current);
        // A new capture for each pass, so the second cannot succeed on the message of the first.
        platform::log::Capture log;
        EXPECT_EQ(control->intrinsicContentSize().width, 2);
        control->setCurrentPage(current);
        control->handleClick(10);
        // The index in the message comes from the click: it is 0 even when the current page is 1.
        // With current page 0 the click hits the current page and the fault is still expected, so
        // the range check has to come before the rule that ignores such a click.
        EXPECT_TRUE(testing_support::loggedFault(log, "PageControll:: Invalid page index 0, numberOfPages = 0"));
        EXPECT_TRUE(selected.empty());
        EXPECT_EQ(control->currentPage(), current);
    }
}

TEST(NewFeaturesTextView, PagesCrossFadeAndOnlyShownTextIsRead) {
    ui::UITestDriver driver;
    auto view = std::make_shared<NewFeaturesTextView>("New", "");
    EXPECT_EQ(view->titleField()->alpha(), 1.0);
    EXPECT_TRUE(view->featureDescriptionField()->stringValue().empty());

    // A duration of 1.0 spends its first half fading out and then swaps the texts: at 400 ms the
    // old title is still there, at 600 ms the new text is in place, and by 1200 ms the fade in is
    // over.
    view->showFeatureDescription("Widgets", 1.0);
    driver.advance(400ms);
    EXPECT_EQ(view->titleField()->stringValue(), "New") << "still fading out";
    driver.advance(200ms);
    EXPECT_EQ(view->featureDescriptionField()->stringValue(), "Widgets");
    EXPECT_TRUE(view->titleField()->stringValue().empty());
    // Reading follows the page shown: the two cover fields leave accessibility when a feature page
    // comes in, and the cover below reverses this.
    EXPECT_EQ(view->featureDescriptionField()->accessibilityElement(), true);
    EXPECT_EQ(view->titleField()->accessibilityElement(), false);
    EXPECT_EQ(view->coverBodyField()->accessibilityElement(), false);
    driver.advance(600ms);
    EXPECT_EQ(view->featureDescriptionField()->alpha(), 1.0);
    EXPECT_EQ(view->titleField()->alpha(), 0.0);

    view->showCover("Back", "to the start", 0);
    driver.advance(1ms);
    EXPECT_EQ(view->titleField()->stringValue(), "Back") << "a zero duration swaps at once";
    EXPECT_EQ(view->coverBodyField()->stringValue(), "to the start");
    EXPECT_EQ(view->titleField()->accessibilityElement(), true);
    EXPECT_EQ(view->featureDescriptionField()->accessibilityElement(), false);
}

}  // namespace
