#include "platform/fs/CachedPropertyListFile.h"

#include <ctime>
#include <chrono>

namespace platform::fs {
namespace {

std::chrono::nanoseconds sinceEpoch(const struct timespec& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// Whether the file changed less than `settling` ago (by the clock file times use).
bool isRecent(const FileStamp& stamp, std::chrono::milliseconds settling) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto recent = [&](const struct timespec& time) { return sinceEpoch(now) - sinceEpoch(time) < settling; };
    return stamp.exists && (recent(stamp.modified) || recent(stamp.changed));
}

}  // namespace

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
    if (isRecent(now, settling_))
        stamp_.reset();
    return contents_;
}

void CachedPropertyListFile::forget() {
    std::lock_guard lock(mutex_);
    stamp_.reset();
}

}  // namespace platform::fs
