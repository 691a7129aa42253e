#pragma once
// The drawing layer of a view: corner radius and clipping, background and
// border, contents image, shadow, and a list of named filters whose inputs
// are addressed by key paths "filters.<name>.<input>". Property animations
// run from a value to a value over a duration on the run loop's clock; while
// one runs, presentationValue() answers the value on screen. There are no
// implicit animations, so a change outside an explicit animation is applied
// at once (what a transaction with implicit actions disabled gives).

#include "platform/dispatch/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Property.h"
#include "platform/ui/Signal.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct LayerFilter {
    std::string name;   // what key paths address, e.g. "gaussianBlur"
    std::string kind;   // e.g. "gaussianBlur", "colorSaturate", "colorBrightness"
    std::map<std::string, double, std::less<>> inputs;
    friend bool operator==(const LayerFilter&, const LayerFilter&) = default;
};

enum class ContentsGravity { Resize, Center, ResizeAspect, ResizeAspectFill };

struct PropertyAnimation {
    std::string keyPath;
    double from = 0;
    double to = 0;
    Duration duration{};
    bool fillForwards = false;
    TimePoint begin{};  // set when added
};

class Layer : public PropertyOwner {
public:
    Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    virtual ~Layer() = default;

    Property<Rect> frame;
    Property<double> cornerRadius;
    Property<bool> continuousCorners;
    Property<bool> masksToBounds;
    Property<std::optional<Color>> backgroundColor;
    Property<double> borderWidth;
    Property<Color> borderColor;
    Property<Image> contents;
    Property<ContentsGravity> contentsGravity;
    Property<bool> hasShadow;
    Property<std::vector<LayerFilter>> filters;

    // The model value at "filters.<name>.<input>"; nothing for a key path
    // that addresses no filter input.
    std::optional<double> value(std::string_view keyPath) const;
    // False (and no change) when the key path addresses no filter.
    bool setValue(std::string_view keyPath, double v);
    // The value on screen: the running animation's current value, else the
    // model value.
    std::optional<double> presentationValue(std::string_view keyPath) const;

    // Starts an animation now, replacing one under the same key.
    void addAnimation(PropertyAnimation animation, const std::string& key);
    // The running animation under the key, nullptr once it has finished.
    const PropertyAnimation* animation(std::string_view key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimation(std::string_view key);
    void removeAllAnimations();
    bool isAnimating() const;

    // Any change of the layer, for the views that host it.
    Signal<> changed;

    void propertyDidChange(Effect effect) override;

private:
    void dropFinishedAnimations() const;
    // Lets a pending end-of-animation call see that the layer is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    mutable std::map<std::string, PropertyAnimation, std::less<>> animations_;
};

}  // namespace platform::ui
