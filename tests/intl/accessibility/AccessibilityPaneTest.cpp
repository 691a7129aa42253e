// The accessibility pane on its own in the window: the header is the hosted
// component's when it offers one, a new one announced by the component
// replaces it at once with the accent tint, and the pane keeps one
// component for the process.

#include "intl/accessibility/AccessibilityFlowItem.h"
#include "intl/accessibility/AccessibilitySetupViewController.h"
#include "platform/accessibility/AccessibilityOnboardingManager.h"
#include "platform/ui/Color.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PaneHarness;

class AccessibilityPaneTest : public ::testing::Test {
protected:
    // The component outlives a single pane, so it is dropped on both sides of each test; otherwise
    // a template replaced in one test could show up in the next. The harness is a member, so it
    // already exists here and is still there when the destructor body runs.
    AccessibilityPaneTest() { AccessibilitySetupViewController::resetOnboardingManagerForTesting(); }
    ~AccessibilityPaneTest() override { AccessibilitySetupViewController::resetOnboardingManagerForTesting(); }

    // Null both when the harness cannot show the item and when the pane is of another type, so
    // callers assert the pointer before using it.
    std::shared_ptr<AccessibilitySetupViewController> show() {
        if (!harness.show(AccessibilityFlowItem::descriptor())) return nullptr;
        return std::dynamic_pointer_cast<AccessibilitySetupViewController>(harness.pane());
    }

    PaneHarness harness;
};

// No service file is written here, so the component has no title to offer and the header falls
// back to the pane's own.
TEST_F(AccessibilityPaneTest, WithoutATemplateOfTheComponentsThePanesOwnIsShown) {
    auto pane = show();
    ASSERT_TRUE(pane);
    EXPECT_EQ(harness.current(), AccessibilitySetupViewController::kIdentifier);
    EXPECT_EQ(pane->logicalSection(), "Accessibility");
    EXPECT_EQ(pane->templateView()->title(), "ACCESSIBILITY");
    EXPECT_TRUE(pane->templateView()->extraWideContent());
    EXPECT_TRUE(harness.driver.exists("AccessibilitySetting.reduceMotion"));
}

TEST_F(AccessibilityPaneTest, TheComponentsTemplateIsUsedAndANewOneReplacesTheHeaderTinted) {
    // Written before the pane is shown, because the title is expected as soon as it is up.
    harness.root.write("/var/lib/arvenel/services/accessibility.plist",
                       R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                       R"(<key>TemplateTitle</key><string>Vision</string></dict></plist>)");
    auto pane = show();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->templateView()->title(), "Vision");
    auto manager = pane->accessibilityOnboardingManager();
    manager->replaceTemplate("Hearing");
    harness.settle();
    // Fetched after the replacement rather than kept from before, so the checks read the header
    // the pane has now.
    auto header = pane->templateView();
    EXPECT_EQ(header->title(), "Hearing");
    EXPECT_EQ(header->topImageTint(),
              std::optional(platform::ui::Color::system(platform::ui::SystemColor::ControlAccent)));
    EXPECT_TRUE(harness.driver.exists("AccessibilitySetting.zoomEnabled")) << "the hosted view stays in place";
    // The same pointer as before: a new template changes the header, not the component behind it.
    EXPECT_EQ(pane->accessibilityOnboardingManager(), manager);
}

}  // namespace
