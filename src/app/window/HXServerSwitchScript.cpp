#include "app/window/HXServerSwitchScript.h"

#include "app/panes/HXLogManager.h"
#include "app/system/HXTaskRunning.h"
#include "platform/fs/Root.h"

namespace {

constexpr const char* kIsTrusted = "+[HXServerSwitchScript isTrusted:]";

void logRefusal(const std::filesystem::path& file, platform::fs::TrustedFile::Refusal refusal) {
    HXLOGF_AT(kIsTrusted, "Not running {}: it is {}", file.string(), platform::fs::TrustedFile::describe(refusal));
}

}  // namespace

std::filesystem::path HXServerSwitchScript::location() { return platform::fs::underRoot(kPath); }

bool HXServerSwitchScript::exists() {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(location(), error));
}

bool HXServerSwitchScript::isTrusted(const std::filesystem::path& file, const OwnerCheck& owner) {
    auto refusal = platform::fs::TrustedFile::Refusal::Unreadable;
    if (platform::fs::TrustedFile::open(file, &refusal, owner)) return true;
    logRefusal(file, refusal);
    return false;
}

std::optional<std::string> HXServerSwitchScript::output(const OwnerCheck& owner) {
    const auto file = location();
    if (!exists()) return std::nullopt;
    auto refusal = platform::fs::TrustedFile::Refusal::Unreadable;
    // Held open while the script runs, so the file checked keeps its identity.
    const auto checked = platform::fs::TrustedFile::open(file, &refusal, owner);
    if (!checked) {
        logRefusal(file, refusal);
        return std::nullopt;
    }
    auto result = HXTaskRunning::getOutputForLaunchedTaskWithPath(file.string(), {kArgument});
    // What ran was found by its name: it counts only if that name still
    // leads to the file that was checked.
    if (!checked->isStillAt(file, owner, &refusal)) {
        logRefusal(file, refusal);
        return std::nullopt;
    }
    return result;
}
