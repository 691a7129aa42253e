#pragma once
// The real files of a migration source: sized by walking them, copied into a
// user's home. Links are neither followed in the source (they are not
// copied) nor below the root where the copy is written (a link planted in a
// home makes that one item fail; nothing is written through it).

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::services::migration {

struct TreeSize {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    TreeSize& operator+=(const TreeSize& other) {
        bytes += other.bytes;
        files += other.files;
        return *this;
    }
};

class MigrationTree {
public:
    // Whether `relative` names something inside a folder: not empty, not
    // absolute, and without "..".
    static bool staysInside(const std::string& relative);

    // The regular files at or below `path` (a missing path is empty).
    static TreeSize size(const std::filesystem::path& path);

    // The entries directly inside the folder `path`, by name: {"Name",
    // "Bytes", "Files", "Folder"} each (links are not entries).
    static Array items(const std::filesystem::path& path);

    // Called after each copied file with its size; answering false stops the copy.
    using FileCopied = std::function<bool(std::int64_t bytes)>;

    struct CopyResult {
        bool stopped = false;  // FileCopied asked to stop
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };

    // Copies `from` (a folder or a file) to `to`, every folder and file
    // owned by uid:gid, keeping the permission bits.
    static CopyResult copy(const std::filesystem::path& from, const std::filesystem::path& to, uid_t uid, gid_t gid,
                           const FileCopied& fileCopied);
};

}  // namespace platform::services::migration
