#include "platform/services/sysadmin/SysadminFiles.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::services::sysadmin {

std::filesystem::path SysadminAnswers::path() {
    return fs::underRoot(std::string("/var/lib/arvenel/services/") + kServiceName + ".plist");
}

Dictionary SysadminAnswers::read() {
    auto document = fs::readPropertyListFile(path(), {false, Value::Type::Dictionary});
    if (!document)
        return {};
    return *document->dictionaryValue();
}

std::optional<Value> SysadminAnswers::value(std::string_view key) {
    Dictionary answers = read();
    auto it = answers.find(key);
    if (it == answers.end())
        return std::nullopt;
    return it->second;
}

bool SysadminAnswers::flag(std::string_view key, bool fallback) {
    auto answer = value(key);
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

Dictionary SysadminState::load() const {
    auto document = fs::readPropertyListFile(path(), {true, Value::Type::Dictionary});
    return document ? *document->dictionaryValue() : Dictionary{};
}

std::optional<Value> SysadminState::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    Dictionary state = load();
    auto it = state.find(key);
    if (it == state.end())
        return std::nullopt;
    return it->second;
}

bool SysadminState::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    Dictionary state = load();
    if (value.isNull())
        state.erase(key);
    else
        state[key] = std::move(value);
    fs::WriteOptions options;
    options.mode = 0600;
    return fs::createDirectories(path().parent_path(), 0700) &&
           fs::writePropertyListFile(path(), Value(std::move(state)), options);
}

}  // namespace platform::services::sysadmin
