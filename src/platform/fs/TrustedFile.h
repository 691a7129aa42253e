#pragma once
// Reads a file only when nobody but root can have put its contents there: the
// file must be a regular file owned by root (uid 0) that neither its group nor
// others may write. The last path component is opened without following a
// symbolic link, and the checks are made on the opened descriptor, so the file
// cannot be swapped between the check and the read. Used for switches that
// change what a privileged program does (internal-build debug values), whose
// files may live in world-writable folders such as the temporary folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::fs {

class TrustedFile {
public:
    // Why a file was not read.
    enum class Refusal {
        Missing,       // no file at the path
        Link,          // the last component is a symbolic link
        NotRegular,    // a folder, device, socket or pipe
        WrongOwner,    // not owned by root
        Writable,      // group or others may write it
        Unreadable,    // open or read failed otherwise
    };

    // The whole contents of the file at `path` (a path of this process, already
    // resolved under the root), or nothing when the file is missing or fails a
    // check; `refusal` then says why.
    static std::optional<std::string> read(const std::filesystem::path& path, Refusal* refusal = nullptr);

    static std::string_view describe(Refusal refusal);
};

}  // namespace platform::fs
