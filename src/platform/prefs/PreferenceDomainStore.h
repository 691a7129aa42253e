#pragma once
// The process's cache of one preference domain file: what the file holds and
// the changes not yet written. Every Preferences object on the same file
// shares one store, so they see each other's changes. The store re-reads the
// file when its identity, size or times changed on disk, keeping the pending
// changes on top. Every member locks the store; any thread may call it.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileStamp.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

class PreferenceDomainStore {
public:
    // How a file and its folders are made when they do not exist yet.
    // An existing file keeps its mode, and its owner when we run as root.
    struct CreationSettings {
        mode_t fileMode = 0644;
        mode_t folderMode = 0755;
        fs::Owner owner;
    };

    // The shared store of the file at `path` (created on first use).
    static std::shared_ptr<PreferenceDomainStore> forFile(const std::filesystem::path& path);
    // Drops every cached store; objects that hold one keep it (tests).
    static void forgetAll();

    explicit PreferenceDomainStore(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    std::optional<Value> value(std::string_view key);
    Dictionary values();
    // A null value removes the key.
    void set(std::string_view key, Value value);
    bool synchronize(const CreationSettings& settings, Error* error);

private:
    void refreshLocked();
    Dictionary mergedLocked() const;
    fs::WriteOptions writeOptionsLocked(const CreationSettings& settings) const;

    const std::filesystem::path path_;
    std::mutex mutex_;
    Dictionary stored_;                                         // as the file holds it
    std::map<std::string, std::optional<Value>, std::less<>> changes_;  // nothing = removed
    std::optional<fs::FileStamp> stamp_;                                // nothing = read again
    // Set when the file exists but could not be read, nor kept as a copy.
    std::optional<Error> unsafeToReplace_;
};

}  // namespace platform
