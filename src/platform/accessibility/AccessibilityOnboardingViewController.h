#pragma once
// The accessibility onboarding view: one switch per boolean setting of the
// carry-over list and a pop-up for the appearance, each showing the setup
// user's current value. A change is stored in the user's preferences at once
// (written off the main thread); choosing an appearance tells the delegate.
//
// Accessibility identifiers: "AccessibilitySetting.<key>" for each control,
// so a screen reader reads the setting's title and a test finds it by key.
// Main thread only.

#include "platform/accessibility/AccessibilityOnboardingHost.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform::accessibility {

struct CarriedSetting;

class AccessibilityOnboardingViewController : public ui::ViewController {
public:
    static constexpr const char* kIdentifierPrefix = "AccessibilitySetting.";

    AccessibilityOnboardingViewController();

    void setDelegate(std::weak_ptr<AccessibilityOnboardingDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AccessibilityOnboardingDelegate> delegate() const { return delegate_.lock(); }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    std::shared_ptr<ui::View> makeControl(const CarriedSetting& setting);
    void store(const CarriedSetting& setting, Value value);

    std::weak_ptr<AccessibilityOnboardingDelegate> delegate_;
};

}  // namespace platform::accessibility
