#include "platform/ui/AnimationGroup.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace platform::ui {

namespace {

// The move under way for each rule (main thread only): a step of an older
// move finds itself replaced and does nothing.
std::map<const LayoutConstraint*, std::uint64_t>& movesUnderWay() {
    static std::map<const LayoutConstraint*, std::uint64_t> moves;
    return moves;
}

std::uint64_t nextMove() {
    static std::uint64_t counter = 0;
    return ++counter;
}

// One coordinate of the cubic curve from 0 to 1 with inner points a and b, at t.
double bezier(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace

double AnimationGroup::progressAlong(AnimationTiming timing, double progress) {
    const double x = std::clamp(progress, 0.0, 1.0);
    if (timing == AnimationTiming::Linear) return x;
    // The curve's parameter whose time coordinate is x (the curve rises
    // steadily in time), found by halving, then its progress coordinate.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(0.42, 0.58, mid) < x ? low : high) = mid;
    }
    return bezier(0.0, 1.0, (low + high) / 2);
}

AnimationGroup& AnimationGroup::move(const std::shared_ptr<LayoutConstraint>& constraint, double to) {
    if (constraint) moves_.push_back({constraint, to});
    return *this;
}

void AnimationGroup::commitMove(const Move& move) {
    auto constraint = move.constraint.lock();
    if (!constraint) return;
    const std::uint64_t id = nextMove();
    movesUnderWay()[constraint.get()] = id;
    const double from = constraint->constant();
    const auto steps = std::max<Duration::rep>(1, (duration_ + kFrame - Duration(1)) / kFrame);
    for (Duration::rep step = 1; step <= steps; ++step) {
        const bool last = step == steps;
        const double progress = static_cast<double>(step) / static_cast<double>(steps);
        const double value = last ? move.to : from + (move.to - from) * progressAlong(timing_, progress);
        const Duration due = last ? duration_ : kFrame * step;
        auto apply = [weak = move.constraint, id, value, last] {
            auto rule = weak.lock();
            auto& moves = movesUnderWay();
            auto current = rule ? moves.find(rule.get()) : moves.end();
            if (current == moves.end() || current->second != id) return;
            rule->setConstant(value);
            if (last) moves.erase(current);
        };
        if (duration_.count() > 0)
            DispatchQueue::main()->asyncAfter(due, std::move(apply));
        else
            apply();
    }
}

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
        // Without a duration a fade still ends one under way: the view shows its new alpha at once.
        if (duration_.count() > 0 || from != f.to) v->beginAlphaTransition(from, f.to, duration_);
    }
    fades_.clear();
    for (const auto& m : moves_) commitMove(m);
    moves_.clear();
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
