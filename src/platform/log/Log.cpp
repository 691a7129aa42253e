/*
 * Delivers log entries to the active captures, an optional log file, and then either the systemd
 * journal or stderr. A process-wide registry holds the captures and the file, and its mutex is
 * held while they are written. An active capture keeps entries from the journal and stderr, but
 * not from the file. Legacy lines carry a syslog priority instead of a level and bypass the file.
 * Captures register themselves on construction, leave on destruction, and guard their own lists
 * with a second mutex.
 */
#include "platform/log/Log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#include <sys/stat.h>

namespace platform::log {

// Every active capture, and the optional sandbox log file. One mutex guards
// both; writes are short.
struct CaptureRegistry {
    std::mutex mutex;
    // Plain pointers, not owned; each capture stays listed from its constructor to its destructor.
    std::vector<Capture*> captures;
    std::unique_ptr<std::ofstream> file;

    // Hands an entry to every capture; the caller holds the mutex.
    void deliver(const Entry& e) {
        for (Capture* c : captures) c->add(e);
    }
    // Like deliver(), needs the mutex held by the caller.
    void deliverLegacy(int priority, std::string_view text) {
        for (Capture* c : captures) c->addLegacy(priority, text);
    }

    static CaptureRegistry& shared() {
        // Leaked on purpose: threads may still log while statics are destroyed.
        static auto* registry = new CaptureRegistry;
        return *registry;
    }
};

namespace {

// Checked once per process, so a journal that starts or stops later does not change where entries
// go.
bool journalRunning() {
    static const bool running = [] {
        struct stat st {};
        return ::stat("/run/systemd/journal/socket", &st) == 0;
    }();
    return running;
}

// Syslog counts downwards in severity, so Fault gets the smallest number here. A value outside the
// enumeration is treated as Default.
int syslogLevel(Level level) {
    switch (level) {
        case Level::Debug: return 7;
        case Level::Info: return 6;
        case Level::Default: return 5;
        case Level::Error: return 3;
        case Level::Fault: return 2;
    }
    return 5;
}

std::string timestamp() {
    auto now = std::chrono::system_clock::now();
    // Cut to milliseconds, so that no finer fraction of a second can reach the text.
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", std::chrono::floor<std::chrono::milliseconds>(now));
}

// Read once from the kernel and cached, so a later change of the process name does not show. The
// kernel keeps at most 15 characters of it.
std::string processName() {
    static const std::string name = [] {
        std::ifstream in("/proc/self/comm");
        std::string n;
        std::getline(in, n);
        return n.empty() ? std::string("unknown") : n;
    }();
    return name;
}

// The log file keeps one entry per line: line breaks inside a text are escaped.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

}  // namespace

std::string_view levelName(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Default: return "default";
        case Level::Error: return "error";
        case Level::Fault: return "fault";
    }
    return "default";
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

// Every level passes, and write() does not ask.
bool Logger::accepts(Level) const { return true; }

void Logger::write(Level level, std::string_view text) const {
    Entry entry{subsystem_, category_, level, std::string(text)};
    auto& registry = CaptureRegistry::shared();
    {
        // Captures and file are served under one lock, so lines from several threads do not mix in
        // the file, and a capture cannot unregister halfway through a delivery.
        std::lock_guard lock(registry.mutex);
        registry.deliver(entry);
        if (registry.file) {
            *registry.file << timestamp() << ' ' << processName() << '[' << ::getpid() << "] " << subsystem_ << ' '
                           << category_ << ' ' << levelName(level) << ' ' << oneLine(text) << '\n';
            // Flushed after each entry, so that the lines written so far are not left in the
            // stream's buffer if the process dies.
            registry.file->flush();
        }
        if (!registry.captures.empty()) return;  // tests keep the terminal quiet
    }
    if (journalRunning()) {
        // The precision passes the length along because a string_view need not end in a null
        // character. The closing nullptr ends the variable argument list.
        sd_journal_send("MESSAGE=%.*s", static_cast<int>(text.size()), text.data(), "PRIORITY=%d",
                        syslogLevel(level), "SUBSYSTEM=%s", subsystem_.c_str(), "CATEGORY=%s", category_.c_str(),
                        nullptr);
    } else {
        std::string line = fmt::format("{} {}[{}] [{}:{}] {}: {}\n", timestamp(), processName(), ::getpid(),
                                       subsystem_, category_, levelName(level), text);
        // The line is built completely first and written with a single call, which keeps it in one
        // piece among other threads' output.
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void writeLegacy(int priority, std::string_view text) {
    auto& registry = CaptureRegistry::shared();
    {
        std::lock_guard lock(registry.mutex);
        registry.deliverLegacy(priority, text);
        if (!registry.captures.empty()) return;
    }
    // The priority packs the level into its low three bits and the facility above them: 30 splits
    // into level 6 and facility 3. The stderr line prints the number unsplit.
    if (journalRunning()) {
        // The facility travels as its own field so that the legacy lines
        // keep it (sd_journal_print would take the level alone).
        sd_journal_send("MESSAGE=%.*s", static_cast<int>(text.size()), text.data(), "PRIORITY=%d", priority & 7,
                        "SYSLOG_FACILITY=%d", (priority >> 3) & 0x7f, nullptr);
    } else {
        std::string line = fmt::format("{} {}[{}] <{}> {}\n", timestamp(), processName(), ::getpid(), priority, text);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

// An empty path closes the current file and ends file logging; another path replaces it. The lock
// keeps a writer from using a stream that is being swapped out.
void setLogFile(const std::string& path) {
    auto& registry = CaptureRegistry::shared();
    std::lock_guard lock(registry.mutex);
    if (path.empty()) {
        registry.file.reset();
        return;
    }
    // Append mode keeps what earlier runs wrote.
    registry.file = std::make_unique<std::ofstream>(path, std::ios::app);
}

Capture::Capture() {
    auto& registry = CaptureRegistry::shared();
    std::lock_guard lock(registry.mutex);
    // The entry lists are already constructed when this body runs, so a delivery may arrive as
    // soon as the lock is released.
    registry.captures.push_back(this);
}

// Taking the registry's mutex waits for a delivery in progress, and after the removal no other
// thread can reach this object through the registry.
Capture::~Capture() {
    auto& registry = CaptureRegistry::shared();
    std::lock_guard lock(registry.mutex);
    auto& v = registry.captures;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Called with the registry's mutex held, so the order is registry first, then capture. Code
// holding a capture's mutex must not log, or it could deadlock.
void Capture::add(const Entry& e) {
    std::lock_guard lock(mutex_);
    entries_.push_back(e);
}

void Capture::addLegacy(int priority, std::string_view text) {
    std::lock_guard lock(mutex_);
    legacy_.push_back({priority, std::string(text)});
}

// Returns a copy, which the caller can walk while other threads go on logging.
std::vector<Entry> Capture::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<Capture::LegacyEntry> Capture::legacyEntries() const {
    std::lock_guard lock(mutex_);
    return legacy_;
}

// Covers the entries of Logger only; legacy lines are left out.
std::vector<std::string> Capture::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

bool Capture::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    // Compares the whole text, so part of a message does not match.
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.text == text; });
}

// Empties both lists under one lock; the capture stays registered and goes on collecting.
void Capture::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    legacy_.clear();
}

}  // namespace platform::log
