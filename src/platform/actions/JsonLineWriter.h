#pragma once
// Appends one JSON object per line to a file, the form of the event logs of
// the stand-ins (var/log/arvenel/*.jsonl). Each line is written with one
// write() on a file opened for appending (never through a symbolic link at the
// last component) and flushed to disk, so lines of concurrent writers never
// interleave. The folder is created when missing. Any thread.
//
// Values map to JSON as: null, booleans, integers, reals and strings as
// themselves; dates as ISO 8601 text; data as its length in bytes (the bytes
// themselves are never written); arrays and dictionaries recursively.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <string>

namespace platform::actions {

class JsonLineWriter {
public:
    // The JSON text of a value, on one line.
    static std::string encode(const Value& value);

    // Appends `object` (normally a dictionary) as one line; false when the
    // line could not be written whole.
    static bool append(const std::filesystem::path& file, const Value& object);
};

}  // namespace platform::actions
