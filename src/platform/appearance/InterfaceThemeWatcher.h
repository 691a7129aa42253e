#pragma once
// Follows theme changes that other processes write (the per-user agent, a
// preferences tool): while it lives, one thread waits on inotify for the
// current user's global preference domain and, when the stored theme or its
// automatic switching differs from what it saw last, applies the stored
// settings and posts InterfaceTheme::kThemeChangedNotification in the
// process's notification centre, both on the given queue.
//
// Made and dropped on any thread; the queue gets the work.

#include "platform/dispatch/DispatchQueue.h"

#include <filesystem>
#include <memory>
#include <thread>

namespace platform::appearance {

class InterfaceThemeWatcher {
public:
    explicit InterfaceThemeWatcher(QueuePtr queue);
    ~InterfaceThemeWatcher();
    InterfaceThemeWatcher(const InterfaceThemeWatcher&) = delete;
    InterfaceThemeWatcher& operator=(const InterfaceThemeWatcher&) = delete;

    // False when the preference folder could not be watched.
    bool isWatching() const { return thread_.joinable(); }

private:
    struct Seen;
    void watchLoop();

    QueuePtr queue_;
    std::filesystem::path file_;
    std::shared_ptr<Seen> seen_;
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace platform::appearance
