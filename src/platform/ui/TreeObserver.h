#pragma once
// What the presenter hears of the in-memory tree. Notices arrive on the main
// thread as changes happen; the presenter batches them and brings its
// widgets up to date in flush(), which the application's display cycle calls
// after laying out.

namespace platform::ui {

class Menu;
class View;
class Window;

class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    // A window was ordered in or out, or moved in the order.
    virtual void windowListChanged() = 0;
    virtual void windowChanged(Window& window) = 0;
    virtual void windowDestroyed(Window* window) = 0;
    virtual void viewChanged(View& view) = 0;
    virtual void subviewsChanged(View& view) = 0;
    virtual void viewDestroyed(View* view) = 0;
    // A menu was popped up (or the open one closed: nullptr).
    virtual void menuChanged(Menu* openMenu) = 0;
    virtual void screensChanged() = 0;
    virtual void flush() = 0;
};

}  // namespace platform::ui
