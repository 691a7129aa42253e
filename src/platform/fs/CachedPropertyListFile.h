#pragma once
// A property-list file that a service consults on every call but that
// changes rarely: read once, and again only when its stamp (identity, size,
// times) changed on disk or the path it lives at changed (another root), so
// that a call costs what the call needs and not a read of the whole file.
// A damaged file is handled as readPropertyListFile does (logged, kept aside
// as "<name>.corrupt") once per version, not once per call. Any thread.

#include "platform/foundation/Value.h"
#include "platform/fs/FileStamp.h"
#include "platform/fs/PropertyListFile.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::fs {

class CachedPropertyListFile {
public:
    explicit CachedPropertyListFile(PropertyListReadOptions options) : options_(std::move(options)) {}

    struct Contents {
        // Nothing when the file is missing, unreadable or damaged.
        std::shared_ptr<const Value> value;
        PropertyListReadStatus status = PropertyListReadStatus::Missing;
    };

    // What the file at `path` holds now.
    Contents read(const std::filesystem::path& path);
    // Reads again next time (after a write of our own).
    void forget();

private:
    const PropertyListReadOptions options_;
    std::mutex mutex_;
    std::filesystem::path path_;
    std::optional<FileStamp> stamp_;
    Contents contents_;
};

}  // namespace platform::fs
