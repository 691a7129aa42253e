/*
 * Holds a layer's model values and its running animations, and tells the hosting views about
 * changes through the `changed` signal. Key paths are split into a filter name and an input name,
 * which address entries in the filter list. Animations do not write to the model: the presentation
 * value is worked out from the clock at each query and falls back to the model value when no
 * animation matches. Finished animations are removed lazily by the queries, and also by a delayed
 * call on the main queue.
 */
#include "platform/ui/Layer.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>

namespace platform::ui {
namespace {

struct KeyPath {
    std::string filter;
    std::string input;
};

// Splits at the first dot after the prefix, so "filters.a.b.c" gives filter "a" and input "b.c".
// "filters.a", "filters..b" and "filters.a." are refused.
std::optional<KeyPath> parseFilterKeyPath(std::string_view path) {
    constexpr std::string_view prefix = "filters.";
    if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
    path.remove_prefix(prefix.size());
    const auto dot = path.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == path.size()) return std::nullopt;
    return KeyPath{std::string(path.substr(0, dot)), std::string(path.substr(dot + 1))};
}

double progressOf(const PropertyAnimation& a, TimePoint now) {
    // A zero duration counts as complete, which also avoids dividing by zero.
    if (a.duration.count() <= 0) return 1.0;
    const double t = std::chrono::duration<double>(now - a.begin).count() /
                     std::chrono::duration<double>(a.duration).count();
    return std::clamp(t, 0.0, 1.0);
}

}  // namespace

Layer::Layer()
    : frame(this, {}),
      cornerRadius(this, 0.0),
      continuousCorners(this, false),
      masksToBounds(this, false),
      backgroundColor(this, std::nullopt),
      borderWidth(this, 0.0),
      borderColor(this, Color::clear()),
      contents(this, Image{}),
      contentsGravity(this, ContentsGravity::Resize),
      hasShadow(this, false),
      filters(this, {}) {}

void Layer::propertyDidChange(Effect) { changed.emit(); }

std::optional<double> Layer::value(std::string_view keyPath) const {
    const auto kp = parseFilterKeyPath(keyPath);
    if (!kp) return std::nullopt;
    for (const auto& f : filters()) {
        if (f.name != kp->filter) continue;
        if (auto it = f.inputs.find(kp->input); it != f.inputs.end()) return it->second;
        // The first filter with the name decides; a later one of the same name is not searched.
        return std::nullopt;
    }
    return std::nullopt;
}

bool Layer::setValue(std::string_view keyPath, double v) {
    const auto kp = parseFilterKeyPath(keyPath);
    if (!kp) return false;
    // The edit is made on a copy and set back whole, so that it goes through the property. An
    // input the filter lacks is added. `f` refers into the moved list and must not be used after
    // the set.
    auto list = filters();
    for (auto& f : list) {
        if (f.name != kp->filter) continue;
        f.inputs[kp->input] = v;
        filters.set(std::move(list));
        return true;
    }
    return false;
}

// Const so that the queries can call it; animations_ is mutable for this reason.
void Layer::dropFinishedAnimations() const {
    const auto now = Clock::current().now();
    std::erase_if(animations_, [now](const auto& entry) {
        return now - entry.second.begin >= entry.second.duration;
    });
}

std::optional<double> Layer::presentationValue(std::string_view keyPath) const {
    dropFinishedAnimations();
    const auto now = Clock::current().now();
    for (const auto& [key, a] : animations_) {
        if (a.keyPath != keyPath) continue;
        // Linear: from 0 to 20, a quarter of the way through, gives 5. Among animations on the
        // same key path, the one whose key sorts first is used. After the end the model value
        // shows again, so a lasting change must be set on the model too.
        return a.from + (a.to - a.from) * progressOf(a, now);
    }
    return value(keyPath);
}

void Layer::addAnimation(PropertyAnimation animation, const std::string& key) {
    platform::assertMainThread("ui::Layer::addAnimation");
    animation.begin = Clock::current().now();
    // Read before the animation is moved into the map.
    const auto duration = animation.duration;
    animations_[key] = std::move(animation);
    changed.emit();
    // The end of the animation changes what is on screen too.
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main()->asyncAfter(duration, [this, alive] {
        // Must come before any use of `this`, which may be gone by now. If the animation was
        // replaced meanwhile, the replacement stays until its own duration has passed.
        if (alive.expired()) return;
        dropFinishedAnimations();
        changed.emit();
    });
}

// The pointer refers into the map. Do not keep it: a later query can erase the entry once the
// animation has finished.
const PropertyAnimation* Layer::animation(std::string_view key) const {
    dropFinishedAnimations();
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second;
}

std::vector<std::string> Layer::animationKeys() const {
    dropFinishedAnimations();
    std::vector<std::string> keys;
    for (const auto& [key, a] : animations_) keys.push_back(key);
    return keys;
}

void Layer::removeAnimation(std::string_view key) {
    if (auto it = animations_.find(key); it != animations_.end()) {
        animations_.erase(it);
        changed.emit();
    }
}

void Layer::removeAllAnimations() {
    if (animations_.empty()) return;
    animations_.clear();
    changed.emit();
}

bool Layer::isAnimating() const {
    dropFinishedAnimations();
    return !animations_.empty();
}

}  // namespace platform::ui
