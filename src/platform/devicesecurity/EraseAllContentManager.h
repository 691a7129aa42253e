#pragma once
// The erase-all-content-and-settings service: puts this computer back to the
// state it left the factory in, after deauthorising it from every service
// that ties it to its owner. The options are a dictionary whose one secret
// entry is the administrator's password (kPasswordKey); the others are the
// keys below.
//
// This stand-in erases nothing: it records the request in the actions file
// (action "eraseAllContentAndSettings", the options beside it, the password
// as "****" and never itself), reports one progress status and completes.
// A real erase restarts the computer before its completion could run, so a
// caller treats any completion as an erase that did not happen; here it
// carries YES when the request was recorded.
//
// Progress and completion come once each, in that order, on a global queue.

#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <functional>
#include <string>

namespace platform::devicesecurity {

class EraseAllContentManager {
public:
    static constexpr const char* kAction = "eraseAllContentAndSettings";
    // Options: the setup program asked for the erase (boolean).
    static constexpr const char* kInitiatedBySetupKey = "InitiatedBySetup";
    // The tasks of the erase to leave out (array of the identifiers below).
    static constexpr const char* kSkippedTasksKey = "SkippedTaskIdentifiers";
    // The administrator the erase is authorised by (integer uid), with its
    // password (a secret).
    static constexpr const char* kUserIDKey = "UserID";
    static constexpr const char* kPasswordKey = "Password";
    // Nobody can authorise it: an erase as the factory would make it (boolean).
    static constexpr const char* kFactoryInitiatedKey = "FactoryInitiated";

    // The tasks an erase runs first and the setup program may skip.
    static constexpr const char* kCloudDataUploadCheckTask = "CloudDataUploadCheck";
    static constexpr const char* kOtherUsersCheckTask = "OtherUsersCheck";
    static constexpr const char* kDeactivateDeviceLocatingTask = "DeactivateDeviceLocating";
    static constexpr const char* kAccountRemovalUnregistrationTask = "AccountRemovalUnregistration";
    static constexpr const char* kMessagingRegistrationRemovalTask = "MessagingRegistrationRemoval";

    // What the password is written as wherever the options are shown.
    static constexpr const char* kHiddenPassword = "****";

    using Progress = std::function<void(const std::string& status)>;
    using Completion = std::function<void(bool completed)>;

    // Keeps its own copy of the options.
    explicit EraseAllContentManager(platform::ipc::SecretDictionary options);

    const platform::ipc::SecretDictionary& options() const { return options_; }
    // The options as they may be recorded or logged: every secret entry as "****".
    Dictionary shownOptions() const;

    // Deauthorises the computer from everything, then erases it.
    void deauthorizeEverything(Progress progress, Completion completion);

private:
    platform::ipc::SecretDictionary options_;
};

}  // namespace platform::devicesecurity
