/*
 * Gives a control its defaults, runs its action on the main thread and tells whether it can take
 * input now.
 */
#include "platform/ui/controls/Control.h"

namespace platform::ui {

Control::Control(Rect frame, AccessibilityRole role)
    : View(frame, role),
      enabled(this, true),
      font(this, Font::system(), Effect::Layout),
      alignment(this, TextAlignment::Natural),
      refusesFirstResponder(this, false) {}

bool Control::sendAction() {
    platform::assertMainThread("ui::Control::sendAction");
    if (!action_) return false;
    // Keeps the control alive when its action drops the last other reference to it.
    auto keep = sharedView();
    Action action = action_;
    action(*this);
    return true;
}

bool Control::isEffectivelyEnabled() const {
    return enabled() && !isHiddenOrHasHiddenAncestor() && isInteractionEnabledInTree();
}

}  // namespace platform::ui
