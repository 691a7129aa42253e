#include "platform/fs/CachedPropertyListFile.h"

namespace platform::fs {

CachedPropertyListFile::Contents CachedPropertyListFile::read(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    // The stamp is taken before the read: a write that lands in between makes
    // the next call read again rather than miss it.
    FileStamp now = FileStamp::of(path);
    if (stamp_ && *stamp_ == now && path_ == path)
        return contents_;
    path_ = path;
    stamp_ = now;
    contents_ = Contents{};
    if (!now.exists)
        return contents_;
    if (auto value = readPropertyListFile(path, options_, &contents_.status))
        contents_.value = std::make_shared<const Value>(std::move(*value));
    return contents_;
}

void CachedPropertyListFile::forget() {
    std::lock_guard lock(mutex_);
    stamp_.reset();
}

}  // namespace platform::fs
