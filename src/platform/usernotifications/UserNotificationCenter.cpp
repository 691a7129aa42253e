/*
 * Keeps the delivered notifications of all centres in one property list. Each operation takes the
 * process-wide mutex, reads the whole file and picks out the array under its own bundle
 * identifier; the two that change something then write the whole file back. Nothing is cached in
 * the object, so two centres with the same identifier see the same list.
 */
#include "platform/usernotifications/UserNotificationCenter.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

#include <algorithm>
#include <mutex>

namespace platform::usernotifications {
namespace {

// One mutex for all centres, since they share one file: with a lock per object, two centres could
// read the same state and the later write would drop the earlier one's change.
std::mutex& stateMutex() {
    static std::mutex mutex;
    return mutex;
}

// Call with stateMutex() held. A file that cannot be read, or whose root is no dictionary, counts
// as an empty state.
Dictionary readState() {
    auto value = fs::readPropertyListFile(UserNotificationCenter::statePath(),
                                          {.noFollow = true, .rootType = Value::Type::Dictionary});
    if (!value || !value->dictionaryValue()) return {};
    return *value->dictionaryValue();
}

void writeState(const Dictionary& state) {
    const auto path = UserNotificationCenter::statePath();
    fs::createDirectories(path.parent_path(), 0755);
    fs::writePropertyListFile(path, Value(state));
}

}  // namespace

Value UserNotification::toValue() const {
    return Value(Dictionary{
        {"Identifier", Value(identifier)},
        {"UserInfo", Value(userInfo)},
        {"Title", Value(title)},
        {"InformativeText", Value(informativeText)},
        {"DisplayStyle", Value(displayStyle)},
        {"IdentityImageStyle", Value(identityImageStyle)},
        {"VanishesOnCancel", Value(vanishesOnCancel)},
        {"HasActionButton", Value(hasActionButton)},
        {"OtherButtonTitle", Value(otherButtonTitle)},
        {"Persistent", Value(persistent)},
        {"IdentityImage", Value(identityImage)},
    });
}

std::filesystem::path UserNotificationCenter::statePath() {
    return fs::underRoot("/var/lib/arvenel/services/usernotifications.plist");
}

void UserNotificationCenter::deliverNotification(const UserNotification& notification) {
    std::lock_guard lock(stateMutex());
    Dictionary state = readState();
    Array delivered;
    if (auto it = state.find(bundleIdentifier_); it != state.end() && it->second.arrayValue())
        delivered = *it->second.arrayValue();
    // Removes the earlier entry with this identifier, and also entries that are no dictionaries.
    // An entry without a string identifier stays. The new notification goes to the end, so a
    // replaced one loses its old place.
    std::erase_if(delivered, [&](const Value& entry) {
        const auto* fields = entry.dictionaryValue();
        if (!fields) return true;
        auto id = fields->find("Identifier");
        return id != fields->end() && id->second.stringValue() && *id->second.stringValue() == notification.identifier;
    });
    delivered.push_back(notification.toValue());
    state.insert_or_assign(bundleIdentifier_, Value(std::move(delivered)));
    writeState(state);
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    std::lock_guard lock(stateMutex());
    Dictionary state = readState();
    // Takes out this centre's key alone; the lists of other identifiers are written back as they
    // were read.
    state.erase(bundleIdentifier_);
    writeState(state);
}

std::vector<Value> UserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(stateMutex());
    const Dictionary state = readState();
    auto it = state.find(bundleIdentifier_);
    if (it == state.end() || !it->second.arrayValue()) return {};
    return *it->second.arrayValue();
}

}  // namespace platform::usernotifications
