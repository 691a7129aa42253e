/*
 * Holds the state of a spinner or bar and derives from it the size, visibility and spoken value.
 * The style given at construction picks the defaults; a later change of style updates only the
 * accessibility role and the layout, leaving indeterminate, displayedWhenStopped and controlSize
 * as they were.
 */
#include "platform/ui/controls/ProgressIndicator.h"

#include <cmath>

namespace platform::ui {

ProgressIndicator::ProgressIndicator(ProgressStyle s)
    : View({}, s == ProgressStyle::Spinning ? AccessibilityRole::BusyIndicator : AccessibilityRole::ProgressIndicator),
      style(this, s, Effect::Layout),
      indeterminate(this, s == ProgressStyle::Spinning),
      doubleValue(this, 0.0),
      minValue(this, 0.0),
      maxValue(this, 100.0),
      animating(this, false),
      displayedWhenStopped(this, s == ProgressStyle::Bar),
      controlSize(this, s == ProgressStyle::Spinning ? 16.0 : 20.0, Effect::Layout) {
    styleChanges_ = style.observe([this](const ProgressStyle& st) {
        accessibilityRole.set(st == ProgressStyle::Spinning ? AccessibilityRole::BusyIndicator
                                                            : AccessibilityRole::ProgressIndicator);
    });
}

bool ProgressIndicator::isShowing() const {
    return !isHiddenOrHasHiddenAncestor() && (animating() || displayedWhenStopped());
}

Size ProgressIndicator::intrinsicContentSize() const {
    if (style() == ProgressStyle::Spinning) return {controlSize(), controlSize()};
    // A bar has a fixed height but leaves its width to the layout.
    return {kNoIntrinsicMetric, controlSize()};
}

std::string ProgressIndicator::accessibilityValue() const {
    // An empty or reversed range has no percentage; this also avoids dividing by zero.
    if (indeterminate() || maxValue() <= minValue()) return {};
    // With a range of 20 to 60, a value of 30 gives 10 / 40, read as 25%.
    const double pct = (doubleValue() - minValue()) / (maxValue() - minValue()) * 100.0;
    return std::to_string(static_cast<int>(std::lround(pct))) + "%";
}

}  // namespace platform::ui
