#pragma once
// A shared object loaded into the process only when nobody but root can have
// put its code there: its folder must be a real folder owned by root that
// group and others cannot write, and the file must pass the same checks as
// TrustedFile's (a regular file, not a link, owned by root, writable by no
// one else), checked on an open descriptor; a file that the path no longer
// names after loading is refused. Unloaded when the last
// reference goes. Any thread.

#include "platform/fs/TrustedFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::plugins {

class TrustedSharedObject {
public:
    using OwnerCheck = fs::TrustedFile::OwnerCheck;

    // Whether `folder` may hold code the process loads; `why` says what is wrong.
    static bool folderIsTrusted(const std::filesystem::path& folder, std::string* why = nullptr,
                                const OwnerCheck& owner = fs::TrustedFile::ownedByRoot);
    // The loaded object, or nothing with `why` set.
    static std::shared_ptr<TrustedSharedObject> load(const std::filesystem::path& path, std::string* why = nullptr,
                                                     const OwnerCheck& owner = fs::TrustedFile::ownedByRoot);

    ~TrustedSharedObject();
    TrustedSharedObject(const TrustedSharedObject&) = delete;
    TrustedSharedObject& operator=(const TrustedSharedObject&) = delete;

    // The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;
    template <typename Function>
    Function* function(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }
    const std::filesystem::path& path() const { return path_; }

private:
    TrustedSharedObject(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::filesystem::path path_;
};

}  // namespace platform::plugins
