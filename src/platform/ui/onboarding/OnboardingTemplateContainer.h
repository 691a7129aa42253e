#pragma once
// Holds the current template view above a bar of four buttons: back at the
// leading edge, then cancel, secondary and primary (the default button) at
// the trailing edge; Return presses the primary button and Escape the cancel
// button. The controls can be disabled together, optionally with
// a status text and a spinner that shows only after a delay; enabling them
// again removes both. The spinner can also be hidden alone.
//
// Identifiers: "OnboardingPrimaryButton", "OnboardingSecondaryButton",
// "OnboardingBackButton", "OnboardingCancelButton", "OnboardingStatus",
// "OnboardingSpinner" (the window controller may give the buttons its own).

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Button;
class OnboardingTemplateView;
class ProgressIndicator;
class StackView;
class TextField;
class View;

class OnboardingTemplateContainer : public ViewController {
public:
    static constexpr Duration kSpinnerDelay = std::chrono::milliseconds(300);

    OnboardingTemplateContainer(std::string primaryTitle, std::string secondaryTitle, std::string cancelTitle);
    ~OnboardingTemplateContainer() override;

    Button& primaryButton() const { return *primary_; }
    Button& secondaryButton() const { return *secondary_; }
    Button& backButton() const { return *back_; }
    Button& cancelButton() const { return *cancel_; }

    // Shows the template in place of the current one.
    void showTemplateView(std::shared_ptr<OnboardingTemplateView> templateView);
    OnboardingTemplateView* templateView() const { return template_.get(); }

    void setControlsEnabled(bool enabled);
    bool controlsEnabled() const { return controlsEnabled_; }
    // Disables the controls and shows `status` (no text when absent or
    // empty) and, once `spinnerDelay` has passed, the spinner.
    void disableControls(const std::optional<std::string>& status, Duration spinnerDelay = kSpinnerDelay);
    // Hides the spinner (or stops a pending one) without enabling anything.
    void hideSpinner();

    bool isSpinnerShowing() const;
    // The status text shown now (empty when none).
    std::string statusText() const;

protected:
    std::shared_ptr<View> loadView() override;

private:
    void cancelPendingSpinner();

    std::shared_ptr<Button> primary_;
    std::shared_ptr<Button> secondary_;
    std::shared_ptr<Button> back_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<TextField> status_;
    std::shared_ptr<ProgressIndicator> spinner_;
    std::shared_ptr<StackView> bar_;
    std::shared_ptr<View> templateArea_;
    std::shared_ptr<OnboardingTemplateView> template_;
    std::shared_ptr<DelayedCall> pendingSpinner_;
    bool controlsEnabled_ = true;
};

}  // namespace platform::ui
