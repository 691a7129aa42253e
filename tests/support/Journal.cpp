/*
 * Guards one vector of events with one mutex, held for the whole of each call, so events keep the
 * order in which their threads got the lock.
 */
#include "support/Journal.h"

#include <algorithm>

namespace testing_support {

void Journal::add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

// Returns a copy, which later add() calls cannot change.
std::vector<std::string> Journal::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::size_t Journal::count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event));
}

void Journal::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace testing_support
