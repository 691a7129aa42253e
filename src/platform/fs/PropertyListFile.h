#pragma once
// Property-list files: read as a whole and written atomically. A damaged file
// never takes the program down and is never lost: it reads as absent, is
// logged once per read, and its bytes are kept beside it as "<name>.corrupt"
// before anything can write over it.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileIO.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::fs {

struct PropertyListReadOptions {
    // Refuse a symbolic link at the last component.
    bool noFollow = false;
    // The type the document must have at its top (a preference domain is a
    // dictionary). A document of another type is treated as corrupt.
    std::optional<Value::Type> rootType;
};

// How a read went, for callers that will write the file back: only after
// Read, Missing or Corrupt may they replace it without losing anything.
enum class PropertyListReadStatus {
    Read,
    Missing,
    Unreadable,      // exists, but could not be read (permissions, a link, I/O)
    Corrupt,         // damaged; its bytes are kept in the .corrupt copy
    CorruptNotKept,  // damaged, and the copy could not be made
};

// The value stored in the XML property-list file at `path`. A missing file
// answers nothing quietly. A file that cannot be read answers nothing with one
// log line. A corrupt or truncated file answers nothing with one log line, and
// its bytes are copied to "<path>.corrupt" (replacing an older copy unless it
// holds the same bytes). `error` says why a read failed, or why the copy
// could not be made.
std::optional<Value> readPropertyListFile(const std::filesystem::path& path,
                                          const PropertyListReadOptions& options = {},
                                          PropertyListReadStatus* status = nullptr, Error* error = nullptr);

// Writes `value` as an XML property list, atomically (see writeFileAtomically).
bool writePropertyListFile(const std::filesystem::path& path, const Value& value, const WriteOptions& options = {},
                           Error* error = nullptr);

// The path where a corrupt file's bytes are kept.
std::filesystem::path corruptCopyPath(const std::filesystem::path& path);

}  // namespace platform::fs
