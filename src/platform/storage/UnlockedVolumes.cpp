/*
 * Keeps a list of volume identifiers in a property list, which is read, extended and written back
 * as a whole. Nothing is cached, so a lookup sees what the file holds at that moment.
 */
#include "platform/storage/UnlockedVolumes.h"

#include "platform/foundation/Value.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <algorithm>
#include <mutex>

namespace platform::storage {
namespace {

// Writers in one process add one at a time; the file is replaced whole.
std::mutex& writing() {
    static std::mutex mutex;
    return mutex;
}

Array volumes() {
    auto file = fs::readPropertyListFile(UnlockedVolumes::path(), {.noFollow = true, .rootType = Value::Type::Dictionary});
    const Value* list = file ? file->find("Volumes") : nullptr;
    // A missing file or a malformed list reads as empty, so the next add starts a new list.
    return list && list->arrayValue() ? *list->arrayValue() : Array{};
}

bool holds(const Array& list, const std::string& volume) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Value& known) { return known.stringValue() && *known.stringValue() == volume; });
}

}  // namespace

std::filesystem::path UnlockedVolumes::path() { return fs::underRoot("/var/run/arvenel/volumes/unlocked.plist"); }

bool UnlockedVolumes::add(const std::string& volume) {
    if (volume.empty()) return false;
    // Held from the read to the write: two adds that both read [a] would otherwise write [a, b]
    // and [a, c], losing one.
    std::lock_guard lock(writing());
    Array list = volumes();
    // A repeated add succeeds without touching the file.
    if (holds(list, volume)) return true;
    list.push_back(volume);
    if (!fs::createDirectories(path().parent_path(), 0755)) return false;
    return fs::writePropertyListFile(path(), Value::dictionary({{"Volumes", Value(std::move(list))}}));
}

bool UnlockedVolumes::contains(const std::string& volume) {
    return !volume.empty() && holds(volumes(), volume);
}

}  // namespace platform::storage
