#pragma once
// The update service's preferences, in the machine domain
// "corvane.SoftwareUpdate" (any user, any host):
//   "AutomaticDownload"                  download updates in the background
//   "AutomaticallyInstallKivoraUpdates"  install system updates automatically
//   "CriticalUpdateInstall"              install configuration-data and security updates
// Automatic updates count as managed when management forces
// "AutomaticallyInstallKivoraUpdates" (managed preferences). Any thread.

#include <string_view>

namespace platform::softwareupdate {

class SoftwareUpdatePreferences {
public:
    static constexpr const char* kDomain = "corvane.SoftwareUpdate";
    static constexpr const char* kAutomaticDownload = "AutomaticDownload";
    static constexpr const char* kAutomaticallyInstallKivoraUpdates = "AutomaticallyInstallKivoraUpdates";
    static constexpr const char* kCriticalUpdateInstall = "CriticalUpdateInstall";

    static bool downloadUpdatesInBackground();
    static bool automaticallyInstallKivoraUpdates();
    static bool automaticallyInstallSecurityUpdates();
    static bool isAutomaticUpdateManaged();
    // Each writes its key; false when the domain could not be stored.
    static bool setDownloadUpdatesInBackground(bool on);
    static bool setAutomaticallyInstallKivoraUpdates(bool on);
    static bool setAutomaticallyInstallSecurityUpdates(bool on);

private:
    static bool flag(std::string_view key);
    static bool setFlag(std::string_view key, bool on);
};

}  // namespace platform::softwareupdate
