#pragma once
// The generic log sink of the platform: the structured system log (the journal
// with subsystem and category as fields when one runs, standard error
// otherwise), the legacy system log, the sandbox log file, and an in-memory
// capture for tests. It knows no subsystem names of the program.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

enum class Level { Debug, Info, Default, Error, Fault };

struct Entry {
    std::string subsystem;
    std::string category;
    Level level = Level::Default;
    std::string text;
};

// A handle of the structured log for one subsystem and category.
class Logger {
public:
    Logger(std::string subsystem, std::string category);
    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }
    // Whether lines of this level reach any destination.
    bool accepts(Level level) const;
    void write(Level level, std::string_view text) const;

private:
    std::string subsystem_;
    std::string category_;
};

// The legacy system log: a syslog priority (facility * 8 + level) and a text.
void writeLegacy(int priority, std::string_view text);

// Writes the structured log to this file too (sandbox runs), one line per
// entry: time, process, subsystem, category, level, text.
void setLogFile(const std::string& path);

// Collects every entry written while it lives, structured and legacy, for
// tests. Captures nest; all active captures see every entry.
class Capture {
public:
    struct LegacyEntry {
        int priority;
        std::string text;
    };
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Entry> entries() const;
    std::vector<LegacyEntry> legacyEntries() const;
    // The texts of the entries, in order.
    std::vector<std::string> texts() const;
    bool contains(std::string_view text) const;
    void clear();

private:
    friend struct CaptureRegistry;
    void add(const Entry& e);
    void addLegacy(int priority, std::string_view text);
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<LegacyEntry> legacy_;
};

std::string_view levelName(Level level);

}  // namespace platform::log
