/*
 * Starts a program through ProcessLauncher and hands the outcome to an optional completion on a
 * global queue, never on the caller's stack.
 */
#include "platform/workspace/Workspace.h"

#include "platform/actions/ActionLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/process/ProcessLauncher.h"

#include <cerrno>

namespace platform::workspace {
namespace {

void recordMissing(const std::string& path, const std::vector<std::string>& arguments) {
    Array args;
    for (const std::string& argument : arguments) args.emplace_back(argument);
    Dictionary details;
    details.emplace("path", Value(path));
    details.emplace("arguments", Value(std::move(args)));
    actions::ActionLog::record("openApplication", details);
}

}  // namespace

void Workspace::openApplication(const std::string& path, const std::vector<std::string>& arguments,
                                Completion completion) {
    Error error;
    std::optional<pid_t> pid = process::ProcessLauncher::launch(path, arguments, &error);
    std::optional<Error> failure;
    if (!pid) {
        // Must precede the move below, which takes the error's contents. Other failures, such as
        // EACCES, reach the completion but are not recorded.
        if (error.code == ENOENT) recordMissing(path, arguments);
        failure = std::move(error);
    }
    // A null completion is allowed: the launch and any record have already been made.
    if (!completion) return;
    // 0 accompanies a failure.
    std::int64_t processID = pid ? static_cast<std::int64_t>(*pid) : 0;
    DispatchQueue::global()->async([completion = std::move(completion), failure = std::move(failure), processID] {
        completion(failure, processID);
    });
}

}  // namespace platform::workspace
