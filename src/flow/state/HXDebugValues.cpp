#include "flow/state/HXDebugValues.h"

#include "app/panes/HXKeysOnlyDescription.h"
#include "app/panes/HXLogManager.h"
#include "platform/build/BuildInfo.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/Root.h"
#include "platform/fs/TrustedFile.h"

#include <fmt/format.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

constexpr const char* kProgramIdentifier = "corvane.Arvenel";
constexpr const char* kMachineDebugFile = "/var/db/.CorvaneSetupDebugInitialization";
constexpr const char* kTemporaryDebugFile = "/tmp/.CorvaneSetupDebugInitialization";
constexpr const char* kUserDebugFileName = ".CorvaneSetupDebugUser";

bool isInternalBuild() {
    return platform::BuildInfo::hasInternalContent(kProgramIdentifier);
}

// The value for `key` in a trusted debug file (a path of the system).
std::optional<platform::Value> trustedFileValue(const std::filesystem::path& resolvedPath, std::string_view key) {
    auto contents = platform::fs::TrustedFile::read(resolvedPath);
    if (!contents) return std::nullopt;
    auto dict = platform::plist::parse(*contents);
    if (!dict) return std::nullopt;
    const platform::Value* value = dict->find(key);  // nothing when not a dictionary
    if (!value) return std::nullopt;
    return *value;
}

// The home folder of the user the process runs as, from the user database;
// empty when the user has no entry.
std::filesystem::path processUserHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
        return {};
    }
    return found->pw_dir;
}

// A dictionary (such as the "AdditionalInfo" of a debug run) shows its keys
// only; a switch's plain value shows as it is.
std::string loggable(const platform::Value& value) {
    return value.isDictionary() ? HXKeysOnlyDescription(value) : value.description();
}

}  // namespace

std::optional<platform::Value> HXDebugInitializationDictValueForKey(std::string_view key) {
    if (!isInternalBuild()) return std::nullopt;
    if (auto value = trustedFileValue(platform::fs::underRoot(kMachineDebugFile), key)) {
        HXLOG_AT(__PRETTY_FUNCTION__, fmt::format("Debug value for key {} is {}", key, loggable(*value)));
        return value;
    }
    if (auto value = trustedFileValue(platform::fs::underRoot(kTemporaryDebugFile), key)) {
        HXLOG_AT(__PRETTY_FUNCTION__, fmt::format("Test value for key {} is {}", key, loggable(*value)));
        return value;
    }
    return std::nullopt;
}

std::optional<platform::Value> HXDebugUserValueForKey(std::string_view key) {
    if (!isInternalBuild()) return std::nullopt;
    std::filesystem::path home = processUserHome();
    if (home.empty()) return std::nullopt;
    return trustedFileValue(platform::fs::underRoot((home / kUserDebugFileName).string()), key);
}

bool HXDebugFailureEnabledForKey(std::string_view key) {
    auto failures = HXDebugInitializationDictValueForKey("DebugFailures");
    if (!failures) return false;
    const platform::Value* enabled = failures->find(key);
    return enabled && enabled->truthValue();
}
