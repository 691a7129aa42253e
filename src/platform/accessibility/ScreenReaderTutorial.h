#pragma once
// The screen reader's tutorial (a stand-in) and the bundle it comes in. The
// bundle makes the tutorial object; the tutorial, started in a window, takes
// the person through the screen reader's basics. The stand-in has no lessons
// of its own: starting it is logged and announced to assistive technology,
// and it counts as running from then on. Main thread only.

#include <memory>

namespace platform::ui {
class Window;
}

namespace platform::accessibility {

class ScreenReaderTutorial {
public:
    void startTutorialInWindow(ui::Window* window);
    bool isRunning() const { return running_; }

private:
    bool running_ = false;
};

class ScreenReaderTutorialBundle {
public:
    // An instance of the bundle's principal class: a new tutorial.
    std::shared_ptr<ScreenReaderTutorial> makePrincipalObject() const;
};

}  // namespace platform::accessibility
