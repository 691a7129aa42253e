#include "ScreenSnapshots.h"

#include "platform/dispatch/Timer.h"
#include "platform/ui/Application.h"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <utility>

// What the writing queue has done; shared with it, so that it outlives the
// recorder should a write outlast the recorder's bounded wait.
struct ScreenSnapshots::Record {
    struct Waiting {
        Write write;
        bool keep = false;  // never replaced by a newer state
    };
    mutable std::mutex mutex;
    std::condition_variable idle;
    int inFlight = 0;
    int states = 0;
    std::vector<std::string> last;
    // Composed, not yet taken by the writing queue; one job queued for each.
    std::deque<Waiting> waiting;
    bool writing = false;  // the writing queue is on a state

    // Whether the newest waiting state may give its place to a newer one:
    // the writer is busy with an earlier state (a state it is about to take
    // up is not replaced), and it is no modal session's.
    bool canReplaceNewest() const {
        return !waiting.empty() && !waiting.back().keep && (writing || waiting.size() > 1);
    }
};

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return std::move(contents).str();
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code errorA, errorB;
    const auto sizeA = std::filesystem::file_size(a, errorA);
    const auto sizeB = std::filesystem::file_size(b, errorB);
    if (errorA || errorB || sizeA != sizeB) return false;
    return contentsOf(a) == contentsOf(b);
}

bool sameFiles(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameFile(a[i], b[i])) return false;
    return true;
}

// Writing queue: one state, numbered after the states kept before it, kept
// only when it differs from the last of them.
void writeState(ScreenSnapshots::Record& record, const std::string& directory, const std::string& stateName,
                const ScreenSnapshots::Write& write) {
    int kept;
    {
        std::lock_guard lock(record.mutex);
        kept = record.states;
    }
    const auto written = write(directory, fmt::format("{}-{:03}", stateName, kept + 1));
    if (written.empty()) return;
    // Only this queue changes `last`: reading it unlocked here is safe.
    if (sameFiles(written, record.last)) {
        for (const auto& path : written) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        return;
    }
    std::lock_guard lock(record.mutex);
    ++record.states;
    record.last = written;
}

}  // namespace

ScreenSnapshots::ScreenSnapshots(platform::ui::Application& app, std::filesystem::path directory, Capture capture,
                                 std::string stateName, Start start)
    : app_(app),
      presenter_(app.treeObserver()),
      directory_(std::move(directory)),
      capture_(std::move(capture)),
      stateName_(std::move(stateName)),
      writeQueue_(platform::DispatchQueue::makeSerial("arvenel.snapshots", platform::QoS::Utility)),
      record_(std::make_shared<Record>()),
      shown_(start == Start::Now) {
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    app_.setTreeObserver(this);
    std::weak_ptr<bool> alive = alive_;
    modalStarted_ = app_.modalSessionStarted.connect([this, alive](platform::ui::Window* const&) {
        if (!alive.expired()) modalSessionStarted();
    });
}

ScreenSnapshots::~ScreenSnapshots() {
    alive_.reset();
    if (pendingCapture_) pendingCapture_->cancel();
    waitForWrites();
    if (app_.treeObserver() == this) app_.setTreeObserver(presenter_);
}

int ScreenSnapshots::statesWritten() const {
    std::lock_guard lock(record_->mutex);
    return record_->states;
}

std::vector<std::string> ScreenSnapshots::lastState() const {
    std::lock_guard lock(record_->mutex);
    return record_->last;
}

void ScreenSnapshots::windowListChanged() {
    noteChange();
    if (presenter_) presenter_->windowListChanged();
}

void ScreenSnapshots::windowChanged(platform::ui::Window& window) {
    noteChange();
    if (presenter_) presenter_->windowChanged(window);
}

void ScreenSnapshots::windowDestroyed(platform::ui::Window* window) {
    noteChange();
    if (presenter_) presenter_->windowDestroyed(window);
}

void ScreenSnapshots::viewChanged(platform::ui::View& view) {
    noteChange();
    if (presenter_) presenter_->viewChanged(view);
}

void ScreenSnapshots::subviewsChanged(platform::ui::View& view) {
    noteChange();
    if (presenter_) presenter_->subviewsChanged(view);
}

void ScreenSnapshots::viewDestroyed(platform::ui::View* view) {
    noteChange();
    if (presenter_) presenter_->viewDestroyed(view);
}

