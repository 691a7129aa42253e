#pragma once
// Waits for changes of one file: one thread waits on inotify for the file's
// folder (the file may not exist yet and is often replaced by rename) and,
// after each batch of events that name the file, calls the given action on
// that thread. Dropping the watch stops and joins the thread.

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace platform::fs {

class FileChangeWatch {
public:
    FileChangeWatch() = default;
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

    // Watches the folder of `file`; false, with an error line naming `what`,
    // when it cannot. Events from now on are kept for start().
    bool watch(const std::filesystem::path& file, const std::string& what);
    // Starts the thread that calls `changed` (after a successful watch()).
    void start(std::function<void()> changed);
    bool isRunning() const { return thread_.joinable(); }

private:
    void waitLoop();

    std::string name_;
    std::string what_;
    std::function<void()> changed_;
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace platform::fs
