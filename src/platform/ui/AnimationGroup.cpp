#include "platform/ui/AnimationGroup.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"

namespace platform::ui {

AnimationGroup& AnimationGroup::fade(View& view, double to) {
    fades_.push_back({view.sharedView(), to});
    return *this;
}

void AnimationGroup::commit(std::function<void()> completion) {
    platform::assertMainThread("ui::AnimationGroup::commit");
    for (auto& f : fades_) {
        auto v = f.view.lock();
        if (!v) continue;
        const double from = v->presentationAlpha();
        v->alpha.set(f.to);
        if (duration_.count() > 0) v->beginAlphaTransition(from, f.to, duration_);
    }
    fades_.clear();
    if (!completion) return;
    if (duration_.count() > 0) DispatchQueue::main()->asyncAfter(duration_, std::move(completion));
    else DispatchQueue::main()->async(std::move(completion));
}

void AnimationGroup::run(Duration duration, const std::function<void(AnimationGroup&)>& changes,
                         std::function<void()> completion) {
    AnimationGroup group(duration);
    if (changes) changes(group);
    group.commit(std::move(completion));
}

}  // namespace platform::ui
