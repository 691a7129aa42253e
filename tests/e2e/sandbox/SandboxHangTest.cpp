// Services that are alive but silent (stopped with SIGSTOP before the run)
// do not hang setup: the run ends in the failure path of the call it waited
// for, within that call's bound (two minutes), as a person would see it in
// the exit status and the log.

#include "SandboxSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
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
    explicit StoppedService(std::optional<pid_t> pid) : pid_(pid) {
        if (pid_) ::kill(*pid_, SIGSTOP);
    }
    StoppedService(const SandboxSession& sandbox, const std::string& name)
        : StoppedService(sandbox.recordedPid(name)) {}
    ~StoppedService() {
        if (pid_) ::kill(*pid_, SIGCONT);
    }
    bool stopped() const { return pid_ && SandboxSession::waitUntil([this] { return isStopped(*pid_); }, 10s); }

private:
    std::optional<pid_t> pid_;
};

// busctl on the sandbox's bus (its own time-out bounds it); its output.
std::string busctl(const SandboxSession& sandbox, const std::string& arguments) {
    std::string address = sandbox.read("bus-address");
    while (!address.empty() && address.back() == '\n') address.pop_back();
    const std::string command = "busctl --address='" + address + "' " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// Has the trampoline start the agent of `uid` (binding this process's
// connection to it) and answers the agent's pid.
std::optional<pid_t> startAgent(const SandboxSession& sandbox, std::uint32_t uid) {
    const std::string bound = busctl(sandbox, "call corvane.hxusertrampoline /corvane/hxusertrampoline "
                                              "corvane.HXUTProtocol startTrampolineToUID_withCompletionHandler_ u " +
                                                  std::to_string(uid));
    if (bound != "b true\n") return std::nullopt;
    const std::string pid = busctl(sandbox, "call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus "
                                            "GetConnectionUnixProcessID s corvane.hxuseragent.uid" +
                                                std::to_string(uid));
    if (pid.rfind("u ", 0) != 0) return std::nullopt;
    return static_cast<pid_t>(std::stol(pid.substr(2)));
}

bool applicationBuilt() { return fs::exists(fs::path(SANDBOX_BIN_DIR) / "arvenel"); }

// The call's bound, the run's start-up and a margin.
constexpr auto kWithinTheBound = 200s;

class SandboxHang : public ::testing::Test {
protected:
    // Prepares and starts the sandbox of `machine`, then stops `service`
    // ("agent": the agent of uid 501, started first).
    void startWithSilent(const std::string& machine, const std::string& service) {
        sandbox = std::make_unique<SandboxSession>(machine);
        sandbox->setRunTimeout(280s);
        ASSERT_EQ(sandbox->step("prepare", 60s).status, 0);
        auto started = sandbox->step("start", 60s);
        ASSERT_EQ(started.status, 0) << started.output;
        if (service == "agent") {
            auto agent = startAgent(*sandbox, 501);
            ASSERT_TRUE(agent) << "the agent did not start";
            silent = std::make_unique<StoppedService>(agent);
        } else {
            silent = std::make_unique<StoppedService>(*sandbox, service);
        }
        ASSERT_TRUE(silent->stopped());
    }
    std::string log() const {
        return sandbox->read("/var/log/arvenel/arvenel.log") + sandbox->read("arvenel.out");
    }

    std::unique_ptr<SandboxSession> sandbox;
    // Continued before the sandbox stops.
    std::unique_ptr<StoppedService> silent;
};

TEST_F(SandboxHang, AFirstBootWhoseDaemonIsSilentExitsWith255WithinTheBound) {
    if (!applicationBuilt()) GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    startWithSilent("first-boot", "daemon");
    if (HasFatalFailure()) return;

    const auto begun = std::chrono::steady_clock::now();
    sandbox->startRun();
    auto run = sandbox->finishRun(kWithinTheBound);
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_LT(took, kWithinTheBound);
    EXPECT_GE(took, 110s) << "the call ended before its bound";
    EXPECT_TRUE(inOrder(log(), {"Error launching hxsystemadmininstration: <Error domain: platform.ipc, code 4100>",
                                "Error gathering drummet type, exiting..."}))
        << log();
    EXPECT_FALSE(contains(log(), "Running as")) << "nothing else runs";
}

// A per-user run whose trampoline or agent answers nothing goes on past the
// launch once the silent call's bound has passed, with the lines that say so.
struct SilentPerUserCase {
    const char* name;
    const char* service;
    std::vector<std::string> lines;  // in this order, before the run goes on
};

void PrintTo(const SilentPerUserCase& c, std::ostream* os) { *os << c.name; }

class SandboxHangPerUser : public SandboxHang, public ::testing::WithParamInterface<SilentPerUserCase> {};

TEST_P(SandboxHangPerUser, TheRunGoesOnOnceTheSilentCallsBoundHasPassed) {
    if (!applicationBuilt()) GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    startWithSilent("per-user-upgrade", GetParam().service);
    if (HasFatalFailure()) return;

    sandbox->startRun();
    const std::string launched = "Incrementing drummet relaunch count";
    bool wentOn = SandboxSession::waitUntil([&] { return contains(log(), launched); }, kWithinTheBound);
    silent.reset();
    sandbox->step("stop", 30s);
    sandbox->finishRun(30s);
    ASSERT_TRUE(wentOn) << log();
    std::vector<std::string> lines = GetParam().lines;
    lines.push_back(launched);
    EXPECT_TRUE(inOrder(log(), lines)) << log();
}

INSTANTIATE_TEST_SUITE_P(
    Services, SandboxHangPerUser,
    ::testing::Values(
        SilentPerUserCase{"Trampoline",
                          "trampoline",
                          {"Creating trampoline to uid 501", "Timed out creating trampoline to uid 501"}},
        // The trampoline binds at once (the agent runs); the record never comes.
        SilentPerUserCase{"Agent",
                          "agent",
                          {"Creating trampoline to uid 501",
                           "Connection error :<Error domain: platform.ipc, code 4100>"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
