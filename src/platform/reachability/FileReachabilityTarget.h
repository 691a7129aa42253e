#pragma once
// The file-backed reachability target: one thread waits on inotify for the
// answers file's folder and hands changed flags to the scheduled queue.

#include "platform/reachability/ReachabilityTarget.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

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
    void watchLoop();
    // Reads the file and delivers the flags if they changed.
    void deliverIfChanged();

    std::filesystem::path statePath_;
    Callback callback_;
    QueuePtr queue_;
    std::optional<ReachabilityFlags> lastFlags_;  // watch thread only
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace platform::reachability
