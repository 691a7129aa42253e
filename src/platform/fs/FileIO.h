#pragma once
// Reading and writing files the way privileged code must: whole-file reads,
// atomic replacement (a crash leaves the old file or the new one, never a
// mix), files and folders created with an exact mode and owner, and no
// symbolic link followed where we write.
//
// Links: below the root folder (fs::root()) no component of a path we write
// through is followed; a link there makes the operation fail with ELOOP. The
// root's own path, and paths outside the root, are resolved normally except
// for the last component, which is never followed. Reads follow links unless
// asked not to at the last component.
//
// Failures answer false (or nothing) and, when `error` is given, fill it with
// an Error of the domain kErrorDomain whose code is the errno value. These
// functions never log; callers decide what a failure means to them.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::fs {

// The error domain of file-system failures; the code is an errno value.
inline constexpr const char* kErrorDomain = "platform.fs";

// Who should own what we create. An unset id is left as the kernel makes it
// (the effective uid or gid of the process).
struct Owner {
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
};

struct WriteOptions {
    mode_t mode = 0644;  // applied exactly, whatever the umask
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
    // Flushes the new bytes to disk before the rename. Only state that does
    // not outlive the session it describes turns it off (with the folder's
    // flush): readers still see the old or the new file whole, and the
    // writer does not wait for the disk.
    bool fsyncFile = true;
    // Makes the rename itself durable. Only tests of throughput and state
    // that need not survive a crash turn it off.
    bool fsyncDirectory = true;
};

// The whole contents of a regular file. With `noFollow` a symbolic link at the
// last component is refused (ELOOP). Folders, pipes and devices are refused
// (EISDIR, EINVAL) so a read never blocks on them.
std::optional<std::string> readFile(const std::filesystem::path& path, bool noFollow = false,
                                    Error* error = nullptr);

// Replaces the file at `path` with `bytes`: a temporary file in the same
// folder (created exclusively, never through a link) is written, flushed to
// disk, given its owner, then renamed over the target, and the folder is
// flushed. When any step fails the temporary file is removed, the old file is
// untouched and the call answers false. A link at `path` is refused (ELOOP),
// not replaced. The folder must exist.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, const WriteOptions& options = {},
                         Error* error = nullptr);

// The first half of writeFileAtomically, for writers of several files: the
// new bytes are written to a temporary file beside `path` and flushed as
// `options` ask, and replace the file only when publish() is called. So the
// slow part (the flush) of several files can run at once while the caller
// still chooses the order in which they take their places. A staged file
// that is never published is removed when it goes.
class StagedFile {
public:
    // Checks, writes and flushes as writeFileAtomically does before its
    // rename; nothing on failure (the temporary file is gone again).
    static std::optional<StagedFile> stage(const std::filesystem::path& path, std::string_view bytes,
                                           const WriteOptions& options = {}, Error* error = nullptr);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Renames the new file over the target (a link put there meanwhile is
    // refused) and flushes the folder as the options asked. Once only: a
    // second call, or a call on a moved-from file, fails with EINVAL.
    bool publish(Error* error = nullptr);

private:
    StagedFile() = default;
    void discard() noexcept;

    std::filesystem::path path_;
    std::string leaf_;
    std::string temporary_;
    int folder_ = -1;
    bool flushFolder_ = true;
};

// Creates an empty file (or empties an existing one) with exactly `mode` and
// the given owner, without following a link at `path`. Marker files are made
// this way.
bool createFile(const std::filesystem::path& path, mode_t mode = 0644, const Owner& owner = {},
                Error* error = nullptr);

// Creates `path` and any missing folders above it; each folder it creates gets
// exactly `mode` and the given owner. Existing folders are left as they are.
bool createDirectories(const std::filesystem::path& path, mode_t mode = 0755, const Owner& owner = {},
                       Error* error = nullptr);

// Removes the file (or the link itself) at `path`. A missing file is a failure
// with ENOENT, so callers can tell "removed" from "was not there".
bool removeFile(const std::filesystem::path& path, Error* error = nullptr);

// The Error for a failed operation: `code` is the errno value; the readable
// text names the operation and the path.
Error fileError(int code, std::string_view operation, const std::filesystem::path& path);

}  // namespace platform::fs
