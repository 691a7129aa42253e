#pragma once
// One sandbox machine for a test: a folder of its own under the temporary
// folder (so tests run in parallel; the sandbox folder and the script's
// output side by side), driven through scripts/sandbox with
// bounded waits. The programs come from this build's bin folder; the run
// uses a virtual display (Xvfb when installed, else offscreen). On
// destruction it stops whatever it started and removes its folder.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class SandboxSession {
public:
    struct Outcome {
        int status = -1;       // exit status; -1 when it did not end in time
        std::string output;    // standard output and error
    };

    // `machine`: a description of resources/machines by name, or a file path.
    explicit SandboxSession(std::string machine);
    ~SandboxSession();
    SandboxSession(const SandboxSession&) = delete;
    SandboxSession& operator=(const SandboxSession&) = delete;

    // After how long scripts/sandbox kills a run that has not ended.
    void setRunTimeout(std::chrono::seconds timeout) { runTimeout_ = timeout; }
    // A further setting of scripts/sandbox ("SANDBOX_RESTART", "follow").
    void setSetting(const std::string& name, const std::string& value) { settings_.push_back(name + "=" + value); }

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path root() const { return folder_ / "root"; }

    // Runs `scripts/sandbox <command>` and waits at most `bound` for it.
    Outcome step(const std::string& command, std::chrono::seconds bound);

    // `scripts/sandbox run` in the background; finishRun() waits for it.
    void startRun();
    Outcome finishRun(std::chrono::seconds bound);

    // Polls, at most `bound`, until the condition holds (a bounded wait for
    // the processes of the sandbox).
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds bound);

    // A file of the sandbox folder, or under the root with a leading "/"
    // ("/var/log/arvenel/arvenel.log"); empty when it does not exist.
    std::string read(const std::string& path) const;
    // The pid the sandbox recorded for one of its processes ("daemon",
    // "trampoline", "user-501-run"); nothing when none is recorded.
    std::optional<pid_t> recordedPid(const std::string& name) const;
    // The PNG files of the run, in name order.
    std::vector<std::filesystem::path> pictures() const;
    // Copies the pictures to <build>/artefacts/sandbox/<name>.
    void keepPictures(const std::string& name) const;

private:
    pid_t spawn(const std::string& command, const std::filesystem::path& output);
    Outcome await(pid_t pid, const std::filesystem::path& output, std::chrono::seconds bound);

    std::string machine_;
    std::filesystem::path base_;
    std::filesystem::path folder_;
    pid_t runPid_ = -1;
    std::chrono::seconds runTimeout_{40};
    std::vector<std::string> settings_;
};
