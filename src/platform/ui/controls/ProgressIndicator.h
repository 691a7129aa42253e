#pragma once
// A spinner or a progress bar. A spinner that is not animating is not shown
// unless displayedWhenStopped is set.

#include "platform/ui/View.h"

namespace platform::ui {

enum class ProgressStyle { Spinning, Bar };

class ProgressIndicator : public View {
public:
    explicit ProgressIndicator(ProgressStyle style = ProgressStyle::Spinning);

    Property<ProgressStyle> style;
    Property<bool> indeterminate;
    Property<double> doubleValue;
    Property<double> minValue;
    Property<double> maxValue;
    Property<bool> animating;
    Property<bool> displayedWhenStopped;
    // Points; a spinner's side or a bar's height.
    Property<double> controlSize;

    void startAnimation() { animating.set(true); }
    void stopAnimation() { animating.set(false); }
    // Whether it shows now: not hidden, and animating or shown when stopped.
    bool isShowing() const;

    Size intrinsicContentSize() const override;
    std::string accessibilityValue() const override;
    std::string kindName() const override { return "ProgressIndicator"; }

private:
    Subscription styleChanges_;
};

}  // namespace platform::ui
