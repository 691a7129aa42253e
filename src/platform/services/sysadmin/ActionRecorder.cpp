#include "platform/services/sysadmin/ActionRecorder.h"

#include "platform/foundation/Date.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::services::sysadmin {
namespace {

nlohmann::json toJSON(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return *value.boolValue();
    case Value::Type::Integer: return *value.integerValue();
    case Value::Type::Real: return *value.realValue();
    case Value::Type::String: return *value.stringValue();
    case Value::Type::Date: return value.dateValue()->iso8601();
    case Value::Type::Data: return value.dataValue()->size();
    case Value::Type::Array: {
        nlohmann::json array = nlohmann::json::array();
        for (const Value& item : *value.arrayValue())
            array.push_back(toJSON(item));
        return array;
    }
    case Value::Type::Dictionary: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : *value.dictionaryValue())
            object[key] = toJSON(item);
        return object;
    }
    }
    return nullptr;
}

// Runs "systemctl <verb>" and answers whether it succeeded.
bool systemctl(const char* verb) {
    const char* argv[] = {"systemctl", verb, nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "systemctl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string ActionRecorder::path() { return fs::underRoot("/var/log/arvenel/actions.jsonl").string(); }

bool ActionRecorder::perform(const std::string& action, const Dictionary& details) {
    bool recorded = record(action, details);
    if (fs::isSandbox())
        return recorded;
    if (action == "shutdown")
        return systemctl("poweroff");
    if (action == "restart")
        return systemctl("reboot");
    return recorded;
}

bool ActionRecorder::record(const std::string& action, const Dictionary& details) {
    nlohmann::json line = toJSON(Value(details));
    line["action"] = action;
    line["time"] = Date(Date::Clock::now()).iso8601();
    std::string text = line.dump() + "\n";

    std::lock_guard lock(mutex_);
    std::filesystem::path file = path();
    if (!fs::createDirectories(file.parent_path(), 0755))
        return false;
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    ssize_t written = ::write(fd, text.data(), text.size());
    bool ok = written == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace platform::services::sysadmin
