#pragma once
// Announcements for assistive technologies: a text a screen reader speaks
// without moving the focus, with a priority (low 10, medium 50, high 90; a
// high one interrupts what is being spoken). The stand-in logs each one and
// keeps the most recent ones, in order, so a test or a tool can read them.
// Any thread may post.

#include "platform/ui/Signal.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform::accessibility {

enum class AnnouncementPriority : std::int64_t { Low = 10, Medium = 50, High = 90 };

struct Announcement {
    std::string text;
    AnnouncementPriority priority = AnnouncementPriority::Medium;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

class AccessibilityAnnouncer {
public:
    // How many announcements are kept.
    static constexpr std::size_t kKept = 64;

    static AccessibilityAnnouncer& shared();

    void post(std::string text, AnnouncementPriority priority);
    std::vector<Announcement> announcements() const;
    void clear();

    // Told of every announcement, on the posting thread.
    ui::Signal<Announcement> announced;

private:
    AccessibilityAnnouncer() = default;
    mutable std::mutex mutex_;
    std::vector<Announcement> kept_;
};

}  // namespace platform::accessibility
