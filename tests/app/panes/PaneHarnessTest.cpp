// A pane driven the way a feature's pane test drives one: a small time-zone
// pane whose item commits the choice through its manager, shown by the pane
// harness in the real window, filled in through the toolkit's test driver by
// accessibility identifier, and checked by its completion and by what the
// fake manager recorded.

#include "app/panes/PelwickViewController.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/neighbours/DateAndTimeManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/ui/View.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// Holds the two controls and answers for their state. Both accessors cope with a view that has not
// been loaded: the city is then empty and the mode is not automatic.
class ZonePane : public PelwickViewController {
public:
    ZonePane() : PelwickViewController(std::string()) { setIdentifier("TimeZone"); }

    std::string city() const { return city_ ? city_->stringValue() : std::string(); }
    // Index 0 is "Automatically" in the list given to the pop-up button below, so reordering that
    // list would turn the answer round.
    bool automatic() const { return mode_ && mode_->selectedIndex() == 0; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override {
        auto view = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 400, 120});
        city_ = std::make_shared<platform::ui::TextField>();
        city_->frame.set({0, 0, 300, 24});
        // The test finds the controls by these identifiers, so they must match the strings it
        // passes to type() and choose().
        city_->accessibilityIdentifier.set("Closest City");
        mode_ = std::make_shared<platform::ui::PopUpButton>(std::vector<std::string>{"Automatically", "Manually"});
        mode_->frame.set({0, 40, 300, 24});
        mode_->accessibilityIdentifier.set("Time Zone Mode");
        view->addSubview(city_);
        view->addSubview(mode_);
        return view;
    }

private:
    std::shared_ptr<platform::ui::TextField> city_;
    std::shared_ptr<platform::ui::PopUpButton> mode_;
};

// Stays until a city is given, then commits the mode and moves on.
class ZoneItem : public HXFlowItem {
public:
    explicit ZoneItem(std::shared_ptr<DateAndTimeManagerProtocol> manager) : manager_(std::move(manager)) {}

    std::shared_ptr<PelwickViewController> viewController() override {
        // The pane is made once and then handed out again, so that the text read on completion
        // comes from the same pane that was filled in.
        if (!pane_) {
            pane_ = std::make_shared<ZonePane>();
            auto layout = std::make_shared<platform::ui::OnboardingTemplateView>("Time Zone", "Choose how to set it.");
            layout->setContentView(pane_->sharedView());
            pane_->setTemplateView(layout);
        }
        return pane_;
    }
    // Needs viewController() to have run, since it reads the pane made there. Each path replies
    // exactly once, and an empty city leaves before the manager is touched.
    void flowItemCompleted(PelwickWindowControllerNavigationType, CompletionReply reply) override {
        if (pane_->city().empty()) return reply(Action::Stay);
        // Committed before the reply, so that whoever hears Forward already finds the choice
        // recorded.
        manager_->setAutomaticTimeZoneEnabled(pane_->automatic());
        reply(Action::Forward);
    }

private:
    std::shared_ptr<DateAndTimeManagerProtocol> manager_;
    std::shared_ptr<ZonePane> pane_;
};

HXFlowItemDescriptor zoneDescriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::TimeZone;
    // Yields no item when the state has no date and time manager, because the item calls its
    // manager without testing it.
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto manager = state->dateAndTimeManager();
        if (!manager) return nullptr;
        return std::make_shared<ZoneItem>(manager);
    };
    return descriptor;
}

TEST(PaneHarness, APaneIsFilledInPressedAndItsCommitRecorded) {
    PaneHarness harness;
    ASSERT_TRUE(harness.show(zoneDescriptor()));
    EXPECT_EQ(harness.current(), "TimeZone");

    // Nothing typed: the item keeps the pane.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // The harness counts completions from the start, not since the last press, so the second press
    // below waits for 2.
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Stay);
    // Waits until the pane can be used again after Stay, before anything is typed into it.
    ASSERT_TRUE(harness.waitForIdlePane("TimeZone"));
    // Staying must commit nothing.
    EXPECT_TRUE(harness.neighbours.dateAndTime->calls.lines().empty());

    ASSERT_TRUE(harness.type("Closest City", "Wellington"));
    ASSERT_TRUE(harness.choose("Time Zone Mode", "Manually"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(2));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // "Manually" is index 1, so automatic() is false and the fake records a 0. Being the only
    // line, it also shows that the first press left no call behind.
    EXPECT_EQ(harness.neighbours.dateAndTime->calls.lines(),
              std::vector<std::string>{"setAutomaticTimeZoneEnabled 0"});
}

}  // namespace
