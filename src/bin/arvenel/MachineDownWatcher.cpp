#include "MachineDownWatcher.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int kSafetyNetMilliseconds = 1000;

std::uintmax_t sizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// "shutdown" or "restart" when the line records one of them.
std::optional<std::string> machineGoingDown(const std::string& line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto action = json.find("action");
    if (action == json.end() || !action->is_string()) return std::nullopt;
    const auto name = action->get<std::string>();
    if (name == "shutdown" || name == "restart") return name;
    return std::nullopt;
}

// An inotify descriptor watching the folder for writes and new files; -1 when
// the folder cannot be watched (the safety net still looks every second).
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool valid() const { return fd_ >= 0; }

    // Sleeps until the folder changes or the safety net runs out.
    void waitForChange() const {
        if (fd_ < 0) {
            ::poll(nullptr, 0, kSafetyNetMilliseconds);
            return;
        }
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, kSafetyNetMilliseconds) > 0) drain();
    }

private:
    void drain() const {
        alignas(inotify_event) char buffer[4096];
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }
    int fd_;
};

}  // namespace

MachineDownWatcher::MachineDownWatcher(std::filesystem::path actionsFile)
    : actionsFile_(std::move(actionsFile)), offset_(sizeOf(actionsFile_)) {}

std::optional<std::string> MachineDownWatcher::poll() {
    const auto size = sizeOf(actionsFile_);
    if (size < offset_) offset_ = 0;  // the file was replaced: read it from the start
    if (size == offset_) return std::nullopt;

    std::ifstream in(actionsFile_, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::optional<std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // no newline yet: the writer is not done with it
        offset_ += line.size() + 1;
        if (!found) found = machineGoingDown(line);
    }
    return found;
}

std::string MachineDownWatcher::waitForShutdownOrRestart() {
    // Made before the first look, so a line written in between wakes the wait.
    std::optional<FolderWatch> watch;
    for (;;) {
        if (!watch || !watch->valid()) watch.emplace(actionsFile_.parent_path());
        if (auto action = poll()) return *action;
        watch->waitForChange();
    }
}
