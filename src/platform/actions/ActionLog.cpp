/*
 * Adds a name and the current time to a copy of the details and appends the result as one JSON
 * line.
 */
#include "platform/actions/ActionLog.h"

#include "platform/actions/JsonLineWriter.h"
#include "platform/foundation/Date.h"
#include "platform/fs/Root.h"

namespace platform::actions {

std::filesystem::path ActionLog::path() { return fs::underRoot("/var/log/arvenel/actions.jsonl"); }

bool ActionLog::record(const std::string& action, const Dictionary& details) {
    Dictionary line = details;
    // Assigned after the copy, so these two win: a detail named "time" is replaced by the time of
    // recording.
    line.insert_or_assign("action", Value(action));
    line.insert_or_assign("time", Value(Date(Date::Clock::now()).iso8601()));
    return JsonLineWriter::append(path(), Value(std::move(line)));
}

}  // namespace platform::actions
