#pragma once
// What the daemon does to the machine as a whole: shutting down, restarting,
// switching the console to another user. In a sandbox (a root other than "/")
// these are only recorded (platform::actions::ActionLog), one JSON object per line, in
// var/log/arvenel/actions.jsonl: {"action": ..., "time": ..., ...details}.
// On a real machine they are recorded as well, and the power actions are
// handed to the system manager (systemctl).

#include "platform/foundation/Value.h"

#include <mutex>
#include <string>

namespace platform::services::sysadmin {

class ActionRecorder {
public:
    static std::string path();

    // Records the action; false when it could not be recorded (or, on a real
    // machine, carried out).
    bool perform(const std::string& action, const Dictionary& details = {});

private:
    bool record(const std::string& action, const Dictionary& details);
    std::mutex mutex_;
};

}  // namespace platform::services::sysadmin
