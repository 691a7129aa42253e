/*
 * Sets up the files a migration is read from and keeps the events it sends. Building a machine
 * writes four small files for two users and then the property list that offers them as one source,
 * whose Home entries match the folders the files were put in. The running totals of bytes and
 * files grow with each file added, so tests can compare them with what was transferred. Events are
 * stored under a lock and handed out as copies, because they can arrive on another thread than the
 * one that checks them.
 */
#include "MigrationFixture.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/PropertyList.h"

#include <fmt/format.h>
#include <sys/stat.h>

namespace migration_testing {

using namespace platform;

void EventLog::migrationEvent(const Value& event) {
    std::lock_guard lock(mutex);
    received.push_back(event);
}

std::vector<Value> EventLog::events() {
    // The list is copied under the lock, so a caller can go through it while more events arrive.
    std::lock_guard lock(mutex);
    return received;
}

std::vector<Value> EventLog::eventsNamed(const std::string& name) {
    std::vector<Value> out;
    // Works on the copy from events() and takes no lock itself: the mutex is not recursive, and
    // locking it here around that call would block for good.
    for (const auto& event : events())
        if (const Value* kind = event.find("Event"); kind && *kind == Value(name)) out.push_back(event);
    return out;
}

int EventLog::completed() { return static_cast<int>(eventsNamed("Completed").size()); }

// The four files come to 12 + 5000 + 12345 + 8 = 17365 bytes.
MigrationMachine::MigrationMachine() {
    addFile("ada", "Documents/letter.txt", "Dear Grace,\n");
    addFile("ada", "Documents/notes/ideas.md", std::string(5000, 'x'));
    addFile("ada", "Pictures/cat.raw", std::string(12345, '\1'));
    addFile("grace", "Desktop/todo.txt", "compile\n");
    writeSources();
}

void MigrationMachine::writeSources(const Value& hooks, std::int64_t capacity) {
    auto verifier = directory::PasswordVerifier::make(Secret(kAdaPassword));
    Dictionary contents{
        {"Systems",
         Value::array({Value::dictionary(
             {{"Name", kSource},
              {"Kind", 1},
              {"Version", "14.2"},
              {"Network", true},
              {"Users", Value::array({Value::dictionary({{"ShortName", "ada"},
                                                         {"FullName", "Ada Lovelace"},
                                                         {"UID", 501},
                                                         {"Administrator", true},
                                                         {"Verifier", verifier.value_or("")},
                                                         {"Home", "Users/ada"}}),
                                      Value::dictionary({{"ShortName", "grace"},
                                                         {"FullName", "Grace Hopper"},
                                                         {"UID", 502},
                                                         {"Home", "Users/grace"}})})}})})},
        {"Hooks", hooks},
        {"ContentProtection", Value::dictionary({{"Class", "C"}})}};
    // Zero is written as a real capacity; only a negative number leaves the key out.
    if (capacity >= 0) contents.emplace("Capacity", capacity);
    auto path = root.write("/var/lib/arvenel/services/migration.plist", plist::serialize(Value(contents)));
    ::chmod(path.c_str(), 0600);
}

void MigrationMachine::addFile(const std::string& user, const std::string& relative, const std::string& contents) {
    root.write(fmt::format("/srv/migration/{}/Users/{}/{}", kSource, user, relative), contents);
    // Counted per call, so the same path added twice would count as two files.
    bytes += static_cast<std::int64_t>(contents.size());
    files += 1;
}

void MigrationMachine::addManyFiles(const std::string& user, int count) {
    // The number is padded to four digits, as in file-0007.txt, so names sort in the order they
    // were made up to 9999.
    for (int i = 0; i < count; ++i) addFile(user, fmt::format("Many/file-{:04}.txt", i), fmt::format("file {}\n", i));
}

Value MigrationMachine::request(std::vector<std::string> users) {
    Array list;
    // Users are named by short name only, the key that also identifies them in the source's own
    // list.
    for (const auto& user : users) list.push_back(Value::dictionary({{"ShortName", user}}));
    return Value::dictionary({{"Source", kSource}, {"Type", 1}, {"Users", Value(std::move(list))}});
}

}  // namespace migration_testing
