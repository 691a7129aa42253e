#pragma once
// Pictures of what a run shows, for runs without a person in front of them:
// one PNG per screen for each window state, numbered in order
// ("state-001-screen-1.png", "state-001-screen-2.png", "state-002-..."). A
// run that shares its folder with another names its states otherwise
// ("user-502-state-001-screen-1.png").
//
// It sits between the application and its presenter: it passes every notice
// of the window tree on and notes whether the set, order, frames or contents
// of the windows changed. The first display cycle with a change is pictured
// on the main queue's next turn, once that frame is drawn; while the windows
// keep changing (an animation), at most once per kMinimumInterval, and
// always the last state they come to. When a modal session starts (an alert
// that waits for an answer nobody will give), the state is pictured at once,
// after one more display cycle.
//
// Composing a picture is the main thread's (it reads the windows' drawing);
// encoding and writing it is not: that runs on a serial queue of its own, in
// order. A state that looks exactly like the one before it is not kept.
//
// A recorder told to wait for the first frame composes nothing until
// firstFrameShown(): the first picture never delays what a person sees.
// While the writer is busy with a state, at most one composed state waits
// for it (a screen's picture is megabytes): a newer state takes the place of
// the waiting one, unless that one is a modal session's, which is always
// written. The last state is therefore always written.
//
// Make it on the main thread after the presenter; it gives the presenter its
// place back when it goes, after the writes in progress have ended.

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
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
    // Encodes and writes the pictures composed by a Capture, as
    // "<directory>/<prefix>-screen-<n>.png" per screen; answers the paths.
    // Runs on the writing queue.
    using Write = std::function<std::vector<std::string>(const std::string& directory, const std::string& prefix)>;
    // Composes what the screens show now (main thread).
    using Capture = std::function<Write()>;

    static constexpr platform::Duration kMinimumInterval = std::chrono::milliseconds(100);
    // How long the end of a run waits for pictures still being written.
    static constexpr std::chrono::seconds kWriteBound{10};

    enum class Start {
        Now,             // the screens are drawn already (or need no showing)
        AfterFirstFrame  // nothing is composed before firstFrameShown()
    };

    ScreenSnapshots(platform::ui::Application& app, std::filesystem::path directory, Capture capture,
                    std::string stateName = "state", Start start = Start::Now);
    ~ScreenSnapshots() override;
    ScreenSnapshots(const ScreenSnapshots&) = delete;
    ScreenSnapshots& operator=(const ScreenSnapshots&) = delete;

    // The first frame is on the screen: what waited for it is pictured now.
    void firstFrameShown();

    // Pictures the state not yet pictured at once (the run is about to end)
    // and waits, at most kWriteBound, until every picture is written.
    void writePendingState();
    // Waits, at most kWriteBound, until every picture composed so far is
    // written; false when the bound passed first.
    bool waitForWrites();

    // How many states were kept, and the files of the last one (of the
    // pictures written so far).
    int statesWritten() const;
    std::vector<std::string> lastState() const;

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

    struct Record;

private:
    void noteChange() { changedSinceFlush_ = true; }
    void scheduleCapture(platform::Duration delay);
    void captureIfDue();
    void modalSessionStarted();
    void queueCapture();
    void captureState(bool keep = false);

    platform::ui::Application& app_;
    platform::ui::TreeObserver* presenter_;
    std::filesystem::path directory_;
    Capture capture_;
    std::string stateName_;
    platform::QueuePtr writeQueue_;
    std::shared_ptr<Record> record_;
    bool changedSinceFlush_ = false;
    bool unpictured_ = false;
    bool shown_;
    std::optional<platform::TimePoint> lastCapture_;
    std::shared_ptr<platform::DelayedCall> pendingCapture_;
    bool captureQueued_ = false;
    platform::ui::Subscription modalStarted_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
