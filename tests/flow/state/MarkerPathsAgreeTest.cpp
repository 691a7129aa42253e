// The program reads the marker files at the same paths the daemon writes
// them: a marker written under one name and read under another would make
// setup believe it never ran, or always ran.

#include "flow/state/HXMarkerFiles.h"
#include "platform/services/sysadmin/MarkerFiles.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using Daemon = platform::services::sysadmin::MarkerFiles;

TEST(MarkerPathsAgreeTest, EveryMarkerTheDaemonWritesIsReadAtTheSamePath) {
    struct Pair {
        std::string_view program;
        std::string_view daemon;
    };
    const Pair pairs[] = {
        {kHXSetupDoneCookiePath, Daemon::kSetupDone},
        {kHXTOSRequiredCookiePath, Daemon::kTermsRequired},
        {kHXSetupResumeCookiePath, Daemon::kResume},
        {kHXLanguageChooserCookiePath, Daemon::kLanguageChooser},
        {kHXDiagnosticsSetupDoneCookiePath, Daemon::kDiagnosticsDone},
        {kHXShowHardwareWarrantyCookiePath, Daemon::kHardwareWarranty},
        {kHXDidRunFLOCookiePath, Daemon::kDidRunFLO},
        {kHXNeedsPostMigrationWareportCookiePath, Daemon::kPostMigrationWareport},
        {kHXMiniSetupDidRunPath, Daemon::kMiniSetupDidRun},
        {kHXSetupAdminPlistPath, Daemon::kSetupAdmin},
    };
    for (const Pair& pair : pairs) EXPECT_EQ(pair.program, pair.daemon);
}

}  // namespace
