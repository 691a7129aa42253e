/*
 * Drives one sandbox by running scripts/sandbox as child processes and reading the files they
 * leave. spawn() starts a command with its output sent to a file under base_, and await() waits
 * for it, kills it past its bound and reads that file back. step() does both in one call, while
 * startRun() and finishRun() split them and share the child's pid through runPid_. The readers
 * look straight into folder_, so they return what has been written so far, even during a run.
 */
#include "SandboxSession.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool haveXvfb() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

}  // namespace

SandboxSession::SandboxSession(std::string machine) : machine_(std::move(machine)) {
    // mkdtemp() writes the final name over the X's in place, so the string must be writable and
    // afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "arvenel-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a sandbox folder");
    // The script's output lives beside the sandbox folder, which the script makes.
    base_ = pattern;
    // mkdtemp() creates the folder with mode 0700; 0755 lets processes of other users pass through
    // it.
    fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    folder_ = base_ / "sandbox";
}

SandboxSession::~SandboxSession() {
    step("stop", std::chrono::seconds(30));
    // A run that finishRun() has not collected is reaped here, before its folder goes.
    if (runPid_ > 0)
        finishRun(std::chrono::seconds(10));
    std::error_code ec;
    fs::remove_all(base_, ec);
}

pid_t SandboxSession::spawn(const std::string& command, const fs::path& output) {
    // Built anew for each command, so setRunTimeout() and setSetting() only affect commands
    // started after them.
    std::vector<std::string> settings = {
        "MACHINE=" + machine_,
        "SANDBOX=" + folder_.string(),
        "SANDBOX_BIN=" SANDBOX_BIN_DIR,
        "SANDBOX_TIMEOUT=" + std::to_string(runTimeout_.count()),
        std::string("SANDBOX_DISPLAY=") + (haveXvfb() ? "xvfb" : "offscreen"),
    };
    settings.insert(settings.end(), settings_.begin(), settings_.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        // The run must never reach the desktop of whoever runs the tests.
        if (variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            variable.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        environment.push_back(variable);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    // These pointers refer to the strings in `environment`, which must stay unchanged until
    // posix_spawn() returns.
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::string script = std::string(ARVENEL_SOURCE_DIR) + "/scripts/sandbox";
    std::string commandCopy = command;
    char* argv[] = {script.data(), commandCopy.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added: stdout is already the file here, so both streams share one
    // offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a script that overruns its bound can be ended whole.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes the group id, which await() relies on when it
    // kills -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    int error = posix_spawn(&pid, script.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::runtime_error("cannot start scripts/sandbox");
    return pid;
}

SandboxSession::Outcome SandboxSession::await(pid_t pid, const fs::path& output, std::chrono::seconds bound) {
    // The status stays -1 after a timeout and also when a signal ended the script.
    Outcome outcome;
    int status = 0;
    bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    }
    outcome.output = readFile(output);
    return outcome;
}

SandboxSession::Outcome SandboxSession::step(const std::string& command, std::chrono::seconds bound) {
    fs::path output = base_ / ("step-" + command + ".out");
    return await(spawn(command, output), output, bound);
}

void SandboxSession::startRun() { runPid_ = spawn("run", base_ / "step-run.out"); }

SandboxSession::Outcome SandboxSession::finishRun(std::chrono::seconds bound) {
    Outcome outcome = await(runPid_, base_ / "step-run.out", bound);
    // Cleared so that the destructor does not wait for a pid already reaped.
    runPid_ = -1;
    return outcome;
}

bool SandboxSession::waitUntil(const std::function<bool()>& condition, std::chrono::seconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the clock, so it runs once even with a zero bound and again
    // after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string SandboxSession::read(const std::string& path) const {
    // The slash is cut off because joining an absolute path would replace root() altogether.
    fs::path file = !path.empty() && path[0] == '/' ? root() / path.substr(1) : folder_ / path;
    return readFile(file);
}

std::optional<pid_t> SandboxSession::recordedPid(const std::string& name) const {
    std::istringstream lines(read("pids"));
    std::string recorded, pid, started;
    // Each record has three fields; the third is read only to stay in step, and the first matching
    // name wins.
    while (lines >> recorded >> pid >> started) {
        if (recorded == name) return static_cast<pid_t>(std::stol(pid));
    }
    return std::nullopt;
}

std::vector<fs::path> SandboxSession::pictures() const {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error code, a missing folder yields no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder_ / "pictures", ec)) {
        if (entry.path().extension() == ".png")
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

void SandboxSession::keepPictures(const std::string& name) const {
    fs::path target = fs::path(SANDBOX_ARTEFACTS_DIR) / name;
    std::error_code ec;
    // Pictures of an earlier test run must not mix with the new ones.
    fs::remove_all(target, ec);
    fs::create_directories(target, ec);
    for (const fs::path& picture : pictures()) fs::copy_file(picture, target / picture.filename(), ec);
    // The log and the bus traffic help to read the pictures.
    fs::copy_file(root() / "var/log/arvenel/arvenel.log", target / "arvenel.log", ec);
    fs::copy_file(folder_ / "bus-monitor.log", target / "bus-monitor.log", ec);
}
