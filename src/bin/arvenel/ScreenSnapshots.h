#pragma once
// Pictures of what a run shows, for runs without a person in front of them:
// one PNG per screen for each window state, numbered in order
// ("state-001-screen-1.png", "state-001-screen-2.png", "state-002-...").
//
// It sits between the application and its presenter: it passes every notice
// of the window tree on and notes whether the set, order, frames or contents
// of the windows changed. After a display cycle with a change it waits for
// the windows to settle (kSettleTime without a further change, or at most
// kLongestDelay while they keep changing) and then writes a state. A state
// that looks exactly like the one before it is not kept. When a modal
// session starts (an alert that waits for an answer nobody will give), the
// state is written at once, after one more display cycle.
//
// Make it on the main thread after the presenter; it gives the presenter its
// place back when it goes. Main thread only.

#include "platform/dispatch/Clock.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/TreeObserver.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DelayedCall;
}

namespace platform::ui {
class Application;
}

class ScreenSnapshots : public platform::ui::TreeObserver {
public:
    // Writes "<directory>/<prefix>-screen-<n>.png" per screen; answers the paths.
    using Writer = std::function<std::vector<std::string>(const std::string& directory, const std::string& prefix)>;

    static constexpr platform::Duration kSettleTime = std::chrono::milliseconds(300);
    static constexpr platform::Duration kLongestDelay = std::chrono::seconds(2);

    ScreenSnapshots(platform::ui::Application& app, std::filesystem::path directory, Writer writer);
    ~ScreenSnapshots() override;
    ScreenSnapshots(const ScreenSnapshots&) = delete;
    ScreenSnapshots& operator=(const ScreenSnapshots&) = delete;

    // Writes the state not yet written at once (the run is about to end and
    // would not wait for it to settle). Nothing when every state is written.
    void writePendingState();

    // How many states were kept, and the files of the last one.
    int statesWritten() const { return states_; }
    const std::vector<std::string>& lastState() const { return lastState_; }

    // TreeObserver: passed on to the presenter.
    void windowListChanged() override;
    void windowChanged(platform::ui::Window& window) override;
    void windowDestroyed(platform::ui::Window* window) override;
    void viewChanged(platform::ui::View& view) override;
    void subviewsChanged(platform::ui::View& view) override;
    void viewDestroyed(platform::ui::View* view) override;
    void menuChanged(platform::ui::Menu* openMenu) override;
    void screensChanged() override;
    void flush() override;

private:
    void noteChange() { changedSinceFlush_ = true; }
    void scheduleLook(platform::Duration delay);
    void look();
    void modalSessionStarted();
    void writeState();

    platform::ui::Application& app_;
    platform::ui::TreeObserver* presenter_;
    std::filesystem::path directory_;
    Writer writer_;
    bool changedSinceFlush_ = false;
    std::optional<platform::TimePoint> firstUnwritten_;
    platform::TimePoint lastChange_{};
    std::shared_ptr<platform::DelayedCall> pendingLook_;
    platform::ui::Subscription modalStarted_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int states_ = 0;
    std::vector<std::string> lastState_;
};
