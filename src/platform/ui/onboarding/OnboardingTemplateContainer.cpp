/*
 * Keeps one template view above a button bar and switches the two together between enabled and
 * disabled. The controls are made in the constructor and join the view tree in loadView, so the
 * button accessors work before the view is loaded. The enabled state is stored, so that it also
 * reaches a template shown later. The spinner comes from a delayed call on the main queue; one
 * such call is kept at a time, and enabling the controls, hiding the spinner or destroying the
 * container cancels it.
 */
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace platform::ui {
namespace {

constexpr double kBarHeight = 60;

std::shared_ptr<Button> makeButton(std::string title, const char* identifier) {
    auto b = std::make_shared<Button>(std::move(title));
    b->accessibilityIdentifier.set(identifier);
    return b;
}

}  // namespace

OnboardingTemplateContainer::OnboardingTemplateContainer(std::string primaryTitle, std::string secondaryTitle,
                                                         std::string cancelTitle)
    : primary_(makeButton(std::move(primaryTitle), "OnboardingPrimaryButton")),
      secondary_(makeButton(std::move(secondaryTitle), "OnboardingSecondaryButton")),
      back_(makeButton({}, "OnboardingBackButton")),
      cancel_(makeButton(std::move(cancelTitle), "OnboardingCancelButton")),
      status_(TextField::label({})),
      spinner_(std::make_shared<ProgressIndicator>(ProgressStyle::Spinning)),
      bar_(std::make_shared<StackView>(Orientation::Horizontal)),
      templateArea_(std::make_shared<View>()) {
    primary_->keyEquivalent.set("\r");
    // Escape presses the cancel button while it is shown and enabled.
    cancel_->keyEquivalent.set("\x1b");
    // The button has no title, so this label is what names it to a screen reader. Without a
    // current application it gets no image either.
    back_->accessibilityLabel.set("Back");
    if (auto* app = Application::current()) back_->image.set(app->images().symbol("chevron.left", "arrow.left", 16));
    back_->imagePosition.set(ImagePosition::ImageOnly);
    status_->accessibilityIdentifier.set("OnboardingStatus");
    status_->hidden.set(true);
    spinner_->accessibilityIdentifier.set("OnboardingSpinner");
    spinner_->hidden.set(true);
}

// The delayed call has its own weak reference to the spinner, so without this it could still start
// a spinner that something else keeps alive.
OnboardingTemplateContainer::~OnboardingTemplateContainer() { cancelPendingSpinner(); }

std::shared_ptr<View> OnboardingTemplateContainer::loadView() {
    auto root = std::make_shared<View>(Rect{0, 0, 800, 600});
    root->accessibilityIdentifier.set("OnboardingTemplateContainer");
    bar_->distribution.set(StackDistribution::GravityAreas);
    bar_->spacing.set(12);
    bar_->edgeInsets.set({0, 20, 0, 20});
    bar_->addView(back_, StackGravity::Leading);
    bar_->addView(spinner_, StackGravity::Leading);
    bar_->addView(status_, StackGravity::Leading);
    bar_->addView(cancel_, StackGravity::Trailing);
    bar_->addView(secondary_, StackGravity::Trailing);
    bar_->addView(primary_, StackGravity::Trailing);
    root->addSubview(templateArea_);
    root->addSubview(bar_);
    // The template area gets no height of its own but takes what the bar leaves: 540 of the
    // initial 600.
    LayoutConstraint::activate({
        templateArea_->leadingAnchor().equalTo(root->leadingAnchor()),
        templateArea_->trailingAnchor().equalTo(root->trailingAnchor()),
        templateArea_->topAnchor().equalTo(root->topAnchor()),
        templateArea_->bottomAnchor().equalTo(bar_->topAnchor()),
        bar_->leadingAnchor().equalTo(root->leadingAnchor()),
        bar_->trailingAnchor().equalTo(root->trailingAnchor()),
        bar_->bottomAnchor().equalTo(root->bottomAnchor()),
        bar_->heightAnchor().equalTo(kBarHeight),
    });
    return root;
}

void OnboardingTemplateContainer::showTemplateView(std::shared_ptr<OnboardingTemplateView> templateView) {
    platform::assertMainThread("ui::OnboardingTemplateContainer::showTemplateView");
    // Called for its effect: the tree from loadView has to exist before the template is placed in
    // it.
    view();
    // Showing the current template again leaves it in place, with its superview and constraints
    // untouched.
    if (templateView == template_) return;
    if (template_) template_->removeFromSuperview();
    template_ = std::move(templateView);
    if (!template_) return;
    // A template that arrives while the controls are disabled has to start disabled too.
    template_->interactionEnabled.set(controlsEnabled_);
    templateArea_->addSubview(template_);
    LayoutConstraint::activate(edgesPinned(template_, templateArea_));
}

void OnboardingTemplateContainer::setControlsEnabled(bool enabled) {
    platform::assertMainThread("ui::OnboardingTemplateContainer::setControlsEnabled");
    view();
    controlsEnabled_ = enabled;
    bar_->interactionEnabled.set(enabled);
    if (template_) template_->interactionEnabled.set(enabled);
    // Disabling alone leaves the status and spinner as they were; disableControls sets them
    // afterwards.
    if (enabled) {
        cancelPendingSpinner();
        status_->stringValue.set({});
        status_->hidden.set(true);
        spinner_->stopAnimation();
        spinner_->hidden.set(true);
    }
}

void OnboardingTemplateContainer::disableControls(const std::optional<std::string>& status, Duration spinnerDelay) {
    setControlsEnabled(false);
    const std::string text = status.value_or(std::string());
    status_->stringValue.set(text);
    status_->hidden.set(text.empty());
    // A repeated call starts the delay anew: with 300 ms, a second call 200 ms after the first
    // brings the spinner 500 ms after the first. A spinner already visible stays visible.
    cancelPendingSpinner();
    // Held weakly, so that a waiting call does not keep the spinner alive.
    std::weak_ptr<ProgressIndicator> spinner = spinner_;
    pendingSpinner_ = DispatchQueue::main()->asyncAfter(spinnerDelay, [spinner] {
        if (auto s = spinner.lock()) {
            s->hidden.set(false);
            s->startAnimation();
        }
    });
}

void OnboardingTemplateContainer::hideSpinner() {
    cancelPendingSpinner();
    spinner_->stopAnimation();
    spinner_->hidden.set(true);
}

void OnboardingTemplateContainer::cancelPendingSpinner() {
    if (pendingSpinner_) pendingSpinner_->cancel();
    // The delayed call does not clear this pointer when it runs, so a non-null value does not
    // prove that the spinner is still to come.
    pendingSpinner_.reset();
}

// False while a hidden spinner is still waiting for its delay, even though the controls are
// already disabled.
bool OnboardingTemplateContainer::isSpinnerShowing() const { return !spinner_->hidden() && spinner_->animating(); }

std::string OnboardingTemplateContainer::statusText() const { return status_->hidden() ? std::string() : status_->stringValue(); }

}  // namespace platform::ui
