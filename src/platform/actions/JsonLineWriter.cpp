#include "platform/actions/JsonLineWriter.h"

#include "platform/fs/FileIO.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform::actions {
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
        for (const Value& item : *value.arrayValue()) array.push_back(toJSON(item));
        return array;
    }
    case Value::Type::Dictionary: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : *value.dictionaryValue()) object[key] = toJSON(item);
        return object;
    }
    }
    return nullptr;
}

// Writes the whole buffer with one call where the kernel allows, continuing
// after a short write or an interruption.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Keeps the lines of this process's threads whole and in order.
std::mutex& appendMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::string JsonLineWriter::encode(const Value& value) {
    // Invalid UTF-8 in a string is replaced rather than thrown on: a log line
    // must never take its writer down.
    return toJSON(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool JsonLineWriter::append(const std::filesystem::path& file, const Value& object) {
    std::string text = encode(object) + "\n";

    std::lock_guard lock(appendMutex());
    if (!fs::createDirectories(file.parent_path(), 0755)) return false;
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace platform::actions
