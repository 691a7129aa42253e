/*
 * Logs each announcement, stores it in a bounded history and then passes it to the listeners. One
 * mutex guards the history, which readers receive as a copy.
 */
#include "platform/accessibility/AccessibilityAnnouncer.h"

#include "platform/log/Log.h"

#include <fmt/format.h>

namespace platform::accessibility {

AccessibilityAnnouncer& AccessibilityAnnouncer::shared() {
    static AccessibilityAnnouncer* announcer = new AccessibilityAnnouncer();  // never destroyed
    return *announcer;
}

void AccessibilityAnnouncer::post(std::string text, AnnouncementPriority priority) {
    static const log::Logger logger("corvane.accessibility", "announcements");
    // Must precede the move of text below.
    logger.write(log::Level::Debug,
                 fmt::format("Announcement with priority {}: {}", static_cast<std::int64_t>(priority), text));
    Announcement announcement{std::move(text), priority};
    {
        std::lock_guard lock(mutex_);
        kept_.push_back(announcement);
        // The 65th announcement pushes out the first.
        if (kept_.size() > kKept) kept_.erase(kept_.begin());
    }
    // Emitted after the lock is released, so a listener can call announcements() or clear()
    // without deadlocking.
    announced.emit(announcement);
}

std::vector<Announcement> AccessibilityAnnouncer::announcements() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

void AccessibilityAnnouncer::clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
}

}  // namespace platform::accessibility
