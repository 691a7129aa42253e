/*
 * Reads what the daemon answers from one property list and keeps its own state in another, both
 * under the root and named after kServiceName. Answers come from a cached dictionary, where a
 * missing or damaged file acts as an empty one, so the caller's fallback applies. A state change
 * loads the whole dictionary, alters one key and writes it all back under one lock; a state file
 * that cannot be read stops the change before anything is written.
 */
#include "platform/services/sysadmin/SysadminFiles.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::services::sysadmin {

std::filesystem::path SysadminAnswers::path() {
    return fs::underRoot(std::string("/var/lib/arvenel/services/") + kServiceName + ".plist");
}

std::shared_ptr<const Value> SysadminAnswers::read() {
    static fs::CachedPropertyListFile file({false, Value::Type::Dictionary});
    // Shared by all calls without usable contents, so the returned pointer is never null and
    // value() can search it unchecked.
    static const auto empty = std::make_shared<const Value>(Dictionary{});
    auto contents = file.read(path());
    return contents.value ? contents.value : empty;
}

std::optional<Value> SysadminAnswers::value(std::string_view key) {
    auto answers = read();
    const Value* found = answers->find(key);
    if (!found)
        return std::nullopt;
    return *found;
}

bool SysadminAnswers::flag(std::string_view key, bool fallback) {
    auto answer = value(key);
    // A value of another type counts as absent: the text "true" gives the fallback.
    return answer && answer->isBool() ? *answer->boolValue() : fallback;
}

std::string SysadminAnswers::string(std::string_view key, std::string fallback) {
    auto answer = value(key);
    return answer && answer->stringValue() ? *answer->stringValue() : fallback;
}

bool SysadminAnswers::isScriptedToFail(std::string_view selector) {
    auto failing = value("Fail");
    if (!failing || !failing->arrayValue())
        return false;
    for (const Value& entry : *failing->arrayValue()) {
        if (entry.stringValue() && *entry.stringValue() == selector)
            return true;
    }
    return false;
}

std::filesystem::path SysadminState::path() {
    return fs::underRoot(std::string("/var/lib/arvenel/services/state/") + kServiceName + ".plist");
}

std::optional<Dictionary> SysadminState::load() const {
    auto contents = file_.read(path());
    if (contents.value)
        return *contents.value->dictionaryValue();
    if (contents.status == fs::PropertyListReadStatus::Unreadable ||
        contents.status == fs::PropertyListReadStatus::CorruptNotKept)
        return std::nullopt;
    return Dictionary{};  // missing, or damaged and kept aside
}

std::optional<Value> SysadminState::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto state = load();
    if (!state)
        return std::nullopt;
    auto it = state->find(key);
    if (it == state->end())
        return std::nullopt;
    return it->second;
}

bool SysadminState::set(const std::string& key, Value value) {
    // Held from the load to the write; otherwise two changes could start from the same dictionary
    // and the second would drop the first one's key.
    std::lock_guard lock(mutex_);
    auto loaded = load();
    if (!loaded)
        return false;  // its contents are known nowhere else: a write would lose them
    Dictionary state = std::move(*loaded);
    // Null means removal, so a key is never stored with a null value.
    if (value.isNull())
        state.erase(key);
    else
        state[key] = std::move(value);
    fs::WriteOptions options;
    options.mode = 0600;
    bool written = fs::createDirectories(path().parent_path(), 0700) &&
                   fs::writePropertyListFile(path(), Value(std::move(state)), options);
    // Done after a failed write too, so the next load goes by the disk and not by an older copy.
    file_.forget();
    return written;
}

}  // namespace platform::services::sysadmin
