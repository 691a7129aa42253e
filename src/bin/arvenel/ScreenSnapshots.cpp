#include "ScreenSnapshots.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Application.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool sameFiles(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (contentsOf(a[i]) != contentsOf(b[i])) return false;
    return true;
}

}  // namespace

ScreenSnapshots::ScreenSnapshots(platform::ui::Application& app, std::filesystem::path directory, Writer writer)
    : app_(app), presenter_(app.treeObserver()), directory_(std::move(directory)), writer_(std::move(writer)) {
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
    if (pendingLook_) pendingLook_->cancel();
    if (app_.treeObserver() == this) app_.setTreeObserver(presenter_);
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
    lastChange_ = platform::Clock::current().now();
    if (!firstUnwritten_) firstUnwritten_ = lastChange_;
    if (!pendingLook_) scheduleLook(kSettleTime);
}

void ScreenSnapshots::scheduleLook(platform::Duration delay) {
    std::weak_ptr<bool> alive = alive_;
    pendingLook_ = platform::DispatchQueue::main()->asyncAfter(delay, [this, alive] {
        if (!alive.expired()) look();
    });
}

void ScreenSnapshots::look() {
    pendingLook_.reset();
    if (!firstUnwritten_) return;  // written meanwhile (a modal session)
    const auto now = platform::Clock::current().now();
    const auto settledAt = lastChange_ + kSettleTime;
    const auto deadline = *firstUnwritten_ + kLongestDelay;
    if (now >= settledAt || now >= deadline) {
        writeState();
        return;
    }
    scheduleLook(std::min(settledAt, deadline) - now);
}

void ScreenSnapshots::writePendingState() {
    app_.runDisplayCycle();  // brings in changes since the last cycle
    if (!firstUnwritten_) return;
    if (pendingLook_) pendingLook_->cancel();
    pendingLook_.reset();
    writeState();
}

void ScreenSnapshots::modalSessionStarted() {
    // The alert's window is ordered in but not drawn yet: one display cycle
    // first, on the modal session's own turn of the main queue.
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        app_.runDisplayCycle();
        writeState();
    });
}

void ScreenSnapshots::writeState() {
    firstUnwritten_.reset();
    const auto written = writer_(directory_.string(), fmt::format("state-{:03}", states_ + 1));
    if (written.empty()) return;
    if (sameFiles(written, lastState_)) {
        for (const auto& path : written) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        return;
    }
    ++states_;
    lastState_ = written;
}
