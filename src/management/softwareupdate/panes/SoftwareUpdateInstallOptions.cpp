/*
 * Turns the way an installation starts into the option dictionary handed to the update controller:
 * a foreground flag for each path, download-only for a download, the skipped restart countdown for
 * the rest.
 */
#include "management/softwareupdate/panes/SoftwareUpdateInstallOptions.h"

#include "platform/softwareupdate/SoftwareUpdateController.h"

namespace su = platform::softwareupdate;

platform::Dictionary softwareUpdateInstallOptions(SoftwareUpdateInstallPath path, std::uint32_t targetUID) {
    using platform::Value;
    platform::Dictionary options{{su::kInstallOptionForeground, Value(true)}};
    if (path == SoftwareUpdateInstallPath::ForegroundDownload) {
        options.emplace(su::kInstallOptionDownloadOnly, Value(true));
        return options;
    }
    options.emplace(su::kInstallOptionSkipRestartCountdown, Value(true));
    if (path == SoftwareUpdateInstallPath::Management) {
        options.emplace(su::kInstallOptionInitiatedByMDM, Value(true));
        options.emplace(su::kInstallOptionInitiatingClient, Value(std::int64_t{4}));
    }
    // Only this path names a user; a token path carries just the two common flags.
    if (path == SoftwareUpdateInstallPath::DeferredWithCredentials)
        options.emplace(su::kInstallOptionUserID, Value(static_cast<std::int64_t>(targetUID)));
    return options;
}
