#pragma once
// Animations of views over a duration on the run loop's clock: the model
// value changes at once (so the tree reads the end state), the value on
// screen (View::presentationAlpha) moves from the old value to the new one,
// and the completion handler runs on the main queue when the duration has
// passed. With a manual clock, tests finish an animation by advancing time.
//
// A layout rule's constant has no value on screen apart from its own: it is
// moved in steps (one a frame, on the same clock) along the group's timing
// curve, the last step landing on the new value when the duration has
// passed; a later move of the same rule takes over from where it stands.
//
//   AnimationGroup::run(0.35s, [&](AnimationGroup& g) { g.fade(*content, 0); },
//                       [] { /* done */ });

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class LayoutConstraint;
class View;

// How an animation's progress follows time.
enum class AnimationTiming {
    Linear,
    // Slow at both ends: the cubic curve through (0.42, 0) and (0.58, 1).
    EaseInEaseOut,
};

class AnimationGroup {
public:
    // The toolkit's default duration.
    static constexpr Duration kDefaultDuration = std::chrono::milliseconds(250);

    explicit AnimationGroup(Duration duration = kDefaultDuration) : duration_(duration) {}

    // Fades the view's alpha to `to` within the group.
    AnimationGroup& fade(View& view, double to);
    // Moves the rule's constant to `to` within the group, along the group's timing.
    AnimationGroup& move(const std::shared_ptr<LayoutConstraint>& constraint, double to);
    AnimationGroup& setTiming(AnimationTiming timing) {
        timing_ = timing;
        return *this;
    }
    Duration duration() const { return duration_; }
    // The share of the way an animation has gone after `progress` of its time (both 0 to 1).
    static double progressAlong(AnimationTiming timing, double progress);
    // The time between two steps of a moving constant.
    static constexpr Duration kFrame = std::chrono::microseconds(16667);

    // Applies the changes and calls `completion` (may be empty) once the
    // duration has passed.
    void commit(std::function<void()> completion = {});

    static void run(Duration duration, const std::function<void(AnimationGroup&)>& changes,
                    std::function<void()> completion = {});

private:
    struct Fade {
        std::weak_ptr<View> view;
        double to;
    };
    struct Move {
        std::weak_ptr<LayoutConstraint> constraint;
        double to;
    };
    void commitMove(const Move& move);

    Duration duration_;
    AnimationTiming timing_ = AnimationTiming::Linear;
    std::vector<Fade> fades_;
    std::vector<Move> moves_;
};

}  // namespace platform::ui
