#include "app/window/HXServerSwitchScript.h"

#include "app/panes/HXLogManager.h"
#include "app/system/HXTaskRunning.h"
#include "platform/fs/Root.h"

#include <sys/stat.h>

std::filesystem::path HXServerSwitchScript::location() { return platform::fs::underRoot(kPath); }

bool HXServerSwitchScript::exists() {
    std::error_code error;
    return std::filesystem::exists(location(), error);
}

bool HXServerSwitchScript::isTrusted(const std::filesystem::path& file) {
    constexpr const char* kName = "+[HXServerSwitchScript isTrusted:]";
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        HXLOGF_AT(kName, "Not running {}: it is not a regular file", file.string());
        return false;
    }
    if (info.st_uid != 0 || (info.st_mode & S_IWOTH) != 0) {
        HXLOGF_AT(kName, "Not running {}: it must be owned by root and not writable by others", file.string());
        return false;
    }
    return true;
}

std::optional<std::string> HXServerSwitchScript::output() {
    const auto file = location();
    if (!exists() || !isTrusted(file)) return std::nullopt;
    return HXTaskRunning::getOutputForLaunchedTaskWithPath(file.string(), {kArgument});
}
