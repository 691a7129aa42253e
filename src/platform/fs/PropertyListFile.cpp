/*
 * Reads and writes property lists on top of the whole-file functions, sorting each read into one
 * of several outcomes. A read loads the bytes, parses them and checks the top-level type; a
 * failure in either of the last two steps leads to the same path, which tries to keep a copy, logs
 * and reports the file as corrupt. Writing serializes the value and hands it to the atomic
 * replacement.
 */
#include "platform/fs/PropertyListFile.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"

#include <fmt/format.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {
namespace {

const log::Logger& fsLog() {
    static const log::Logger logger("arvenel.platform", "fs");
    return logger;
}

// Copies the damaged bytes beside the file, with the file's mode (and owner,
// when we may give it), so a later write over the file loses nothing. Answers
// whether the bytes are kept and what the log line should say about the copy.
bool keepCorruptCopy(const std::filesystem::path& path, const std::string& bytes, std::string& note, Error* error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        note = "not a regular file; no copy kept";
        if (error) *error = fileError(EINVAL, "keep a copy of", path);
        return false;
    }
    std::filesystem::path copy = corruptCopyPath(path);
    // Reading the same damaged file again finds its bytes already kept and writes nothing. A copy
    // that is missing, unreadable or different leads to a new write.
    if (auto existing = readFile(copy, true); existing && *existing == bytes) {
        note = fmt::format("a copy is at {}", copy.string());
        return true;
    }
    WriteOptions options;
    options.mode = st.st_mode & 0777;
    // Only root can normally give a file to another user; for others, asking for the owner could
    // make the whole copy fail.
    if (::geteuid() == 0) {
        options.uid = st.st_uid;
        options.gid = st.st_gid;
    }
    Error failure;
    if (!writeFileAtomically(copy, bytes, options, &failure)) {
        note = fmt::format("could not keep a copy: {}", failure.localizedDescription());
        if (error) *error = failure;
        return false;
    }
    note = fmt::format("kept a copy at {}", copy.string());
    return true;
}

std::string_view typeName(Value::Type type) {
    switch (type) {
        case Value::Type::Null: return "null";
        case Value::Type::Bool: return "boolean";
        case Value::Type::Integer: return "integer";
        case Value::Type::Real: return "real";
        case Value::Type::String: return "string";
        case Value::Type::Data: return "data";
        case Value::Type::Date: return "date";
        case Value::Type::Array: return "array";
        case Value::Type::Dictionary: return "dictionary";
    }
    // Reached only by a value outside the enumerators listed.
    return "unknown";
}

}  // namespace

std::filesystem::path corruptCopyPath(const std::filesystem::path& path) {
    std::filesystem::path copy = path;
    // Appends to the name itself, without a separator: a.plist becomes a.plist.corrupt in the same
    // folder.
    copy += ".corrupt";
    return copy;
}

std::optional<Value> readPropertyListFile(const std::filesystem::path& path, const PropertyListReadOptions& options,
                                          PropertyListReadStatus* status, Error* error) {
    auto say = [status](PropertyListReadStatus s) {
        if (status) *status = s;
    };
    // A local error, so that a missing file leaves the caller's `error` untouched.
    Error failure;
    auto bytes = readFile(path, options.noFollow, &failure);
    if (!bytes) {
        // A file that is not there (or whose folder is not) is simply absent.
        if (failure.code == ENOENT || failure.code == ENOTDIR) {
            say(PropertyListReadStatus::Missing);
            return std::nullopt;
        }
        fsLog().write(log::Level::Error,
                      fmt::format("Ignoring property list {}: {}", path.string(), failure.localizedDescription()));
        say(PropertyListReadStatus::Unreadable);
        if (error) *error = failure;
        return std::nullopt;
    }

    std::string problem;
    std::optional<Value> value = plist::parse(*bytes, &problem);
    // An array where a dictionary is wanted gives "its top level is of type array, not
    // dictionary". The text is built before the reset, which drops the value and sends the file
    // down the corrupt path.
    if (value && options.rootType && value->type() != *options.rootType) {
        problem = fmt::format("its top level is of type {}, not {}", typeName(value->type()),
                              typeName(*options.rootType));
        value.reset();
    }
    if (value) {
        say(PropertyListReadStatus::Read);
        return value;
    }
    if (problem.empty()) problem = "not a property list";
    std::string note;
    // Fills `error` only when the copy could not be made; with the status Corrupt it stays as the
    // caller left it.
    bool kept = keepCorruptCopy(path, *bytes, note, error);
    fsLog().write(log::Level::Error,
                  fmt::format("Ignoring corrupt property list {} ({}); {}", path.string(), problem, note));
    say(kept ? PropertyListReadStatus::Corrupt : PropertyListReadStatus::CorruptNotKept);
    return std::nullopt;
}

bool writePropertyListFile(const std::filesystem::path& path, const Value& value, const WriteOptions& options,
                           Error* error) {
    return writeFileAtomically(path, plist::serialize(value), options, error);
}

}  // namespace platform::fs
