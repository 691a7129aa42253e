#pragma once
// The object a PelwickWindow offers every event to before dispatching it (the
// window controller). Main thread.

namespace platform::ui {
struct Event;
}

class PelwickWindowEventDelegate {
public:
    virtual ~PelwickWindowEventDelegate() = default;
    // True swallows the event: the window does not dispatch it.
    virtual bool _swallowEvent(const platform::ui::Event& event) = 0;
};
