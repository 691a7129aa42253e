/*
 * Builds a button and a spinner on demand, keeps the view as tall as its superview, and fades it
 * out once. configure() has to come before the label and spinner calls have something to act on. A
 * button press and a direct animateOut() take the same path, ending in a notification that other
 * objects match by the view's address.
 */
#include "platform/greeting/WelcomeView.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ProgressIndicator.h"

namespace platform::greeting {

WelcomeView::WelcomeView() { accessibilityIdentifier.set("WelcomeView"); }

void WelcomeView::configure() {
    platform::assertMainThread("WelcomeView::configure");
    // The button doubles as the mark that configure() has run, so a second call adds nothing.
    if (button_) return;
    button_ = std::make_shared<ui::Button>();
    button_->accessibilityIdentifier.set(kButtonIdentifier);
    button_->keyEquivalent.set("\r");
    // The view owns the button and the button owns its action; a strong reference here would form
    // a cycle and keep the view alive.
    std::weak_ptr<ui::View> weak = sharedView();
    button_->setAction([weak](ui::Control&) {
        if (auto strong = std::static_pointer_cast<WelcomeView>(weak.lock())) strong->animateOut();
    });
    spinner_ = std::make_shared<ui::ProgressIndicator>();
    spinner_->accessibilityIdentifier.set(kSpinnerIdentifier);
    spinner_->hidden.set(true);
    addSubview(button_);
    addSubview(spinner_);
    ui::LayoutConstraint::activate({
        widthAnchor().equalTo(kWidth),
        button_->centerXAnchor().equalTo(centerXAnchor()),
        button_->bottomAnchor().equalTo(bottomAnchor(), -kButtonBottomMargin),
        spinner_->centerXAnchor().equalTo(centerXAnchor()),
        spinner_->bottomAnchor().equalTo(button_->topAnchor(), -16),
    });
}

void WelcomeView::didMoveToWindow() { pinHeightToSuperview(); }

void WelcomeView::pinHeightToSuperview() {
    // The old constraints tie the view to its previous superview, so they go first. Without a
    // superview the list stays empty until the next move.
    ui::LayoutConstraint::deactivate(heightConstraints_);
    heightConstraints_.clear();
    auto* parent = superview();
    if (!parent) return;
    heightConstraints_ = {topAnchor().equalTo(parent->topAnchor()), bottomAnchor().equalTo(parent->bottomAnchor())};
    ui::LayoutConstraint::activate(heightConstraints_);
}

void WelcomeView::setButtonLabel(const std::string& text, WritingDirection direction) {
    // The direction is kept even before configure(), but the text needs the button and is dropped
    // without it, so set the label after configure().
    direction_ = direction;
    if (button_) button_->title.set(text);
}

std::string WelcomeView::buttonLabel() const { return button_ ? button_->title() : std::string(); }

void WelcomeView::showSpinner() {
    if (!spinner_) return;
    spinner_->hidden.set(false);
    spinner_->startAnimation();
}

void WelcomeView::hideSpinner() {
    if (!spinner_) return;
    spinner_->stopAnimation();
    spinner_->hidden.set(true);
}

bool WelcomeView::isSpinnerShowing() const { return spinner_ && spinner_->isShowing(); }

void WelcomeView::animateOut() {
    platform::assertMainThread("WelcomeView::animateOut");
    if (animatingOut_) return;
    // Never reset, so a view fades out and posts its notice at most once, however often this is
    // called.
    animatingOut_ = true;
    // Blocks further presses during the half-second fade.
    if (button_) button_->enabled.set(false);
    std::weak_ptr<ui::View> weak = sharedView();
    const void* sender = this;
    ui::AnimationGroup::run(
        kAnimateOutDuration, [this](ui::AnimationGroup& group) { group.fade(*this, 0.0); },
        [weak, sender] {
            // The view may be gone; the notice names it by address only.
            if (weak.expired()) return;
            NotificationCenter::defaultCenter().post(kDidDismissNotification, sender);
        });
}

}  // namespace platform::greeting
