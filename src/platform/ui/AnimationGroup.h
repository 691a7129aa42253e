#pragma once
// Animations of views over a duration on the run loop's clock: the model
// value changes at once (so the tree reads the end state), the value on
// screen (View::presentationAlpha) moves from the old value to the new one,
// and the completion handler runs on the main queue when the duration has
// passed. With a manual clock, tests finish an animation by advancing time.
//
//   AnimationGroup::run(0.35s, [&](AnimationGroup& g) { g.fade(*content, 0); },
//                       [] { /* done */ });

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class View;

class AnimationGroup {
public:
    // The toolkit's default duration.
    static constexpr Duration kDefaultDuration = std::chrono::milliseconds(250);

    explicit AnimationGroup(Duration duration = kDefaultDuration) : duration_(duration) {}

    // Fades the view's alpha to `to` within the group.
    AnimationGroup& fade(View& view, double to);
    Duration duration() const { return duration_; }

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
    Duration duration_;
    std::vector<Fade> fades_;
};

}  // namespace platform::ui
