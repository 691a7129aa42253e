/*
 * Reads and writes the update service's switches as booleans in one preference domain. The switch
 * getters and setters hand their key to flag and setFlag, which open the domain anew for the call,
 * so this class keeps no copy of a value.
 */
#include "platform/softwareupdate/SoftwareUpdatePreferences.h"

#include "platform/prefs/Preferences.h"

namespace platform::softwareupdate {
namespace {

Preferences domain() { return Preferences(SoftwareUpdatePreferences::kDomain, PrefUser::Any, PrefHost::Any); }

}  // namespace

// A key without a boolean value reads as off, so callers cannot tell unset from false.
bool SoftwareUpdatePreferences::flag(std::string_view key) { return domain().boolValue(key).value_or(false); }

bool SoftwareUpdatePreferences::setFlag(std::string_view key, bool on) {
    auto preferences = domain();
    preferences.set(key, Value(on));
    // The result is that of synchronize alone; set reports nothing here.
    return preferences.synchronize();
}

bool SoftwareUpdatePreferences::downloadUpdatesInBackground() { return flag(kAutomaticDownload); }
bool SoftwareUpdatePreferences::automaticallyInstallKivoraUpdates() { return flag(kAutomaticallyInstallKivoraUpdates); }
bool SoftwareUpdatePreferences::automaticallyInstallSecurityUpdates() { return flag(kCriticalUpdateInstall); }
bool SoftwareUpdatePreferences::isAutomaticUpdateManaged() {
    // Looks at this one key: forcing the download or security key does not make updates count as
    // managed.
    return domain().isForced(kAutomaticallyInstallKivoraUpdates);
}

bool SoftwareUpdatePreferences::setDownloadUpdatesInBackground(bool on) { return setFlag(kAutomaticDownload, on); }
bool SoftwareUpdatePreferences::setAutomaticallyInstallKivoraUpdates(bool on) {
    return setFlag(kAutomaticallyInstallKivoraUpdates, on);
}
bool SoftwareUpdatePreferences::setAutomaticallyInstallSecurityUpdates(bool on) {
    return setFlag(kCriticalUpdateInstall, on);
}

}  // namespace platform::softwareupdate
