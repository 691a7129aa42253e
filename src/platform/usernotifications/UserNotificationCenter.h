#pragma once
// The user-notification centre of an application identifier (a stand-in):
// it keeps the notifications delivered through it, which a person would see
// in the notification list, until they are removed.
//
// The centres' state lives in var/lib/arvenel/services/usernotifications.plist
// under the root, a dictionary from centre identifier to the array of its
// delivered notifications, each a dictionary:
//
//   "Identifier", "Title", "InformativeText", "OtherButtonTitle",
//   "IdentityImage" (the image's path)                      strings
//   "UserInfo"                                              dictionary
//   "DisplayStyle", "IdentityImageStyle"                    integers
//   "HasActionButton", "VanishesOnCancel", "Persistent"     booleans
//
// Delivering a notification whose identifier is already delivered replaces
// it. Any thread; calls are serialised per process.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform::usernotifications {

struct UserNotification {
    std::string identifier;
    Dictionary userInfo;
    std::string title;
    std::string informativeText;
    std::int64_t displayStyle = 0;
    std::int64_t identityImageStyle = 0;
    bool vanishesOnCancel = true;
    bool hasActionButton = true;
    std::string otherButtonTitle;
    bool persistent = false;
    std::string identityImage;

    Value toValue() const;
};

class UserNotificationCenter {
public:
    explicit UserNotificationCenter(std::string bundleIdentifier) : bundleIdentifier_(std::move(bundleIdentifier)) {}

    void deliverNotification(const UserNotification& notification);
    void removeAllDeliveredNotifications();
    // The delivered notifications, as recorded.
    std::vector<Value> deliveredNotifications() const;

    static std::filesystem::path statePath();

private:
    std::string bundleIdentifier_;
};

}  // namespace platform::usernotifications
