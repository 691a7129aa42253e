// Services that are alive but silent (stopped with SIGSTOP before the run)
// do not hang setup: the run ends in the failure path of the call it waited
// for, within that call's bound (two minutes), as a person would see it in
// the exit status and the log.

#include "SandboxSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether the lines appear in the text in this order.
bool inOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t from = 0;
    for (const std::string& line : lines) {
        std::size_t at = text.find(line, from);
        if (at == std::string::npos) return false;
        from = at + line.size();
    }
    return true;
}

// The pid scripts/sandbox recorded for one of its processes ("daemon",
// "trampoline").
std::optional<pid_t> recordedPid(const SandboxSession& sandbox, const std::string& name) {
    std::istringstream lines(sandbox.read("pids"));
    std::string recorded, pid, started;
    while (lines >> recorded >> pid >> started) {
        if (recorded == name) return static_cast<pid_t>(std::stol(pid));
    }
    return std::nullopt;
}

// Whether every thread of the process has stopped ('T' in its status).
bool isStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// Stops a service of the sandbox until the object goes; continues it then,
// so that the sandbox can stop it as usual.
class StoppedService {
public:
    StoppedService(const SandboxSession& sandbox, const std::string& name) : pid_(recordedPid(sandbox, name)) {
        if (pid_) ::kill(*pid_, SIGSTOP);
    }
    ~StoppedService() {
        if (pid_) ::kill(*pid_, SIGCONT);
    }
    bool stopped() const { return pid_ && SandboxSession::waitUntil([this] { return isStopped(*pid_); }, 10s); }

private:
    std::optional<pid_t> pid_;
};

bool applicationBuilt() { return fs::exists(fs::path(SANDBOX_BIN_DIR) / "arvenel"); }

// The call's bound, the run's start-up and a margin.
constexpr auto kWithinTheBound = 200s;

TEST(SandboxHang, AFirstBootWhoseDaemonIsSilentExitsWith255WithinTheBound) {
    if (!applicationBuilt()) GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    SandboxSession sandbox("first-boot");
    sandbox.setRunTimeout(280s);
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    StoppedService daemon(sandbox, "daemon");
    ASSERT_TRUE(daemon.stopped());

    const auto begun = std::chrono::steady_clock::now();
    sandbox.startRun();
    auto run = sandbox.finishRun(kWithinTheBound);
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_LT(took, kWithinTheBound);
    EXPECT_GE(took, 110s) << "the call ended before its bound";
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log") + sandbox.read("arvenel.out");
    EXPECT_TRUE(inOrder(log, {"Error launching hxsystemadmininstration: <Error domain: platform.ipc, code 4100>",
                              "Error gathering drummet type, exiting..."}))
        << log;
    EXPECT_FALSE(contains(log, "Running as")) << "nothing else runs";
}

TEST(SandboxHang, APerUserRunWhoseTrampolineIsSilentGoesOnWithoutTheAgent) {
    if (!applicationBuilt()) GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    SandboxSession sandbox("per-user-upgrade");
    sandbox.setRunTimeout(280s);
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    StoppedService trampoline(sandbox, "trampoline");
    ASSERT_TRUE(trampoline.stopped());

    sandbox.startRun();
    // The run goes on past the trampoline step once its bound has passed.
    const std::string launched = "Incrementing drummet relaunch count";
    bool wentOn = SandboxSession::waitUntil(
        [&] { return contains(sandbox.read("/var/log/arvenel/arvenel.log"), launched); }, kWithinTheBound);
    sandbox.step("stop", 30s);
    sandbox.finishRun(30s);
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    ASSERT_TRUE(wentOn) << log;
    EXPECT_TRUE(inOrder(log, {"Creating trampoline to uid 501", "Timed out creating trampoline to uid 501", launched}))
        << log;
}

}  // namespace
