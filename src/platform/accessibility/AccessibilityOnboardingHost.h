#pragma once
// What the accessibility onboarding view needs of the setup pane that hosts
// it, and what it tells the pane's delegate. The pane implements both.

namespace platform::accessibility {

class AccessibilityOnboardingHost {
public:
    virtual ~AccessibilityOnboardingHost() = default;
    // The onboarding view replaced its template view (any thread).
    virtual void onboardingHasNewTemplate() = 0;
};

class AccessibilityOnboardingDelegate {
public:
    virtual ~AccessibilityOnboardingDelegate() = default;
    // The person has been through the appearance choice (main thread).
    virtual void didSeeAppearance() = 0;
};

}  // namespace platform::accessibility
