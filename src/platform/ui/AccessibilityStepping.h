#pragma once
// A view that assistive technology may move a step at a time, like a
// stepper: the presenter shows it as a spin button with increase and
// decrease actions. A view takes part by also deriving from this class.

namespace platform::ui {

class AccessibilityStepping {
public:
    virtual ~AccessibilityStepping() = default;
    // True when the value moved.
    virtual bool accessibilityPerformIncrement() = 0;
    virtual bool accessibilityPerformDecrement() = 0;
};

}  // namespace platform::ui
