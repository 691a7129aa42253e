#pragma once
// Helps engineers when a background service of the program dies: on internal
// builds, 2 seconds after the connection to the service was interrupted or
// invalidated, it looks for a crash report of that service written within a
// minute of that moment and copies the crashed thread's backtrace into the
// log, followed by a request to report the problem with the report attached.
// On customer builds it does nothing. It never changes anything.
//
// Reports are files named "<process name>_..." in "/var/log/crash-reports"
// under the root, and in "Library/Logs/DiagnosticReports" of a given home
// folder. The search runs on the main queue.

#include "platform/foundation/Date.h"

#include <filesystem>
#include <optional>
#include <string>

class LogSnitch {
public:
    // Schedules the search for `process` (returns at once). `text`, when
    // given, selects the crashed-thread section that contains it (ignoring
    // case); `homeDirectory` (a path of the system) adds its report folder.
    static void snitchProcess(const std::string& process, platform::Date date,
                              const std::optional<std::string>& text = std::nullopt,
                              const std::optional<std::filesystem::path>& homeDirectory = std::nullopt);

    // The search itself, as the scheduled task runs it.
    static void searchNow(const std::string& process, platform::Date date, const std::optional<std::string>& text,
                          const std::optional<std::filesystem::path>& homeDirectory);

    // When a file was created (its birth time where the file system keeps
    // one, else its last change).
    static std::optional<platform::Date> creationDate(const std::filesystem::path& path);
};
