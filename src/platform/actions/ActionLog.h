#pragma once
// What a sandbox machine records instead of doing it: shutting down,
// restarting, locking the screen, writing a boot record, opening an
// application that is not there. One JSON object per line in
// var/log/arvenel/actions.jsonl under the root:
//
//   {"action": <name>, "time": <ISO 8601>, ...details}
//
// The details are a dictionary whose entries sit beside "action" and "time"
// (a detail of either name is overwritten). Any thread.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <string>

namespace platform::actions {

class ActionLog {
public:
    static std::filesystem::path path();

    // Appends the action; false when it could not be recorded.
    static bool record(const std::string& action, const Dictionary& details = {});
};

}  // namespace platform::actions
