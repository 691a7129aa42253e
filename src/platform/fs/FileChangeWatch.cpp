/*
 * Reports changes of one file by watching its folder through inotify on a thread of its own.
 * watch() comes first and start() second; events between the two wait in the inotify queue. The
 * destructor wakes the thread through an eventfd and closes both descriptors only after the join,
 * since the thread polls them until then.
 */
#include "platform/fs/FileChangeWatch.h"

#include "platform/log/Log.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::fs {
namespace {

const log::Logger& watchLog() {
    static const log::Logger logger("arvenel.platform", "fs");
    return logger;
}

}  // namespace

// Waits for a running action to finish, so the action itself must not destroy the watch: the
// thread would be joining itself.
FileChangeWatch::~FileChangeWatch() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // The loop never reads this count back, so the eventfd stays readable and the stop is seen
        // even if the thread is busy now.
        if (::write(stopFd_, &one, sizeof one) < 0)
            watchLog().write(log::Level::Error, fmt::format("{}: cannot stop the watch", what_));
        thread_.join();
    }
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

bool FileChangeWatch::watch(const std::filesystem::path& file, const std::string& what) {
    if (inotifyFd_ >= 0) return false;
    what_ = what;
    name_ = file.filename().string();
    inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inotifyFd_ < 0 || stopFd_ < 0) return false;
    const std::string folder = file.parent_path().string();
    if (::inotify_add_watch(inotifyFd_, folder.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM) < 0) {
        watchLog().write(log::Level::Error, fmt::format("{}: cannot watch {}: {}", what_, folder, std::strerror(errno)));
        return false;
    }
    return true;
}

void FileChangeWatch::start(std::function<void()> changed) {
    if (thread_.joinable() || inotifyFd_ < 0 || stopFd_ < 0) return;
    // Set before the thread exists, so the thread can read it without a lock.
    changed_ = std::move(changed);
    thread_ = std::thread([this] { waitLoop(); });
}

void FileChangeWatch::waitLoop() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{inotifyFd_, POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop is tested first, so changes still queued at that moment are not reported.
        if (fds[1].revents != 0) return;
        bool ours = false;
        ssize_t n;
        // Drains the non-blocking queue until read fails for lack of events, so a burst of changes
        // leads to one call.
        while ((n = ::read(inotifyFd_, buffer.data(), buffer.size())) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // Events without a name have len 0 and concern the folder itself.
                if (event->len > 0 && name_ == event->name) ours = true;
                // Records vary in length: a 16-byte header with len 16 puts the next one 32 bytes
                // on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (ours && changed_) changed_();
    }
}

}  // namespace platform::fs
