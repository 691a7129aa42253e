/*
 * Keeps small marker files and property lists under the root that record how far setup has come.
 * Plain markers count by existence alone, while the resume record and the list of uids carry data
 * that is read back. The accent colour lives both in `state_` and in the resume record;
 * setResume() and setAccentColor() keep the two in step under `resumeMutex_`.
 */
#include "platform/services/sysadmin/MarkerFiles.h"

#include "platform/foundation/WholeNumber.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <cerrno>

namespace platform::services::sysadmin {
namespace {

bool ensureParent(const std::filesystem::path& path) { return fs::createDirectories(path.parent_path(), 0755); }

std::optional<std::int64_t> integerOf(const Value* value) { return value ? wholeNumber(*value) : std::nullopt; }

}  // namespace

std::optional<std::string> MarkerFiles::setupAdminShortName() {
    auto record = fs::readPropertyListFile(fs::underRoot(kSetupAdmin), {true, Value::Type::Dictionary});
    const Value* shortName = record ? record->find("ShortName") : nullptr;
    if (!shortName || !shortName->stringValue()) return std::nullopt;
    return *shortName->stringValue();
}

bool MarkerFiles::set(const char* systemPath) {
    auto path = fs::underRoot(systemPath);
    // Only its existence counts; an existing marker (mode 0400) is left as it is.
    std::error_code error;
    // The status is that of the entry itself, so a link to a regular file does not count as a
    // marker. The error_code overload reports a missing file through the type instead of throwing.
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular)
        return true;
    return ensureParent(path) && fs::createFile(path, 0400);
}

bool MarkerFiles::remove(const char* systemPath) {
    Error error;
    if (fs::removeFile(fs::underRoot(systemPath), &error))
        return true;
    // A marker that was not there is as good as removed, so the call can be repeated.
    return error.code == ENOENT;
}

bool MarkerFiles::setResume(const std::string& reason, const std::string& originatingApp, std::int64_t migrationMode) {
    std::lock_guard lock(resumeMutex_);
    Value record = Value::dictionary(
        {{"reason", reason}, {"OriginatingApp", originatingApp}, {"MigrationMode", migrationMode}});
    // The record is built anew, so a colour chosen before it existed has to be copied in from the
    // state here or it would be lost.
    if (auto color = state_.value("AccentColor"); color && color->integerValue())
        record["AccentColor"] = *color;
    auto path = fs::underRoot(kResume);
    return ensureParent(path) && fs::writePropertyListFile(path, record);
}

std::optional<MarkerFiles::Resume> MarkerFiles::readResume() {
    auto record = fs::readPropertyListFile(fs::underRoot(kResume), {true, Value::Type::Dictionary});
    if (!record)
        return std::nullopt;
    Resume resume;
    if (const Value* reason = record->find("reason"); reason && reason->stringValue())
        resume.reason = *reason->stringValue();
    if (const Value* app = record->find("OriginatingApp"); app && app->stringValue())
        resume.originatingApp = *app->stringValue();
    // These two stay empty when the key is missing or its value is not a whole number, so a caller
    // can tell "not recorded" from zero.
    resume.migrationMode = integerOf(record->find("MigrationMode"));
    resume.accentColor = integerOf(record->find("AccentColor"));
    return resume;
}

bool MarkerFiles::setAccentColor(std::int64_t accentColor) {
    std::lock_guard lock(resumeMutex_);
    // The state is stored first: with no resume record yet, the call still succeeds, and
    // setResume() later picks the colour up from there.
    if (!state_.set("AccentColor", accentColor))
        return false;
    auto path = fs::underRoot(kResume);
    auto record = fs::readPropertyListFile(path, {true, Value::Type::Dictionary});
    if (!record)
        return true;
    (*record)["AccentColor"] = accentColor;
    return fs::writePropertyListFile(path, *record);
}

bool MarkerFiles::recordMiniSetupRun(std::uint32_t uid) {
    auto path = fs::underRoot(kMiniSetupDidRun);
    // The new uid goes first and earlier ones follow without a second copy of it: a stored [501,
    // 502] and a run by 502 give [502, 501].
    Array uids{Value(static_cast<std::int64_t>(uid))};
    if (auto record = fs::readPropertyListFile(path, {true, Value::Type::Dictionary})) {
        if (const Value* existing = record->find("uids"); existing && existing->arrayValue()) {
            for (const Value& entry : *existing->arrayValue()) {
                if (entry != uids.front())
                    uids.push_back(entry);
            }
        }
    }
    return ensureParent(path) && fs::writePropertyListFile(path, Value::dictionary({{"uids", Value(std::move(uids))}}));
}

}  // namespace platform::services::sysadmin
