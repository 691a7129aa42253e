// Start-up of the setup application in the sandbox, beside the floor of a
// minimal Qt program that shows one window.
//
//   bench_startup [--runs N]      (default 10)
//
// Timed in the same run: the first expose of a window (the greeting shown:
// the application's log line "First window exposed", the floor's "exposed")
// and the first picture. After the scenarios it prints each measure's ratio
// to the floor's beside the ratio it must stay under.
//
// Each sample is a fresh sandbox machine (scripts/sandbox prepare and start,
// with the programs of this build, without the sandbox's bus monitor: a
// recorder that no machine runs, which copies every message through a
// filter process of its own) and one process of the application, on
// Qt's offscreen platform with one 1440x900 screen so that no display
// server's start-up is counted, on a disk that holds everything written
// before (the sandbox's files are not left for the first flush the
// application makes to write out). Timed from just before the process is
// started to:
//   first boot      the first picture of a window state (the greeting) in
//                   the snapshot folder
//   per-user run    the notice "corvane.minidrummet.ready" on the bus
//   floor           the floor program's picture of its window
// Peak resident memory is the process's whole run (getrusage of the child).
// Prints the median, the fastest and the slowest time, and the median peak
// resident memory.
//
// The whole of `scripts/sandbox all` on the per-user machine is timed too,
// with the steps the script itself timed in the same run (prepare, start,
// run, stop; within run, the application's process), and the waits the
// application must make whatever the machine (the first-login
// optimisation's slide and its hand-over delay, read from the run's log), so
// that the ratio to the floor can be set beside the time that is the
// sandbox's own.

#include "flow/flo/FirstLoginOptimizationProgress.h"
#include "flow/flo/FirstLoginOptimizationRun.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/ProgramFolder.h"
#include "platform/ipc/DistributedNotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <csignal>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kBound = std::chrono::seconds(60);

struct Sample {
    std::optional<double> milliseconds;  // nothing: the event never came
    std::optional<double> shownMilliseconds;  // the first expose, where measured
    std::optional<double> exitMilliseconds;   // the whole run, where measured
    long peakResidentKiB = 0;
    // `scripts/sandbox all` only: its steps as it timed them, and the
    // application's specified waits, in milliseconds.
    std::map<std::string, double> stepMilliseconds;
    std::optional<double> specifiedWaitMilliseconds;
};


std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `marker` is in the file yet (it grows while the process runs).
class TextWatch {
public:
    TextWatch(fs::path file, std::string marker) : file_(std::move(file)), marker_(std::move(marker)) {}
    bool seen() {
        std::error_code ec;
        auto size = fs::file_size(file_, ec);
        if (ec || size == lastSize_)
            return false;
        lastSize_ = size;
        return readFile(file_).find(marker_) != std::string::npos;
    }

private:
    fs::path file_;
    std::string marker_;
    std::uintmax_t lastSize_ = 0;
};

// The programs of this build lie beside the bench (empty when that cannot be read).
fs::path binFolder() { return platform::fs::programFolder().value_or(fs::path()); }

std::vector<std::string> inheritedEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            variable.rfind("WAYLAND_DISPLAY=", 0) != 0)
            environment.push_back(variable);
    }
    return environment;
}

pid_t spawn(const std::vector<std::string>& argv, std::vector<std::string> environment, const fs::path& output) {
    std::vector<char*> args, envp;
    std::vector<std::string> argvCopy = argv;
    for (auto& a : argvCopy) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits, at most kBound, for the process; kills it after that. Its peak
// resident memory in KiB.
long reap(pid_t pid) {
    auto deadline = Clock::now() + kBound;
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        ::usleep(1000);
    }
    return usage.ru_maxrss;
}

// Whether a sandbox's bus has its monitor: not for a timed start-up.
enum class BusMonitor { On, Off };

