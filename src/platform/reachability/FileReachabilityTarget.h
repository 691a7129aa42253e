#pragma once
// The file-backed reachability target: a file watch (one thread waiting on
// inotify for the answers file's folder) hands changed flags to the
// scheduled queue.

#include "platform/fs/FileChangeWatch.h"
#include "platform/reachability/ReachabilityTarget.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace platform::reachability {

class FileReachabilityTarget final : public ReachabilityTarget {
public:
    explicit FileReachabilityTarget(std::filesystem::path statePath);
    ~FileReachabilityTarget() override;
    FileReachabilityTarget(const FileReachabilityTarget&) = delete;
    FileReachabilityTarget& operator=(const FileReachabilityTarget&) = delete;

    void setCallback(Callback callback) override;
    bool scheduleOn(QueuePtr queue) override;

private:
    // Reads the file and delivers the flags if they changed.
    void deliverIfChanged();

    std::filesystem::path statePath_;
    Callback callback_;
    QueuePtr queue_;
    std::optional<ReachabilityFlags> lastFlags_;  // watch thread only
    fs::FileChangeWatch watch_;  // last: stopped before the rest goes
};

}  // namespace platform::reachability
