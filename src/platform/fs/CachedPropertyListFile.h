#pragma once
// A property-list file that a service consults on every call but that
// changes rarely: read once, and again only when its stamp (identity, size,
// times) changed on disk or the path it lives at changed (another root), or
// while it is too new for its stamp to tell versions apart (see kSettling), so
// that a call costs what the call needs and not a read of the whole file.
// A damaged file is handled as readPropertyListFile does (logged, kept aside
// as "<name>.corrupt") once per version, not once per call. Any thread.

#include "platform/foundation/Value.h"
#include "platform/fs/FileStamp.h"
#include "platform/fs/PropertyListFile.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::fs {

class CachedPropertyListFile {
public:
    // File times advance in coarse steps: a file changed twice within one
    // step, in place and to the same size, keeps its stamp. So a file whose
    // times are less than `settling` old is read again on every call.
    static constexpr std::chrono::milliseconds kSettling{2000};

    explicit CachedPropertyListFile(PropertyListReadOptions options,
                                    std::chrono::milliseconds settling = kSettling)
        : options_(std::move(options)), settling_(settling) {}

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
    const std::chrono::milliseconds settling_;
    std::mutex mutex_;
    std::filesystem::path path_;
    std::optional<FileStamp> stamp_;
    Contents contents_;
};

}  // namespace platform::fs
