#include "support/CallRecorder.h"

#include <algorithm>

namespace testing_support {

void CallRecorder::add(std::string line) {
    // Notified under the lock: a waiter that has seen the line may end its
    // test, and destroy the recorder, as soon as the lock is free.
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
}

std::vector<std::string> CallRecorder::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool CallRecorder::contains(const std::string& line) const { return count(line) > 0; }

std::size_t CallRecorder::count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

std::size_t CallRecorder::countOperation(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
        return line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' ');
    }));
}

void CallRecorder::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

bool CallRecorder::waitFor(const std::string& line, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
}

}  // namespace testing_support
