/*
 * Steps a view through a list of named states, one timer per step. The constructor picks the image
 * and shows the start state; play() then runs scheduleNext, whose timer callback shows the next
 * state and schedules the one after it, until the list ends. pending_ holds the waiting timer and
 * so also tells whether a run is in progress.
 */
#include "platform/ui/onboarding/OnboardingAnimationController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageCatalog.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace platform::ui {

namespace {

constexpr double kPointSize = 64;

// The artwork of each package we ship.
std::string symbolOfPackage(const std::string& packageName, const std::string& extension) {
    static const std::map<std::string, std::string> kPackages{{"PrivacyPane.ca", "hand"}};
    auto found = kPackages.find(packageName + "." + extension);
    // An unknown package gives an empty name, and the constructor then leaves the view's image
    // unset.
    return found == kPackages.end() ? std::string() : found->second;
}

}  // namespace

OnboardingAnimationView::OnboardingAnimationView()
    : usesAccentColor(this, false),
      hueRotation(this, false),
      scale(this, kDefaultScale, Effect::Layout),
      stateName(this, std::string()) {}

Size OnboardingAnimationView::intrinsicContentSize() const {
    // A negative scale counts as 0; a scale of 1.5 gives a side of 96.
    const double side = kPointSize * std::max(0.0, scale());
    return {side, side};
}

// The start index is clamped to the last state: 5 with three states becomes 2. The empty case is
// tested first because size() - 1 would wrap around. start_ reads the states_ member, since the
// parameter has been moved from, so states_ must be declared before start_, and start_ before
// current_.
OnboardingAnimationController::OnboardingAnimationController(std::string packageName, std::string extension,
                                                             std::shared_ptr<OnboardingAnimationView> view,
                                                             std::vector<OnboardingAnimationState> states,
                                                             std::size_t startIndex)
    : view_(std::move(view)),
      states_(std::move(states)),
      start_(states_.empty() ? 0 : std::min(startIndex, states_.size() - 1)),
      current_(start_) {
    if (!view_) return;
    const std::string symbol = symbolOfPackage(packageName, extension);
    auto* app = Application::current();
    if (auto image = app && !symbol.empty() ? app->images().symbol(symbol, kPointSize) : std::nullopt)
        view_->image.set(*image);
    if (view_->usesAccentColor()) view_->contentTintColor.set(Color::system(SystemColor::ControlAccent));
    show(start_);
}

void OnboardingAnimationController::show(std::size_t index) {
    // Recorded even without a view, so the sequence still advances. The appearance is read at each
    // step, so a switch to dark shows from the next state on.
    current_ = index;
    if (!view_ || index >= states_.size()) return;
    auto* app = Application::current();
    const bool dark = app && app->appearance() == Appearance::Dark;
    view_->stateName.set(dark ? states_[index].darkStateName : states_[index].lightStateName);
}

void OnboardingAnimationController::play() {
    // A second call during a run changes nothing. After the last state, stop() must rewind before
    // play() has anything to do.
    if (pending_) return;
    scheduleNext();
}

void OnboardingAnimationController::scheduleNext() {
    pending_.reset();
    const std::size_t next = current_ + 1;
    if (next >= states_.size()) return;
    const auto& state = states_[next];
    // The state being entered sets the wait: 2 seconds at speed 4 gives 0.5. A speed of zero or
    // less counts as 1, which avoids dividing by zero.
    const double seconds = state.transitionDurationSeconds / (state.transitionSpeed > 0 ? state.transitionSpeed : 1);
    // The timer does not keep the controller alive. The controller must be owned by a shared_ptr,
    // or this pointer is empty and the callback does nothing.
    std::weak_ptr<OnboardingAnimationController> weak = weak_from_this();
    pending_ = Timer::schedule(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)), false,
                               [weak, next](Timer&) {
                                   auto self = weak.lock();
                                   // stop() clears pending_, so a callback arriving after it is
                                   // ignored.
                                   if (!self || !self->pending_) return;
                                   self->show(next);
                                   self->scheduleNext();
                               });
}

void OnboardingAnimationController::stop() {
    // Invalidated before the handle is dropped, as nothing here could reach the timer afterwards.
    if (pending_) pending_->invalidate();
    pending_.reset();
    show(start_);
}

}  // namespace platform::ui
