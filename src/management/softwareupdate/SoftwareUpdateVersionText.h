#pragma once
// The version texts the update panes show: a system version made readable
// from a marketing version and a build, each component trimmed and cut to
// about twelve characters so a version sent by device management cannot
// overflow a pane. Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>

class SoftwareUpdateVersionText {
public:
    // Both: "MANDATORY_SOFTWARE_UPDATE_HUMAN_READABLE_VERSION" with the two;
    // one: that one; neither: "MANDATORY_SOFTWARE_UPDATE_UNKNOWN_VERSION".
    static std::string humanReadableOSVersion(const std::optional<std::string>& marketingVersion,
                                              const std::optional<std::string>& buildVersion);
    // The same after sanitising both components.
    static std::string humanReadableOSVersionUnsanitized(const std::optional<std::string>& marketingVersion,
                                                         const std::optional<std::string>& buildVersion);
    // Trimmed of white space and line breaks; nothing when empty; else cut to about 12.
    static std::optional<std::string> sanitizingVersionComponent(const std::optional<std::string>& component);
    // The first `length` UTF-16 units, widened to whole characters; a cut text
    // is wrapped in "MANDATORY_SOFTWARE_UPDATE_TRUNCATED_VERSION".
    static std::string truncatingString(const std::string& text, std::size_t length);
    // A display version that is exactly one blank counts as none.
    static std::optional<std::string> validateUpdateDisplayVersion(const std::optional<std::string>& version);
    // The running system's version, from the server version record when the
    // system has one, else the system version record.
    static std::string makeHumanReadableCurrentOSVersion();
};
