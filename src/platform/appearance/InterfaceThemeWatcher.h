#pragma once
// Follows theme changes that other processes write (the per-user agent, a
// preferences tool): while it lives, one thread waits on inotify for the
// current user's global preference domain and, when the stored theme or its
// automatic switching differs from what the process last applied (its own
// changes through InterfaceTheme included, which announce themselves),
// applies the stored settings and posts
// InterfaceTheme::kThemeChangedNotification in the process's notification
// centre, both on the given queue.
//
// Made and dropped on any thread; the queue gets the work.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/FileChangeWatch.h"

namespace platform::appearance {

class InterfaceThemeWatcher {
public:
    explicit InterfaceThemeWatcher(QueuePtr queue);
    ~InterfaceThemeWatcher();
    InterfaceThemeWatcher(const InterfaceThemeWatcher&) = delete;
    InterfaceThemeWatcher& operator=(const InterfaceThemeWatcher&) = delete;

    // False when the preference folder could not be watched.
    bool isWatching() const { return watch_.isRunning(); }

private:
    void changed();

    QueuePtr queue_;
    fs::FileChangeWatch watch_;  // last: stopped before the rest goes
};

}  // namespace platform::appearance
