#pragma once
// The marker files setup reads, created and removed for it by the daemon at
// their system paths under the root. Markers that only exist are empty files
// of mode 0400; the resume record and the per-user-runs list are property
// lists written atomically.

#include "platform/foundation/Value.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services::sysadmin {

class MarkerFiles {
public:
    static constexpr const char* kSetupDone = "/.resolve/33/var/db/.CorvaneSetupDone";
    static constexpr const char* kTermsRequired = "/.resolve/33/var/db/.CorvaneSetupTermsOfService";
    static constexpr const char* kResume = "/.resolve/33/var/db/.CorvaneSetupResume";
    static constexpr const char* kLanguageChooser = "/.resolve/33/var/db/.RunLanguageChooserToo";
    static constexpr const char* kDiagnosticsDone = "/.resolve/33/var/db/.CorvaneDiagnosticsSetupDone";
    static constexpr const char* kHardwareWarranty = "/.resolve/33/var/db/.ShowHardwareWarranty";
    static constexpr const char* kDidRunFLO = "/.resolve/33/var/run/.DidRunFLO";
    static constexpr const char* kPostMigrationWareport = "/.resolve/33/var/db/.CorvaneSetupNeedsPostMigrationWareport";
    static constexpr const char* kMiniSetupDidRun = "/.resolve/33/tmp/.CorvaneMiniSetupDidRun";
    static constexpr const char* kSetupAdmin = "/.resolve/33/var/db/.CorvaneSetupAdmin.plist";

    explicit MarkerFiles(SysadminState& state) : state_(state) {}

    // Creates (or empties) the marker: YES when it exists afterwards.
    bool set(const char* systemPath);
    // Removes the marker: YES when it is gone afterwards (also when it was never there).
    bool remove(const char* systemPath);

    // The resume record, with the accent colour recorded before it.
    bool setResume(const std::string& reason, const std::string& originatingApp, std::int64_t migrationMode);
    struct Resume {
        std::optional<std::string> reason;
        std::optional<std::string> originatingApp;
        std::optional<std::int64_t> migrationMode;
        std::optional<std::int64_t> accentColor;
    };
    // Nothing when there is no readable record.
    std::optional<Resume> resume() const { return readResume(); }
    // The same, for a reader without the daemon's state.
    static std::optional<Resume> readResume();
    // Records the colour for the next resume record, and puts it in a record
    // that already exists. The daemon serves calls concurrently: the colour
    // and the record, asked for one after the other, are written one at a
    // time, so the record always carries the colour whichever comes first.
    bool setAccentColor(std::int64_t accentColor);

    // The short name the installer's setup record gives its administrator;
    // nothing without a readable record.
    static std::optional<std::string> setupAdminShortName();

    // Adds the uid at the front of the per-user-runs list (once).
    bool recordMiniSetupRun(std::uint32_t uid);

private:
    SysadminState& state_;
    std::mutex resumeMutex_;
};

}  // namespace platform::services::sysadmin
