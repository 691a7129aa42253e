#pragma once
// Waits for the machine to go down after the program asked the daemon to
// shut it down or restart it. A sandbox machine does not go down: its daemon
// records the request as a line of the actions file instead
// ({"action": "shutdown" | "restart", ...}), and that line stands for the
// machine going down. Only lines recorded after the watcher was made count,
// so an earlier run in the same sandbox does not end this one.
//
// The wait sleeps on file-system notices of the actions file's folder (with
// a one-second look as a safety net); it never spins.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class MachineDownWatcher {
public:
    // Remembers where the actions file ends now.
    explicit MachineDownWatcher(std::filesystem::path actionsFile);

    // Blocks until a shutdown or restart is recorded; answers which.
    std::string waitForShutdownOrRestart();

    // Reads what was recorded since the last look; the action when a
    // shutdown or restart is among it. Only complete lines are read.
    std::optional<std::string> poll();

    const std::filesystem::path& actionsFile() const { return actionsFile_; }

private:
    std::filesystem::path actionsFile_;
    std::uintmax_t offset_ = 0;
};