// scripts/sandbox <command> for the sandbox folder; true when it succeeded.
bool sandboxStep(const std::string& command, const std::string& machine, const fs::path& folder,
                 BusMonitor monitor = BusMonitor::On) {
    std::vector<std::string> environment = inheritedEnvironment();
    if (monitor == BusMonitor::Off)
        environment.push_back("SANDBOX_MONITOR=no");
    environment.push_back("MACHINE=" + machine);
    environment.push_back("SANDBOX=" + folder.string());
    environment.push_back("SANDBOX_BIN=" + binFolder().string());
    pid_t pid = spawn({std::string(ARVENEL_SOURCE_DIR) + "/scripts/sandbox", command}, environment,
                      folder.parent_path() / (folder.filename().string() + "-" + command + ".out"));
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> lines(const std::string& text, char separator) {
    std::vector<std::string> result;
    std::string item;
    std::istringstream stream(text);
    while (std::getline(stream, item, separator))
        if (!item.empty())
            result.push_back(item);
    return result;
}

// Watches a folder for the first PNG written into it.
class PictureWatch {
public:
    explicit PictureWatch(const fs::path& folder) {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // A plain write ends in IN_CLOSE_WRITE; the application writes its
        // pictures whole, as a renamed (IN_MOVED_TO) or linked-in anonymous
        // temporary file (IN_CREATE).
        ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    ~PictureWatch() { ::close(fd_); }
    // Whether a picture was completed since the last look (does not wait).
    bool pictureWritten() {
        alignas(struct inotify_event) char buffer[4096];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        for (char* at = buffer; n > 0 && at < buffer + n;) {
            auto* event = reinterpret_cast<struct inotify_event*>(at);
            if (event->len && std::string(event->name).ends_with(".png"))
                return true;
            at += sizeof(struct inotify_event) + event->len;
        }
        return false;
    }

private:
    int fd_ = -1;
};

// Waits, at most kBound, for both the first expose and the first picture;
// fills the sample's times from `start`.
void awaitShownAndPicture(Sample& sample, Clock::time_point start, TextWatch& shown, PictureWatch& picture) {
    auto since = [start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    const auto deadline = start + kBound;
    while ((!sample.shownMilliseconds || !sample.milliseconds) && Clock::now() < deadline) {
        if (!sample.milliseconds && picture.pictureWritten())
            sample.milliseconds = since();
        if (!sample.shownMilliseconds && shown.seen())
            sample.shownMilliseconds = since();
        ::usleep(250);
    }
}

fs::path makeFolder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("arvenel-bench-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return pattern;
}

std::string offscreenPlatform(const fs::path& folder) {
    fs::path config = folder / "bench-screens.json";
    std::ofstream(config) << R"({"screens": [{"name": "Screen 1", "x": 0, "y": 0, "width": 1440, "height": 900, )"
                             R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    return "QT_QPA_PLATFORM=offscreen:configfile=" + config.string();
}

// Writes what is still only in memory to the disk before a timed process
// starts. A sandbox's machine files were written just now; on a real machine
// they are on its disk long before setup starts, and the first flush the
// application or its daemon makes would otherwise write them out as well.
void settleDisk() { ::sync(); }

Sample floorSample() {
    Sample sample;
    fs::path folder = makeFolder("floor");
    fs::path pictures = folder / "pictures";
    fs::create_directories(pictures);
    std::vector<std::string> environment = inheritedEnvironment();
    environment.push_back(offscreenPlatform(folder));
    environment.push_back("ARVENEL_SNAPSHOT_DIR=" + pictures.string());
    PictureWatch watch(pictures);
    TextWatch exposed(folder / "floor.out", "exposed");
    settleDisk();
    auto start = Clock::now();
    pid_t pid = spawn({(binFolder() / "startup_floor").string()}, environment, folder / "floor.out");
    if (pid > 0) {
        awaitShownAndPicture(sample, start, exposed, watch);
        sample.peakResidentKiB = reap(pid);
        sample.exitMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    fs::remove_all(folder);
    return sample;
}

// One run of the application on a fresh sandbox of the machine.
Sample applicationSample(const std::string& machine, bool untilReadyNotice) {
    Sample sample;
    fs::path folder = makeFolder(machine);
    if (folder.empty() || !sandboxStep("prepare", machine, folder) ||
        !sandboxStep("start", machine, folder, BusMonitor::Off)) {
        std::fprintf(stderr, "bench_startup: the sandbox for %s did not start (see %s-*.out)\n", machine.c_str(),
                     folder.c_str());
        sandboxStep("stop", machine, folder);
        return sample;
    }
    fs::path pictures = folder / "pictures";
    fs::create_directories(pictures);
    std::string busAddress = lines(readFile(folder / "bus-address"), '\n').at(0);
    std::vector<std::string> environment = inheritedEnvironment();
    for (const std::string& line : lines(readFile(folder / "app.env"), '\n')) environment.push_back(line);
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + busAddress);
    environment.push_back(offscreenPlatform(folder));
    environment.push_back("ARVENEL_SNAPSHOT_DIR=" + pictures.string());
    std::vector<std::string> argv = {(binFolder() / "arvenel").string()};
    for (const std::string& argument : lines(readFile(folder / "app.args"), '\0')) argv.push_back(argument);

    // The bus is watched before the process starts, so the notice cannot be missed.
    platform::ipc::DistributedNotificationCenter bus(busAddress);
    std::atomic<long long> readyAt{0};
    bus.addObserver("corvane.minidrummet.ready", platform::DispatchQueue::global(platform::QoS::UserInteractive),
                    [&readyAt](const std::string&, std::uint64_t) {
                        long long now = Clock::now().time_since_epoch().count();
                        long long none = 0;
                        readyAt.compare_exchange_strong(none, now);
                    });
    PictureWatch watch(pictures);
    fs::path root;
    for (const std::string& line : lines(readFile(folder / "app.env"), '\n'))
        if (line.rfind("ARVENEL_ROOT=", 0) == 0)
            root = line.substr(std::strlen("ARVENEL_ROOT="));
    TextWatch exposed(root / "var/log/arvenel/arvenel.log", "First window exposed");

    settleDisk();
    auto start = Clock::now();
    pid_t pid = spawn(argv, environment, folder / "arvenel.out");
    if (pid > 0) {
        std::optional<Clock::time_point> event;
        if (untilReadyNotice) {
            auto deadline = start + kBound;
            while (readyAt.load() == 0 && Clock::now() < deadline) ::usleep(200);
            if (readyAt.load() != 0)
                event = Clock::time_point(Clock::duration(readyAt.load()));
            if (event)
                sample.milliseconds = std::chrono::duration<double, std::milli>(*event - start).count();
        } else {
            awaitShownAndPicture(sample, start, exposed, watch);
            if (sample.milliseconds)
                event = Clock::now();
        }
        // The per-user run ends on its own (no flow item: it runs its
        // termination tasks and quits); the first boot's greeting waits for
        // a person, so that run, and one that never got there, is ended here.
        if (!event || !untilReadyNotice)
            ::kill(pid, SIGTERM);
        sample.peakResidentKiB = reap(pid);
    }
    sandboxStep("stop", machine, folder);
    fs::remove_all(folder);
    for (const char* step : {"prepare", "start", "stop"})
        fs::remove(folder.parent_path() / (folder.filename().string() + "-" + step + ".out"));
    return sample;
}

// The steps file of `scripts/sandbox all`: "<step> <seconds>" lines.
std::map<std::string, double> readSteps(const fs::path& file) {
    std::map<std::string, double> steps;
    std::istringstream lines(readFile(file));
    std::string name;
    double seconds = 0;
    while (lines >> name >> seconds) steps[name] = seconds * 1000;
    return steps;
}

// The number that follows `label` in the text, if the label is there.
std::optional<double> numberAfter(const std::string& text, const std::string& label) {
    std::size_t at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const char* begin = text.c_str() + at + label.size();
    double value = std::strtod(begin, &end);
    return end == begin ? std::nullopt : std::optional<double>(value);
}

// The waits the first-login optimisation specifies, as its log shows them
// taken: a slide of N + 1 half-second steps (N for each 15 s that remained
// when it began; none remain once the allotted wait ran out) and the
// hand-over delay; plus the allotted wait itself when it ran out. The log's
// times are whole seconds, so the waits are worked out from what it says
// happened. Nothing when the pane never ran its slide.
std::optional<double> specifiedWaitMilliseconds(const std::string& log) {
    auto allotted = numberAfter(log, "Allotted FLO time: ");
    if (!allotted || log.find("FLO progress completed") == std::string::npos)
        return std::nullopt;
    const bool ranOut = log.find("FLO taking too long") != std::string::npos;
    // When the work ended first, the slide began with at most the allotted time left.
    const double remaining = ranOut ? 0 : *allotted;
    const double steps = std::floor(remaining / FirstLoginOptimizationProgress::kSecondsPerSlideStep);
    double seconds = (steps + 1) * FirstLoginOptimizationRun::kSlideStepSeconds;
    if (ranOut)
        seconds += *allotted;
    if (log.find("Aborting progress UI") != std::string::npos)
        seconds += FirstLoginOptimizationRun::kHandOverDelaySeconds;
    return seconds * 1000;
}

// The whole of `scripts/sandbox all` (prepare, start, run, stop) on a machine.
Sample sandboxAllSample(const std::string& machine) {
    Sample sample;
    fs::path folder = makeFolder("all-" + machine);
    auto start = Clock::now();
    if (sandboxStep("all", machine, folder)) {
        sample.exitMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        sample.stepMilliseconds = readSteps(folder / "steps");
        sample.specifiedWaitMilliseconds =
            specifiedWaitMilliseconds(readFile(folder / "root/var/log/arvenel/arvenel.log"));
    }
    sandboxStep("stop", machine, folder);
    fs::remove_all(folder);
    for (const char* step : {"all", "stop"})
        fs::remove(folder.parent_path() / (folder.filename().string() + "-" + step + ".out"));
    return sample;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of one measure over the samples that have it.
std::optional<double> medianOf(const std::vector<Sample>& samples,
                               const std::function<std::optional<double>(const Sample&)>& measure) {
    std::vector<double> values;
    for (const Sample& sample : samples)
        if (auto value = measure(sample))
            values.push_back(*value);
    if (values.empty())
        return std::nullopt;
    return median(values);
}

std::optional<double> medianStep(const std::vector<Sample>& samples, const std::string& step) {
    return medianOf(samples, [&step](const Sample& sample) -> std::optional<double> {
        auto found = sample.stepMilliseconds.find(step);
        if (found == sample.stepMilliseconds.end())
            return std::nullopt;
        return found->second;
    });
}

// Where the time of `scripts/sandbox all` went (medians of the runs).
void reportWholeRunSteps(const std::vector<Sample>& samples) {
    auto show = [](std::optional<double> value) { return value.value_or(0); };
    const auto run = medianStep(samples, "run");
    const auto application = medianStep(samples, "application");
    const auto waits = medianOf(samples, [](const Sample& sample) { return sample.specifiedWaitMilliseconds; });
    std::printf("  its steps (medians): prepare %.1f ms, start %.1f ms, run %.1f ms, stop %.1f ms\n",
                show(medianStep(samples, "prepare")), show(medianStep(samples, "start")), show(run),
                show(medianStep(samples, "stop")));
    std::printf("  within run: the application's process %.1f ms, of which its specified waits %.1f ms "
                "(first-login slide and hand-over delay); display set-up %.1f ms, tear-down %.1f ms\n",
                show(application), show(waits), show(medianStep(samples, "setup")),
                show(medianStep(samples, "teardown")));
}

std::optional<double> medianExit(const std::vector<Sample>& samples) {
    std::vector<double> times;
    for (const Sample& sample : samples)
        if (sample.exitMilliseconds)
            times.push_back(*sample.exitMilliseconds);
    if (times.empty())
        return std::nullopt;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Medians {
    std::optional<double> milliseconds;
    std::optional<double> shownMilliseconds;
    std::optional<double> peakMiB;
};

Medians report(const std::string& name, const std::string& event, const std::vector<Sample>& samples) {
    std::vector<double> times, shown;
    std::vector<long> memory;
    for (const Sample& sample : samples) {
        if (sample.milliseconds)
            times.push_back(*sample.milliseconds);
        if (sample.shownMilliseconds)
            shown.push_back(*sample.shownMilliseconds);
        if (sample.peakResidentKiB > 0)
            memory.push_back(sample.peakResidentKiB);
    }
    Medians medians;
    if (!memory.empty())
        medians.peakMiB = median(memory) / 1024.0;
    if (!shown.empty()) {
        medians.shownMilliseconds = median(shown);
        std::printf("%-18s %-42s median %7.1f ms  (min %7.1f, max %7.1f, %zu/%zu runs)\n", name.c_str(),
                    "process start -> first window exposed", median(shown), *std::min_element(shown.begin(), shown.end()),
                    *std::max_element(shown.begin(), shown.end()), shown.size(), samples.size());
    }
    if (times.empty()) {
        std::printf("%-18s %-42s never reached in %zu runs\n", name.c_str(), event.c_str(), samples.size());
        return medians;
    }
    medians.milliseconds = median(times);
    std::printf("%-18s %-42s median %7.1f ms  (min %7.1f, max %7.1f, %zu/%zu runs)  peak RSS median %6.1f MiB\n",
                name.c_str(), event.c_str(), median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), times.size(), samples.size(),
                medians.peakMiB.value_or(0));
    std::fflush(stdout);
    return medians;
}

void printRatio(const char* measure, std::optional<double> ours, std::optional<double> floor, double target) {
    if (!ours || !floor || *floor <= 0) {
        std::printf("  %-44s not measured\n", measure);
        return;
    }
    const double ratio = *ours / *floor;
    std::printf("  %-44s %6.2f x the floor   (target <= %.3g x)  %s\n", measure, ratio, target,
                ratio <= target ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = std::max(1, std::atoi(argv[2]));
    else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_startup [--runs N]\n");
        return 2;
    }
    if (!fs::exists(binFolder() / "arvenel")) {
        std::fprintf(stderr, "bench_startup: %s/arvenel is not built\n", binFolder().c_str());
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("start-up, %d runs each, offscreen, one 1440x900 screen\n", runs);

    struct Scenario {
        const char* name;
        const char* event;
        std::function<Sample()> sample;
    };
    const std::vector<Scenario> scenarios = {
        {"floor (Qt window)", "process start -> window picture", floorSample},
        {"first-boot", "process start -> greeting picture", [] { return applicationSample("first-boot", false); }},
        {"per-user-upgrade", "process start -> corvane.minidrummet.ready",
         [] { return applicationSample("per-user-upgrade", true); }},
    };
    // The scenarios take turns, one sample each per round: the machine's
    // pace drifts over the seconds a scenario's samples take, and a ratio is
    // only fair between samples taken under the same conditions.
    std::vector<std::vector<Sample>> samples(scenarios.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t s = 0; s < scenarios.size(); ++s) samples[s].push_back(scenarios[s].sample());
    std::vector<Medians> medians;
    for (std::size_t s = 0; s < scenarios.size(); ++s)
        medians.push_back(report(scenarios[s].name, scenarios[s].event, samples[s]));
    const std::optional<double> floorWholeRun = medianExit(samples[0]);
    std::vector<Sample> wholeRuns;
    for (int i = 0; i < std::max(1, runs / 2); ++i) wholeRuns.push_back(sandboxAllSample("per-user-upgrade"));
    const auto wholeRun = medianExit(wholeRuns);
    // The whole run less the waits the application must make on any machine.
    const auto wholeRunLessWaits = medianOf(wholeRuns, [](const Sample& sample) -> std::optional<double> {
        if (!sample.exitMilliseconds || !sample.specifiedWaitMilliseconds)
            return std::nullopt;
        return *sample.exitMilliseconds - *sample.specifiedWaitMilliseconds;
    });
    if (wholeRun) {
        std::printf("%-18s %-42s median %7.1f ms  (floor program's whole run %.1f ms)\n", "per-user-upgrade",
                    "scripts/sandbox all", *wholeRun, floorWholeRun.value_or(0));
        reportWholeRunSteps(wholeRuns);
    }
    const Medians& floor = medians[0];
    std::printf("ratios to the floor, medians of this run:\n");
    printRatio("first boot, start -> greeting shown", medians[1].shownMilliseconds, floor.shownMilliseconds, 2.0);
    printRatio("first boot, start -> greeting picture", medians[1].milliseconds, floor.milliseconds, 2.0);
    printRatio("per-user run, start -> ready", medians[2].milliseconds, floor.milliseconds, 1.15);
    printRatio("first boot, peak memory", medians[1].peakMiB, floor.peakMiB, 1.5);
    printRatio("scripts/sandbox all, per-user machine", wholeRun, floorWholeRun, 8.0);
    printRatio("  the same less the specified waits", wholeRunLessWaits, floorWholeRun, 8.0);
    return 0;
}
