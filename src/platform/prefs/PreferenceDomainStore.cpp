#include "platform/prefs/PreferenceDomainStore.h"

#include "platform/fs/PropertyListFile.h"

#include <unistd.h>

namespace platform {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_ptr<PreferenceDomainStore>> stores;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

std::shared_ptr<PreferenceDomainStore> PreferenceDomainStore::forFile(const std::filesystem::path& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& store = r.stores[path.lexically_normal()];
    if (!store) store = std::make_shared<PreferenceDomainStore>(path.lexically_normal());
    return store;
}

void PreferenceDomainStore::forgetAll() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.stores.clear();
}

PreferenceDomainStore::PreferenceDomainStore(std::filesystem::path path) : path_(std::move(path)) {}

void PreferenceDomainStore::refreshLocked() {
    // The stamp is taken before the read: a write that lands in between makes
    // the next access read again rather than miss it.
    fs::FileStamp now = fs::FileStamp::of(path_);
    if (stamp_ && *stamp_ == now) return;
    stamp_ = now;
    stored_.clear();
    unsafeToReplace_.reset();
    if (!now.exists) return;
    fs::PropertyListReadOptions options;
    options.noFollow = true;
    options.rootType = Value::Type::Dictionary;
    fs::PropertyListReadStatus status = fs::PropertyListReadStatus::Read;
    Error error;
    if (auto value = fs::readPropertyListFile(path_, options, &status, &error)) {
        stored_ = std::move(*value->dictionaryValue());
    } else if (status == fs::PropertyListReadStatus::Unreadable ||
               status == fs::PropertyListReadStatus::CorruptNotKept) {
        // Its contents are unknown and kept nowhere else: a write would lose them.
        unsafeToReplace_ = error;
    }
}

Dictionary PreferenceDomainStore::mergedLocked() const {
    Dictionary merged = stored_;
    for (const auto& [key, value] : changes_) {
        if (value) {
            merged.insert_or_assign(key, *value);
        } else {
            merged.erase(key);
        }
    }
    return merged;
}

std::optional<Value> PreferenceDomainStore::value(std::string_view key) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (auto change = changes_.find(key); change != changes_.end()) return change->second;
    if (auto found = stored_.find(key); found != stored_.end()) return found->second;
    return std::nullopt;
}

Dictionary PreferenceDomainStore::values() {
    std::lock_guard lock(mutex_);
    refreshLocked();
    return mergedLocked();
}

void PreferenceDomainStore::set(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    std::optional<Value> change;
    if (!value.isNull()) change = std::move(value);
    changes_.insert_or_assign(std::string(key), std::move(change));
}

fs::WriteOptions PreferenceDomainStore::writeOptionsLocked(const CreationSettings& settings) const {
    fs::WriteOptions options;
    options.mode = settings.fileMode;
    options.uid = settings.owner.uid;
    options.gid = settings.owner.gid;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Rewriting must not take the file away from whoever owns it.
        options.mode = st.st_mode & 0777;
        options.uid.reset();
        options.gid.reset();
        if (::geteuid() == 0) {
            options.uid = st.st_uid;
            options.gid = st.st_gid;
        }
    }
    return options;
}

bool PreferenceDomainStore::synchronize(const CreationSettings& settings, Error* error) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    if (changes_.empty()) return true;
    Dictionary merged = mergedLocked();
    if (merged == stored_) {
        changes_.clear();
        return true;
    }
    if (unsafeToReplace_) {
        // A fix (new permissions, a new file) changes the stamp, so the next
        // attempt reads again.
        if (error) *error = *unsafeToReplace_;
        return false;
    }
    if (!fs::createDirectories(path_.parent_path(), settings.folderMode, settings.owner, error)) return false;
    if (!fs::writePropertyListFile(path_, Value(merged), writeOptionsLocked(settings), error)) return false;
    stored_ = std::move(merged);
    changes_.clear();
    // Read again next time rather than trust a stamp taken after the rename,
    // which could already be another writer's.
    stamp_.reset();
    return true;
}

}  // namespace platform
