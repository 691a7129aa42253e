#pragma once
// The disk-encryption service stand-in's one file (see DiskEncryptionService
// for its keys), read and written whole under one process-wide lock. Its
// writers are the service's own parts in this process; the file is root's
// and keeps the tightest mode it was given (fs::keptSecretFileMode).

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <mutex>

namespace platform::storage {

class DiskEncryptionFile {
public:
    static std::filesystem::path path();
    // Held around every read-change-write of the file.
    static std::mutex& mutex();
    // The file's dictionary; an empty one when it is missing or damaged.
    static Value read();
    static bool write(const Value& state, Error* error);
};

}  // namespace platform::storage
