/*
 * Carries out the file operations on one marker, resolving its path anew for each. Both writers
 * prepare the parent folder first and give up if that fails. Their failures become false plus a
 * log line that names the system path, not the resolved one.
 */
#include "flow/state/HXMarkerFile.h"

#include "app/panes/HXLogManager.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <cerrno>
#include <system_error>

std::filesystem::path HXMarkerFile::path() const { return platform::fs::underRoot(systemPath_); }

bool HXMarkerFile::exists() const {
    // With an error code the test doesn't throw; a path that cannot be examined counts as absent.
    std::error_code ec;
    return std::filesystem::exists(path(), ec);
}

bool HXMarkerFile::create() const {
    if (!prepareFolder()) return false;
    platform::Error error;
    if (!platform::fs::createFile(path(), 0400, {}, &error)) {
        reportFailure("create", error);
        return false;
    }
    return true;
}

bool HXMarkerFile::remove(platform::Error* error) const {
    platform::Error failure;
    if (platform::fs::removeFile(path(), &failure)) return true;
    if (error) *error = failure;
    // ENOENT means the goal is already met, so it gives true without a log line. The domain is
    // compared too because a code has meaning only within its domain. The caller's error is filled
    // before this test, so true can come with an error.
    if (failure.domain == platform::fs::kErrorDomain && failure.code == ENOENT) return true;
    reportFailure("remove", failure);
    return false;
}

std::optional<platform::Value> HXMarkerFile::readDictionary() const {
    platform::fs::PropertyListReadOptions options;
    options.rootType = platform::Value::Type::Dictionary;
    return platform::fs::readPropertyListFile(path(), options);
}

bool HXMarkerFile::writePropertyList(const platform::Value& value) const {
    if (!prepareFolder()) return false;
    platform::Error error;
    if (!platform::fs::writePropertyListFile(path(), value, {}, &error)) {
        reportFailure("write", error);
        return false;
    }
    return true;
}

bool HXMarkerFile::prepareFolder() const {
    platform::Error error;
    if (platform::fs::createDirectories(path().parent_path(), 0755, {}, &error)) return true;
    reportFailure("prepare the folder of", error);
    return false;
}

void HXMarkerFile::reportFailure(std::string_view operation, const platform::Error& error) const {
    HXLog(fmt::format("Failed to {} marker file {}: {}", operation, systemPath_, HXSafeErrorString(&error)));
}
