#include "platform/reachability/FileReachabilityTarget.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/log/Log.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace platform::reachability {
namespace {

const log::Logger& reachabilityLog() {
    static const log::Logger logger("arvenel.platform", "reachability");
    return logger;
}

bool flag(const Value& state, std::string_view key) {
    const Value* v = state.find(key);
    return v != nullptr && v->boolValue().value_or(false);
}

}  // namespace

std::filesystem::path networkStatePath() { return fs::underRoot("/var/lib/arvenel/services/network.plist"); }

ReachabilityFlags readReachabilityFlags(const std::filesystem::path& path) {
    fs::PropertyListReadOptions options;
    options.rootType = Value::Type::Dictionary;
    const std::optional<Value> state = fs::readPropertyListFile(path, options);
    if (!state) return 0;
    ReachabilityFlags flags = 0;
    if (flag(*state, "InternetReachable")) flags |= kReachable;
    if (flag(*state, "ConnectionRequired")) flags |= kConnectionRequired;
    return flags;
}

std::shared_ptr<ReachabilityTarget> makeReachabilityTarget(const std::string& /*host*/) {
    // Every host answers alike: the file describes the machine's internet.
    return std::make_shared<FileReachabilityTarget>(networkStatePath());
}

FileReachabilityTarget::FileReachabilityTarget(std::filesystem::path statePath) : statePath_(std::move(statePath)) {}

FileReachabilityTarget::~FileReachabilityTarget() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
            reachabilityLog().write(log::Level::Error, "reachability: cannot stop the watch");
        }
        thread_.join();
    }
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void FileReachabilityTarget::setCallback(Callback callback) { callback_ = std::move(callback); }

bool FileReachabilityTarget::scheduleOn(QueuePtr queue) {
    if (thread_.joinable() || !queue) return false;
    inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inotifyFd_ < 0 || stopFd_ < 0) return false;
    // The folder, not the file: the file is replaced by rename and may not
    // exist yet.
    const std::string folder = statePath_.parent_path().string();
    if (::inotify_add_watch(inotifyFd_, folder.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM) < 0) {
        reachabilityLog().write(log::Level::Error,
                                fmt::format("reachability: cannot watch {}: {}", folder, std::strerror(errno)));
        return false;
    }
    queue_ = std::move(queue);
    deliverIfChanged();
    thread_ = std::thread([this] { watchLoop(); });
    return true;
}

void FileReachabilityTarget::deliverIfChanged() {
    const ReachabilityFlags flags = readReachabilityFlags(statePath_);
    if (lastFlags_ == flags) return;
    lastFlags_ = flags;
    if (callback_) queue_->async([callback = callback_, flags] { callback(flags); });
}

void FileReachabilityTarget::watchLoop() {
    const std::string name = statePath_.filename().string();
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
        if (ours) deliverIfChanged();
    }
}

}  // namespace platform::reachability
