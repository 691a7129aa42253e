#pragma once
// An animated icon made from an animation package: a view that draws the
// package's artwork and a controller that moves it through named states.
// Each state names its light and dark artwork, how long the transition into
// it lasts and at what speed; playing goes from the starting state through
// the following ones, each transition taking duration / speed on the run
// loop's clock (timers of the main queue, so tests advance a manual clock).
// Stopping cancels what is pending and returns to the starting state.
//
// The packages are ours: a package name stands for a symbol of the image
// catalogue; an unknown package draws nothing. Main thread only.

#include "platform/dispatch/Timer.h"
#include "platform/ui/Property.h"
#include "platform/ui/controls/ImageView.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

struct OnboardingAnimationState {
    std::string lightStateName;
    std::string darkStateName;
    double transitionDurationSeconds = 0;
    double transitionSpeed = 1;
};

class OnboardingAnimationView : public ImageView {
public:
    static constexpr double kDefaultScale = 1.0;

    OnboardingAnimationView();

    Property<bool> usesAccentColor;
    Property<bool> hueRotation;
    Property<double> scale;
    // The artwork state shown now ("Light 2", "Dark 2").
    Property<std::string> stateName;
    double defaultScale() const { return kDefaultScale; }

    Size intrinsicContentSize() const override;
    std::string kindName() const override { return "OnboardingAnimationView"; }
};

class OnboardingAnimationController : public std::enable_shared_from_this<OnboardingAnimationController> {
public:
    OnboardingAnimationController(std::string packageName, std::string extension,
                                  std::shared_ptr<OnboardingAnimationView> view,
                                  std::vector<OnboardingAnimationState> states, std::size_t startIndex = 0);

    std::shared_ptr<OnboardingAnimationView> animationView() const { return view_; }
    const std::vector<OnboardingAnimationState>& states() const { return states_; }
    std::size_t currentStateIndex() const { return current_; }
    bool isPlaying() const { return static_cast<bool>(pending_); }

    void play();
    void stop();

private:
    void show(std::size_t index);
    void scheduleNext();

    std::shared_ptr<OnboardingAnimationView> view_;
    std::vector<OnboardingAnimationState> states_;
    std::size_t start_;
    std::size_t current_;
    std::shared_ptr<Timer> pending_;
};

}  // namespace platform::ui
