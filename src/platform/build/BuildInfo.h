#pragma once
// Facts about the running operating-system build, read from two property
// lists under the root:
//
// etc/arvenel/build.plist, a dictionary:
//   "InternalContent"  boolean: true = the build carries internal content for
//                      every program; or an array of strings: the identifiers
//                      of the programs it carries internal content for
//                      ("corvane.Arvenel", ...). Absent, false, or any other
//                      type: no internal content.
//   "SeedBuild"        boolean: true = a pre-release (seed) build. Absent or
//                      any other type: a released build.
//   A missing or unreadable file is a customer build.
//
// etc/arvenel/system-version.plist, a dictionary of strings:
//   "ProductName"                the system's name
//   "ProductVersion"             dotted decimal version, "15.0" or "15.0.1"
//   "ProductBuildVersion"        the build, "24A335"
//   further entries (e.g. "ProductUserVisibleVersion", "ProductCopyright") are
//   kept as they stand.
//
// Both files are read on every call, so a change shows at once; callers that
// must decide once per process keep the answer themselves.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct SystemVersion {
    std::string productName;          // empty when the file lacks it
    std::string productVersion;       // empty when the file lacks it
    std::string productBuildVersion;  // empty when the file lacks it
    Dictionary entries;               // the whole record
};

class BuildInfo {
public:
    // Whether the running build carries internal content for the program with
    // this identifier (the internal-build test).
    static bool hasInternalContent(std::string_view identifier);

    // Whether the running build is a pre-release (seed) build.
    static bool isSeedBuild();

    // The system-version record; nothing when the file is missing, unreadable
    // or not a dictionary.
    static std::optional<SystemVersion> systemVersion();

    static std::filesystem::path buildFilePath();
    static std::filesystem::path systemVersionFilePath();
};

}  // namespace platform
