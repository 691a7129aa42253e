/*
 * Turns an erase request into one action log entry with its secrets masked, then reports from the
 * global queue whether the entry was written.
 */
#include "platform/devicesecurity/EraseAllContentManager.h"

#include "platform/actions/ActionLog.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform::devicesecurity {

EraseAllContentManager::EraseAllContentManager(platform::ipc::SecretDictionary options)
    : options_(std::move(options)) {}

Dictionary EraseAllContentManager::shownOptions() const {
    Dictionary shown = options_.values();
    // Secrets go in last and overwrite, so a plain value under the same key cannot show through.
    for (const auto& entry : options_.secrets()) shown.insert_or_assign(entry.first, Value(kHiddenPassword));
    return shown;
}

void EraseAllContentManager::deauthorizeEverything(Progress progress, Completion completion) {
    // Captures the masked copy instead of this, so the manager may be destroyed before the block
    // runs.
    DispatchQueue::global()->async(
        [details = shownOptions(), progress = std::move(progress), completion = std::move(completion)] {
            const bool recorded = actions::ActionLog::record(kAction, details);
            if (progress) progress(recorded ? "Recorded" : "Not recorded");
            if (completion) completion(recorded);
        });
}

}  // namespace platform::devicesecurity
