#pragma once
// Machine-wide settings the daemon writes for setup: preferences for every
// user (only of the domains setup writes machine-wide), the time server and
// automatic time zone, the diagnostics-submission choices, the computer name,
// documentation files, and the removal of migration's data files.
//
// Files the caller names are confined: a documentation file is a plain name
// of an expected form written into a fixed folder; a data file to remove must
// be exactly one of the files the daemon works out itself.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::sysadmin {

class MachineSettings {
public:
    // The preference domains setup writes machine-wide: the domain of every
    // application (country, locale and languages) and the input-source domain.
    static const std::vector<std::string>& machineDomains();

    bool writeMachineDefaults(const Value& keysAndValues, const Value& domain);

    static constexpr const char* kTimeDomain = "corvane.TimeSettings";
    static constexpr const char* kDiagnosticsDomain = "corvane.SubmitDiagInfo";
    static constexpr const char* kSystemConfigurationDomain = "corvane.systemconfiguration";
    static constexpr const char* kSoftwareUpdateDomain = "corvane.SoftwareUpdate";

    bool setTimeServer(const std::string& server);
    bool setAutoTimeZoneEnabled();
    bool setDiagnostics(bool sendDiagnostics, bool sendThirdPartyDiagnostics);
    bool setComputerName(const std::string& name);
    bool clearForceDeferredMandatoryUpdate();

    // Documentation ("Warranty.rtf" and accepted terms), kept under
    // "var/lib/arvenel/documentation/<locale>/<file name>", with the
    // localised display names in "names.plist" beside them.
    static std::string documentationFolder();
    bool saveDocumentation(const Value& data, const Value& localizedName, const Value& locale, const Value& fileName);
    static bool isValidDocumentationName(const std::string& name);
    static bool isValidLocale(const std::string& locale);

    // Removes an incompatible-application data file, given as a "file://"
    // URL; only the system's data file or a user's (home from the user
    // database) is accepted, and only a regular file (a link there stays)
    // owned by root (the system's) or by the home's user.
    bool removeIncompatibleApplicationDataFile(const Value& url);
    // The system paths the daemon accepts.
    static std::vector<std::string> incompatibleApplicationDataFiles();
    // The same paths with the owner each file must have.
    struct IncompatibleDataFile {
        std::string path;
        std::uint32_t owner;
    };
    static std::vector<IncompatibleDataFile> incompatibleApplicationDataFilesWithOwners();

private:
    bool writeDomain(const std::string& domain, const Dictionary& values);
    std::mutex mutex_;  // one preference write at a time
};

}  // namespace platform::services::sysadmin
