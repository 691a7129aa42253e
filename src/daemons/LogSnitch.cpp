/*
 * Ties a service failure to its crash report and logs the crashed thread's backtrace. The entry
 * point checks the build and queues a delayed task. That task scans one or two report folders,
 * passing the same optional through each so that the newest candidate of them all remains, then
 * compares its time with the failure's and reads the file. Parsing the text is separate from
 * choosing the file, so a report without a usable section still leads to the log entry that names
 * its path. No state is kept between calls.
 */
#include "daemons/LogSnitch.h"

#include "app/panes/HXLogManager.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace {

constexpr const char* kFunction = "+[LogSnitch snitchProcess:ifCrashedCloseToDate:andTraceContainsString:homeDirectory:]";
constexpr auto kDelay = std::chrono::seconds(2);
constexpr double kCloseEnoughSeconds = 60.0;

struct Report {
    std::filesystem::path path;
    platform::Date created;
};

// Taking each byte as unsigned char matters: std::tolower is undefined for negative values, which
// a plain char can have for bytes outside ASCII.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The latest report of `process` in `folder`, if later than `best`.
void considerFolder(const std::filesystem::path& folder, const std::string& process, std::optional<Report>& best) {
    // The error-code overload turns a missing or unreadable folder into an early return instead of
    // an exception thrown inside the scheduled task.
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return;  // a folder that cannot be read has no reports
    // The underscore belongs to the match, so a search for "foo" does not pick up "foobar_1".
    const std::string prefix = process + "_";
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        auto created = LogSnitch::creationDate(it->path());
        if (!created)
            continue;
        // `best` carries over from the folder searched before, and the strict comparison keeps the
        // earlier find when two reports have equal times.
        if (!best || *created > best->created)
            best = Report{it->path(), *created};
    }
}

// The crashed-thread section that starts at `start`: "Thread <n> Crashed:" and
// the rest of its line, then the lines that begin with a digit, and it must be
// followed by an empty line. The same text the expression
// "(Thread \\d+ Crashed:[^\\n]*\\n((\\d[^\\n]*)\\n)*)\\n" matches, found by
// scanning lines rather than by a backtracking matcher, so a long report
// cannot exhaust the stack.
std::optional<std::string> sectionAt(const std::string& report, std::size_t start) {
    static const std::string thread = "Thread ";
    std::size_t at = start + thread.size();
    std::size_t digits = at;
    while (digits < report.size() && std::isdigit(static_cast<unsigned char>(report[digits])))
        ++digits;
    // At least one digit is required, and the 9 characters compared are the space plus "Crashed:",
    // so the sections of threads that did not crash fail here.
    if (digits == at || report.compare(digits, 9, " Crashed:") != 0)
        return std::nullopt;
    std::size_t lineEnd = report.find('\n', digits);
    if (lineEnd == std::string::npos)
        return std::nullopt;
    // `end` stays at the start of the line to be examined next. For "Thread 0 Crashed:\n0
    // libx\n\n" it starts at 18, moves to 25 after the one frame line, and finds the empty line
    // there, so the result is the first 25 characters.
    std::size_t end = lineEnd + 1;
    while (end < report.size() && std::isdigit(static_cast<unsigned char>(report[end]))) {
        std::size_t next = report.find('\n', end);
        if (next == std::string::npos)
            return std::nullopt;
        end = next + 1;
    }
    if (end >= report.size() || report[end] != '\n')
        return std::nullopt;
    return report.substr(start, end - start);
}

// The crashed thread's section that should be logged, if any.
std::optional<std::string> backtrace(const std::string& report, const std::optional<std::string>& text) {
    std::string wanted = text ? lowercased(*text) : std::string();
    for (std::size_t at = report.find("Thread "); at != std::string::npos; at = report.find("Thread ", at + 1)) {
        auto section = sectionAt(report, at);
        if (!section)
            continue;
        // An empty `text` is found in every section, so it selects the first one, just as no text
        // does.
        if (text && lowercased(*section).find(wanted) == std::string::npos) {
            // Skips the rejected section whole. One of 25 characters at 100 sets `at` to 124, and
            // the loop's own step then searches from 125, the empty line that ended it.
            at += section->size() - 1;
            continue;
        }
        return section;
    }
    return std::nullopt;
}

}  // namespace

std::optional<platform::Date> LogSnitch::creationDate(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    // The mask tells which times the file system really supplied, so the birth time is read only
    // when its bit is set. A symbolic link is judged by its own times, not its target's.
    const auto& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return platform::Date::fromUnixSeconds(static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9);
}

void LogSnitch::snitchProcess(const std::string& process, platform::Date date, const std::optional<std::string>& text,
                              const std::optional<std::filesystem::path>& homeDirectory) {
    if (!platform::BuildInfo::hasInternalContent("corvane.Arvenel"))
        return;
    // The arguments are captured by copy because the caller's references may be gone when the task
    // runs.
    platform::DispatchQueue::main()->asyncAfter(kDelay, [process, date, text, homeDirectory] {
        searchNow(process, date, text, homeDirectory);
    });
}

void LogSnitch::searchNow(const std::string& process, platform::Date date, const std::optional<std::string>& text,
                          const std::optional<std::filesystem::path>& homeDirectory) {
    std::optional<Report> latest;
    considerFolder(platform::fs::underRoot("/var/log/crash-reports"), process, latest);
    if (homeDirectory)
        considerFolder(platform::fs::underRoot(homeDirectory->string()) / "Library/Logs/DiagnosticReports", process,
                       latest);
    // The distance counts in both directions and the limit is included: for a failure at second
    // 1000, reports from 940 to 1060 pass.
    if (!latest || std::fabs(latest->created.unixSeconds() - date.unixSeconds()) > kCloseEnoughSeconds)
        return;

    if (auto contents = platform::fs::readFile(latest->path)) {
        try {
            if (auto trace = backtrace(*contents, text))
                HXLogManager::sharedManager().logType(HXLogManager::kLogTypeDefault, kFunction, __LINE__,
                                                      fmt::format("{} backtrace: {}", process, *trace));
        } catch (const std::exception&) {
            // A report that cannot be searched still gets the request below.
        }
    }
    HXLogManager::sharedManager().logType(
        HXLogManager::kLogTypeDefault, kFunction, __LINE__,
        fmt::format("{} crashed. Please report this problem against Arvenel and attach the installation logs "
                    "and crash reports such as: {}",
                    process, latest->path.string()));
}
