#pragma once
// Drives the in-memory toolkit in tests, without a display: it makes the
// application object (one screen of 1920 x 1080 and a manual clock unless
// told otherwise), finds views by accessibility identifier or by the name a
// screen reader reads (label or shown text), presses, clicks, types, selects
// rows, chooses from pop-ups, menus and radio groups, sends keys to the key
// window, reads what is shown, answers modal alerts, and runs the run loop.
//
// One driver (one application object) exists at a time.
//
// A view that is missing, hidden or disabled when the test acts on it is a
// test failure (with a dump of what is on screen), never a crash: the
// actions answer false and the finders nullptr.

#include "platform/dispatch/Clock.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Signal.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class Application;
class View;
class Window;

class UITestDriver {
public:
    struct Options {
        bool manualClock = true;
        std::vector<Rect> screens{Rect{0, 0, 1920, 1080}};
    };

    UITestDriver();
    explicit UITestDriver(Options options);
    ~UITestDriver();
    UITestDriver(const UITestDriver&) = delete;
    UITestDriver& operator=(const UITestDriver&) = delete;

    Application& app() { return *app_; }
    ManualClock* clock() const { return clock_.get(); }

    // Finding: identifier first (in every window, front to back), then name.
    View* find(std::string_view query);
    View* findOrNull(std::string_view query) const;
    template <typename T>
    T* find(std::string_view query) {
        View* v = find(query);
        if (!v) return nullptr;
        T* t = dynamic_cast<T*>(v);
        if (!t) reportWrongKind(query, *v);
        return t;
    }
    bool exists(std::string_view query) const { return findOrNull(query) != nullptr; }
    // The same search within one view's subtree, for a pane not yet shown.
    View* findIn(View& root, std::string_view query);
    // Shown: in a visible window, not hidden, not fully transparent.
    bool isShown(std::string_view query);
    bool isEnabled(std::string_view query);
    Window* keyWindow() const;
    Window* frontWindow() const;

    // Acting.
    bool press(std::string_view query);
    bool click(std::string_view query);
    bool type(std::string_view query, std::string_view text);
    bool selectRow(std::string_view query, long row);
    bool choose(std::string_view query, std::string_view title);
    bool chooseMenuItem(std::string_view title);
    // Sends a key to the key window; answers whether it was handled.
    bool sendKey(Key key, unsigned modifiers = NoModifier, bool repeat = false);
    bool sendKey(const Event& event);

    // Reading.
    std::string text(std::string_view query);
    std::string describe() const;

    // The next modal session (an alert's runModal) is answered by pressing
    // the button with this title, once the session runs.
    void answerNextModal(std::string buttonTitle);

    // Time and the run loop.
    void runUntilIdle();
    void advance(Duration d);
    // Runs until the predicate holds, advancing a manual clock in small steps
    // up to `timeout`; false (and a test failure) when it never held.
    bool waitUntil(const std::function<bool()>& done, Duration timeout = std::chrono::seconds(5));

private:
    View* resolveActionable(std::string_view query, const char* action);
    void reportWrongKind(std::string_view query, const View& view);
    void onModalStarted(Window* window);

    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Application> app_;
    std::deque<std::string> modalAnswers_;
    Subscription modalSubscription_;
};

}  // namespace platform::ui
