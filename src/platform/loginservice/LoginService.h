#pragma once
// The login-service stand-in: what the login session knows about the user who
// runs setup.
//
// Facts come from var/lib/arvenel/services/loginservice.plist under the root,
// a dictionary:
//
//   "ScreenLockEnabled"        boolean, default false: the user has a screen
//                              lock (a password that unlocks the session).
//   "PerUserUpgradeDictionaries"
//                              dictionary: decimal uid -> the per-user upgrade
//                              dictionary the installer left for that user
//                              ("UpgradeType", "ShouldLaunchFirstLoginDrummet",
//                              "StashMechanism", ...). A user without an entry
//                              has none.
//
// A missing or damaged file gives the defaults.
//
// The one-time per-user setup item of a user is the file
// var/lib/arvenel/loginservice/one-time/<short name> (its bytes are the
// item). It is given out once: taking it removes it. It is only given out
// when it is a regular file owned by the process's effective user with no
// access for group or others; otherwise it is left where it is and nothing
// comes back. Its contents never reach a log line.
//
// Locking the screen is recorded (action "lockScreen" in the actions file,
// with the uid) and leaves the lock's mark, the empty file
// var/lib/arvenel/loginservice/screen-locked; then the notification
// "corvane.screenIsLocked" is handed to the poster given at construction (the
// composition root passes the bus's distributed notification centre). The
// screen counts as locked while the mark exists. Unlocking (what the person
// does at the lock screen; here unlockScreen(), or whoever plays the login
// window removing the mark) takes the mark away and posts
// "corvane.screenIsUnlocked". Anyone on the bus can post that notice, so a
// listener asks screenIsLocked() before it believes it.
//
// Every member may be called from any thread.

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::loginservice {

class LoginService {
public:
    static constexpr const char* kScreenIsLockedNotification = "corvane.screenIsLocked";
    static constexpr const char* kScreenIsUnlockedNotification = "corvane.screenIsUnlocked";

    using NotificationPoster = std::function<void(const std::string& name)>;

    // `poster` may be empty: the lock is then recorded without a notification.
    explicit LoginService(NotificationPoster poster = {});

    static std::filesystem::path factsPath();
    static std::filesystem::path oneTimeItemFolder();

    static std::filesystem::path lockMarkPath();

    bool screenLockEnabled() const;
    void lockScreen(std::uint32_t uid);
    // Whether the screen is locked now (the lock's mark exists).
    bool screenIsLocked() const;
    // The person unlocked the screen: the mark goes, the unlock is recorded
    // (action "unlockScreen") and announced.
    void unlockScreen(std::uint32_t uid);

    // The upgrade dictionary of the user, or null when there is none.
    Value perUserUpgradeDictionary(std::uint32_t uid) const;

    // The one-time setup item of the user, given out once. A short name that
    // could leave the item folder (empty, ".", "..", holding '/' or a NUL)
    // gives nothing.
    std::optional<Secret> takeOneTimeSetupItem(const std::string& shortName);

    // The short name of the user with this uid: the stand-in directory's
    // record first, then the system's password database; nothing when
    // neither knows the uid.
    static std::optional<std::string> currentUserShortName(std::uint32_t uid);

private:
    Dictionary facts() const;

    NotificationPoster poster_;
};

}  // namespace platform::loginservice