void ScreenSnapshots::menuChanged(platform::ui::Menu* openMenu) {
    noteChange();
    if (presenter_) presenter_->menuChanged(openMenu);
}

void ScreenSnapshots::screensChanged() {
    noteChange();
    if (presenter_) presenter_->screensChanged();
}

void ScreenSnapshots::flush() {
    if (presenter_) presenter_->flush();
    if (!changedSinceFlush_) return;
    changedSinceFlush_ = false;
    unpictured_ = true;
    if (!shown_ || captureQueued_ || pendingCapture_) return;
    const auto now = platform::Clock::current().now();
    if (lastCapture_ && now - *lastCapture_ < kMinimumInterval) {
        scheduleCapture(*lastCapture_ + kMinimumInterval - now);
        return;
    }
    queueCapture();
}

void ScreenSnapshots::firstFrameShown() {
    if (shown_) return;
    shown_ = true;
    // The frame is drawn: pictured now, not behind the work queued meanwhile.
    if (!unpictured_) return;
    if (pendingCapture_) pendingCapture_->cancel();
    pendingCapture_.reset();
    captureState();
}

void ScreenSnapshots::queueCapture() {
    // The frame of this cycle is drawn when the main queue comes round again.
    captureQueued_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        captureQueued_ = false;
        captureIfDue();
    });
}

void ScreenSnapshots::scheduleCapture(platform::Duration delay) {
    std::weak_ptr<bool> alive = alive_;
    pendingCapture_ = platform::DispatchQueue::main()->asyncAfter(delay, [this, alive] {
        if (alive.expired()) return;
        pendingCapture_.reset();
        captureIfDue();
    });
}

void ScreenSnapshots::captureIfDue() {
    if (unpictured_) captureState();  // else pictured meanwhile (a modal session)
}

void ScreenSnapshots::writePendingState() {
    app_.runDisplayCycle();  // brings in changes since the last cycle
    if (unpictured_) {
        if (pendingCapture_) pendingCapture_->cancel();
        pendingCapture_.reset();
        captureState();
    }
    waitForWrites();
}

bool ScreenSnapshots::waitForWrites() {
    std::unique_lock lock(record_->mutex);
    return record_->idle.wait_for(lock, kWriteBound, [this] { return record_->inFlight == 0; });
}

void ScreenSnapshots::modalSessionStarted() {
    // The alert's window is ordered in but not drawn yet: one display cycle
    // first, on the modal session's own turn of the main queue.
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        app_.runDisplayCycle();
        // Before the first frame the alert waits with the rest; the state
        // pictured then is the one on the screen.
        if (shown_) captureState(true);
        else unpictured_ = true;
    });
}

void ScreenSnapshots::captureState(bool keep) {
    unpictured_ = false;
    lastCapture_ = platform::Clock::current().now();
    // A waiting state the writer has not started on is replaced by this
    // one: its pictures go before the new ones are composed.
    bool replacing = false;
    Write replaced;
    {
        std::lock_guard lock(record_->mutex);
        auto& waiting = record_->waiting;
        if (record_->canReplaceNewest()) {
            replacing = true;
            replaced = std::move(waiting.back().write);
            waiting.back().write = nullptr;
        }
    }
    replaced = nullptr;
    Write write = capture_();
    {
        std::lock_guard lock(record_->mutex);
        auto& waiting = record_->waiting;
        // The writer may have taken the emptied slot meanwhile; it skips it.
        if (replacing && !waiting.empty() && !waiting.back().keep && !waiting.back().write) {
            waiting.back() = {std::move(write), keep};
            return;
        }
        if (!write) return;
        waiting.push_back({std::move(write), keep});
        ++record_->inFlight;
    }
    writeQueue_->async([record = record_, directory = directory_.string(), name = stateName_] {
        Write next;
        {
            std::lock_guard lock(record->mutex);
            next = std::move(record->waiting.front().write);
            record->waiting.pop_front();
            record->writing = true;
        }
        try {
            if (next) writeState(*record, directory, name, next);
        } catch (const std::exception&) {
            // A picture that cannot be written is missing; the run goes on.
        }
        next = nullptr;  // the composed pictures go before the next are taken
        {
            std::lock_guard lock(record->mutex);
            record->writing = false;
            --record->inFlight;
        }
        record->idle.notify_all();
    });
}
