#pragma once
// Reads a file only when nobody but root can have put its contents there: the
// file must be a regular file owned by root (uid 0) that neither its group nor
// others may write. The last path component is opened without following a
// symbolic link, and the checks are made on the opened descriptor, so the file
// cannot be swapped between the check and the read. Used for switches that
// change what a privileged program does (internal-build debug values), whose
// files may live in world-writable folders such as the temporary folder.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::fs {

class TrustedFile {
public:
    // Whether the owner of a file may have put its contents there: root by
    // default; tests that cannot give files to root pass their own rule.
    using OwnerCheck = std::function<bool(uid_t owner)>;
    static bool ownedByRoot(uid_t owner) { return owner == 0; }

    // Why a file was not read.
    enum class Refusal {
        Missing,       // no file at the path
        Link,          // the last component is a symbolic link
        NotRegular,    // a folder, device, socket or pipe
        WrongOwner,    // not owned by root
        Writable,      // group or others may write it
        Unreadable,    // open or read failed otherwise
        Replaced,      // the path names another file than the one checked
    };

    // The whole contents of the file at `path` (a path of this process, already
    // resolved under the root), or nothing when the file is missing or fails a
    // check; `refusal` then says why.
    static std::optional<std::string> read(const std::filesystem::path& path, Refusal* refusal = nullptr,
                                           const OwnerCheck& owner = ownedByRoot);

    // A file opened without following a link and checked on its descriptor,
    // kept open so that its identity (device and inode) cannot pass to
    // another file while it is held. For files used by path after the check
    // (a program to run): afterwards isStillAt() tells whether the path
    // still names this same file, and that file still passes the checks.
    class Checked {
    public:
        Checked(Checked&& other) noexcept;
        Checked& operator=(Checked&&) = delete;
        Checked(const Checked&) = delete;
        Checked& operator=(const Checked&) = delete;
        ~Checked();

        bool isStillAt(const std::filesystem::path& path, const OwnerCheck& owner = ownedByRoot,
                       Refusal* refusal = nullptr) const;

    private:
        friend class TrustedFile;
        Checked(int fd, dev_t device, ino_t inode) : fd_(fd), device_(device), inode_(inode) {}
        int fd_;
        dev_t device_;
        ino_t inode_;
    };
    static std::optional<Checked> open(const std::filesystem::path& path, Refusal* refusal = nullptr,
                                       const OwnerCheck& owner = ownedByRoot);

    static std::string_view describe(Refusal refusal);
};

}  // namespace platform::fs
