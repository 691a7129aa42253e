#include "platform/appearance/InterfaceThemeWatcher.h"

#include "platform/appearance/InterfaceTheme.h"
#include "platform/log/Log.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform::appearance {
namespace {

const log::Logger& appearanceLog() {
    static const log::Logger logger("arvenel.platform", "appearance");
    return logger;
}

std::pair<int, bool> storedSettings() { return {InterfaceTheme::theme(), InterfaceTheme::switchesAutomatically()}; }

}  // namespace

// What the watcher last told the process, shared with the queued checks.
struct InterfaceThemeWatcher::Seen {
    std::mutex mutex;
    std::pair<int, bool> settings;
};

InterfaceThemeWatcher::InterfaceThemeWatcher(QueuePtr queue)
    : queue_(std::move(queue)),
      file_(Preferences(Preferences::kAnyApplication, PrefUser::Current, PrefHost::Any).filePath()),
      seen_(std::make_shared<Seen>()) {
    seen_->settings = storedSettings();
    if (!queue_ || file_.empty()) return;
    std::error_code error;
    // The folder, not the file: the file is replaced by rename and may not
    // exist yet.
    std::filesystem::create_directories(file_.parent_path(), error);
    inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inotifyFd_ < 0 || stopFd_ < 0) return;
    const std::string folder = file_.parent_path().string();
    if (::inotify_add_watch(inotifyFd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE) < 0) {
        appearanceLog().write(log::Level::Error,
                              fmt::format("appearance: cannot watch {}: {}", folder, std::strerror(errno)));
        return;
    }
    thread_ = std::thread([this] { watchLoop(); });
}

InterfaceThemeWatcher::~InterfaceThemeWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) appearanceLog().write(log::Level::Error, "appearance: cannot stop the watch");
        thread_.join();
    }
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void InterfaceThemeWatcher::watchLoop() {
    const std::string name = file_.filename().string();
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{inotifyFd_, POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        bool ours = false;
        ssize_t n;
        while ((n = ::read(inotifyFd_, buffer.data(), buffer.size())) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if (event->len > 0 && name == event->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!ours) continue;
        queue_->async([seen = seen_] {
            const auto settings = storedSettings();
            {
                std::lock_guard lock(seen->mutex);
                if (settings == seen->settings) return;
                seen->settings = settings;
            }
            InterfaceTheme::apply();
            NotificationCenter::defaultCenter().post(InterfaceTheme::kThemeChangedNotification);
        });
    }
}

}  // namespace platform::appearance
