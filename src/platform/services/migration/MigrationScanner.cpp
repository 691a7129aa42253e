/*
 * Answers a client's questions about migration sources described in a file, and simulates mounting
 * them, adding shares and opening older backups. The file's entries are never changed here: mount,
 * unmount and the unlock thread write their results to overlays_ through setState, and describe
 * merges file and overlay into the record sent out. Added shares and systems made from dated
 * backups live in memory beside the file's list, and find searches them together. mutex_ guards
 * this shared state; helpers that lock it themselves must be called without it held, and
 * notifications go out after it is released.
 */
#include "platform/services/migration/MigrationScanner.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/migration/MigrationBusNames.h"
#include "platform/migration/MigrationScannerBusNames.h"
#include "platform/services/migration/MigrationSources.h"
#include "platform/services/migration/MigrationStateStore.h"
#include "platform/storage/UnlockedVolumes.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform::services::migration {

using namespace platform::migration;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Reply;

namespace {

std::string text(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

// The fallback serves both for a missing key and for a value that wholeNumber does not accept.
std::int64_t number(const Value& dictionary, std::string_view key, std::int64_t fallback = 0) {
    const Value* value = dictionary.find(key);
    return value ? wholeNumber(*value).value_or(fallback) : fallback;
}

bool flag(const Value& dictionary, std::string_view key, bool fallback = false) {
    const Value* value = dictionary.find(key);
    return value ? value->truthValue() : fallback;
}

// This is the key for overlays_, find and the calls from clients, so a source without an ID is
// addressed by its Name.
std::string identifier(const Value& source) {
    std::string id = text(source, "ID");
    return id.empty() ? text(source, "Name") : id;
}

// The scheme and host of "scheme://host/path"; nothing for another form.
std::optional<std::pair<std::string, std::string>> schemeAndHost(const std::string& url) {
    // An empty scheme is refused as well as a missing separator. Without a slash after the host,
    // find gives npos and substr takes the whole rest.
    auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    auto rest = url.substr(colon + 3);
    return std::make_pair(url.substr(0, colon), rest.substr(0, rest.find('/')));
}

// The address without a user name and password: the share's identifier, and what may be logged.
std::string withoutUserInfo(const std::string& url) {
    auto start = url.find("://");
    if (start == std::string::npos) return url;
    start += 3;
    const auto end = url.find('/', start);
    const auto at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

// The dated backups of a backed-up system as the framework's records, newest first.
Array datedBackupRecords(const Value& source, const std::string& id) {
    std::vector<Date> dates;
    if (const Value* list = source.find("DatedBackups"); list && list->arrayValue())
        for (const Value& backup : *list->arrayValue())
            if (const Value* date = backup.find("BackupDate"); date && date->dateValue()) dates.push_back(*date->dateValue());
    // The order matters below: index 0 is taken as the latest backup and gets the system's plain
    // identifier.
    std::sort(dates.begin(), dates.end(), [](Date a, Date b) { return a.unixSeconds() > b.unixSeconds(); });
    const std::string name = text(source, "Name");
    const std::string mountPoint = text(source, "MountPoint").empty() ? "/Volumes/" + name : text(source, "MountPoint");
    const std::string disk = text(source, "DiskID").empty() ? std::string("disk4s2") : text(source, "DiskID");
    Array records;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        // With identifier "A" and three dates, volume_info is "A" for the newest, then "A@"
        // followed by the ISO date for the two older ones. createSystemForBackup depends on this:
        // the plain form is found as the system itself, the dated form has to be matched against
        // these records.
        Value record = Value::dictionary({
            {"mount_point", mountPoint},
            {"daDisk_id", disk},
            {"remoteDisk_id", text(source, "RemoteDiskID")},
            {"volume_info", i == 0 ? id : id + "@" + dates[i].iso8601()},
            {"backup_date", dates[i]},
        });
        if (i == 0) record["is_latest"] = true;
        records.push_back(std::move(record));
    }
    return records;
}

// Adds a source before its children, at any depth, so a search through the result meets the parent
// first. The copied parent still contains its children.
void collect(const Value& source, Array& out) {
    out.push_back(source);
    if (const Value* children = source.find("Children"); children && children->arrayValue())
        for (const Value& child : *children->arrayValue()) collect(child, out);
}

}  // namespace

// The passcode is drawn once per scanner. nearbyResponses hands it out and mount compares against
// it, so it has to stay the same for the scanner's lifetime.
MigrationScanner::MigrationScanner(std::shared_ptr<MigrationSources> sources)
    : sources_(std::move(sources)), passcode_(UUID::random().string()) {}

MigrationScanner::~MigrationScanner() {
    // The flag must be set before the join, or the join could last until the unlock wait runs out.
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // would terminate the process.
    ending_ = true;
    if (unlockWait_.joinable()) unlockWait_.join();
}

std::filesystem::path MigrationScanner::selectionPath() { return MigrationStateStore::folder() / "selection.plist"; }

void MigrationScanner::registerOperations(ipc::ExportedInterface& interface, Listen listen, Notify notify) {
    notify_ = std::move(notify);
    interface.on("scannerAttach", In<>{}, Out<Value>{}, [this, listen](const CallContext& caller, Reply<Value> reply) {
        // The caller is made a listener before the list is built, so a change that falls between
        // the two reaches it as an event instead of being missed.
        listen(caller.sender);
        reply(systems());
    });
    interface.on("advertiseToNearbyDevices", In<>{}, Out<bool>{}, [this, listen](const CallContext& caller, Reply<bool> reply) {
        listen(caller.sender);
        reply(true);
        // The devices nearby answer the advertisement, after it began.
        if (notify_)
            for (const Value& response : nearbyResponses()) notify_(response);
    });
    // Registers a call that takes one identifier and answers a bool; a value that is not a string
    // answers false without reaching the work. The reference to interface is used during
    // registration only, while the stored handler keeps its own copy of work.
    auto idCall = [this, &interface](const char* selector, std::function<bool(MigrationScanner&, const std::string&)> work) {
        interface.on(selector, In<Value>{}, Out<bool>{}, [this, work](const CallContext&, Value id, Reply<bool> reply) {
            reply(id.stringValue() && work(*this, *id.stringValue()));
        });
    };
    idCall("mountSystem:", [](MigrationScanner& s, const std::string& id) { return s.mount(id, std::nullopt); });
    idCall("unmountSystem:", [](MigrationScanner& s, const std::string& id) { return s.unmount(id); });
    idCall("setFinalSelection:", [](MigrationScanner& s, const std::string& id) { return s.setFinalSelection(id); });
    idCall("addRemoteShare:", [](MigrationScanner& s, const std::string& url) { return s.addRemoteShare(url); });
    interface.on("mountSystem:withCredentials:", In<Value, std::optional<Secret>>{}, Out<bool>{},
                 [this](const CallContext&, Value id, std::optional<Secret> secret, Reply<bool> reply) {
                     // Unlike plain mountSystem:, this form answers false when no secret comes
                     // with it, and mount is not tried.
                     reply(id.stringValue() && secret && mount(*id.stringValue(), secret));
                 });
    interface.on("createSystemForBackup:", In<Value>{}, Out<Value>{},
                 [this](const CallContext&, Value record, Reply<Value> reply) { reply(createSystemForBackup(record)); });
    interface.on("probeScheme:", In<Value>{}, Out<Value>{}, [this](const CallContext&, Value host, Reply<Value> reply) {
        reply(Value(host.stringValue() ? probeScheme(*host.stringValue()) : std::string()));
    });
}

// Builds the record clients see for a source and, by recursion, its children. It reads overlays_
// without locking, so the caller must hold mutex_.
Value MigrationScanner::describe(const Value& source) const {
    const std::string id = identifier(source);
    const std::int64_t kind = number(source, "Kind");
    // Without a State in the file, kinds 7, 8, 10 and 11 start at 0 and the others at 3, the state
    // reported as mounted.
    std::int64_t state = number(source, "State", kind == 10 || kind == 11 || kind == 8 || kind == 7 ? 0 : 3);
    std::optional<std::int64_t> stateError;
    if (source.find("StateError")) stateError = number(source, "StateError");
    // This default looks at the file's state, before the overlay is applied: a source at 3 counts
    // its TotalSystems, another counts 0. A count in the overlay replaces it below.
    std::int64_t found = number(source, "FoundSystems", state == 3 ? number(source, "TotalSystems") : 0);
    // What happened at run time wins over the file, field by field; a field the overlay leaves
    // unset keeps the file's value.
    if (auto overlay = overlays_.find(id); overlay != overlays_.end()) {
        if (overlay->second.state) state = *overlay->second.state;
        if (overlay->second.stateError) stateError = overlay->second.stateError;
        if (overlay->second.foundSystems) found = *overlay->second.foundSystems;
    }
    Value out = Value::dictionary({
        {"ID", id},
        {"Name", text(source, "Name")},
        {"Kind", kind},
        {"State", state},
        {"Mounted", state == 3},
        {"Ineligible", flag(source, "Ineligible")},
        {"ClientInstallation", flag(source, "ClientInstallation", true)},
        {"BetaProgram", number(source, "BetaProgram")},
        {"Network", kind == 10 || kind == 11},
        {"RemoteShare", kind == 6},
        {"Bundle", kind == 8},
        {"Backup", source.find("BackupDate") != nullptr || !text(source, "VolumeName").empty() || source.find("DatedBackups") != nullptr},
        {"Encrypted", flag(source, "Encrypted")},
        {"FoundSystems", found},
        {"TotalSystems", number(source, "TotalSystems")},
        {"FileProviderBusy", flag(source, "FileProviderBusy")},
        {"SourceKnowsPasscode", flag(source, "SourceKnowsPasscode")},
        {"NearbyHint", flag(source, "NearbyHint")},
        {"NetworkState", number(source, "NetworkState")},
        {"HasAction", kind == 1 || kind == 7 || kind == 8 || kind == 13},
    });
    if (stateError) out["StateError"] = *stateError;
    // These keys are left out when empty, so a client can take their presence as meaning there is
    // text.
    for (const char* key : {"IneligibilityReason", "StateText", "Version", "VolumeName", "SystemName"})
        if (!text(source, key).empty()) out[key] = text(source, key);
    if (const Value* date = source.find("BackupDate"); date && date->isDate()) out["BackupDate"] = *date;
    if (Array dated = datedBackupRecords(source, id); !dated.empty()) out["DatedBackups"] = Value(std::move(dated));
    if (const Value* children = source.find("Children"); children && children->arrayValue()) {
        Array described;
        // Each child looks up its own overlay by its own identifier, so mounting a parent does not
        // change the state shown for its children.
        for (const Value& child : *children->arrayValue()) described.push_back(describe(child));
        out["Children"] = Value(std::move(described));
    }
    return out;
}

// Gives the top level only: the file's systems, then the added shares. Systems made from backups
// are not among them, so they do not appear in systems(), though find reaches them.
Array MigrationScanner::allSources() {
    Value document = sources_->document();
    Array top;
    if (const Value* list = document.find("Systems"); list && list->arrayValue()) top = *list->arrayValue();
    std::lock_guard lock(mutex_);
    for (const Value& share : addedShares_) top.push_back(share);
    return top;
}

Value MigrationScanner::systems() {
    // allSources takes mutex_ itself, so it has to finish before the lock below is taken for
    // describe.
    Array top = allSources();
    Array out;
    std::lock_guard lock(mutex_);
    for (const Value& source : top) out.push_back(describe(source));
    return Value(std::move(out));
}

// Looks through the file's systems with their children, then added shares, then systems made from
// backups; the first match wins when identifiers repeat. The result is a copy, without the
// overlay.
std::optional<Value> MigrationScanner::find(const std::string& id) {
    Array all;
    for (const Value& source : allSources()) collect(source, all);
    {
        std::lock_guard lock(mutex_);
        for (const Value& created : createdSystems_) all.push_back(created);
    }
    for (const Value& source : all)
        if (identifier(source) == id) return source;
    return std::nullopt;
}

void MigrationScanner::setState(const std::string& id, std::int64_t state, std::optional<std::int64_t> error,
                                std::optional<std::int64_t> found) {
    {
        std::lock_guard lock(mutex_);
        auto& overlay = overlays_[id];
        overlay.state = state;
        // Storing 0 instead of nothing makes the overlay's error count as set, so a state change
        // without an error also hides a StateError given in the file.
        overlay.stateError = error.value_or(0);
        // Without a new count, the one from an earlier change stays in the overlay.
        if (found) overlay.foundSystems = found;
    }
    // Called after the lock's scope has closed, because changed locks mutex_ again through find
    // and for describe.
    changed(id);
}

void MigrationScanner::changed(const std::string& id) {
    auto source = find(id);
    if (!source || !notify_) return;
    Value described;
    {
        std::lock_guard lock(mutex_);
        described = describe(*source);
    }
    // Sent without the lock, so a listener may call back into the scanner. The record is described
    // afresh and carries the overlay as it stands by then.
    notify_(Value::dictionary({{"Event", kScannerEventChanged}, {"KeyPath", "state"}, {"System", described}}));
}

// The result says whether the source is known, not whether it was mounted: a failed mount also
// returns true, and the outcome arrives as state events. State 1 is published first, then 3 for
// success or 4 with an error number.
bool MigrationScanner::mount(const std::string& id, const std::optional<Secret>& credentials) {
    auto source = find(id);
    if (!source) return false;
    const std::int64_t kind = number(*source, "Kind");
    // These are the kinds describe reports as Network. They are settled inside this branch and do
    // not reach the volume and password checks below.
    if (kind == 10 || kind == 11) {
        if (text(*source, "Connection") == "unreachable") {
            setState(id, 1, std::nullopt);
            setState(id, 4, 1);
            return true;
        }
        // The passcode given must equal the one this scanner sent out in nearbyResponses; a
        // different one ends in state 4 with error 2.
        if (flag(*source, "AnswersNearbyDevice") && credentials && credentials->reveal() != passcode_) {
            log_.write(log::Level::Error, fmt::format("The nearby source {} refused the passcode given", id));
            setState(id, 1, std::nullopt);
            setState(id, 4, 2);
            return true;
        }
        setState(id, 1, std::nullopt);
        setState(id, 3, std::nullopt);
        return true;
    }
    setState(id, 1, std::nullopt);
    if (const std::string volume = text(*source, "LockedVolume");
        !volume.empty() && !storage::UnlockedVolumes::contains(volume)) {
        // The outcome comes later from the waiting thread, so the source stays in state 1 when
        // this call returns.
        awaitUnlock(*source, volume);
        return true;
    }
    if (flag(*source, "MountFails")) {
        setState(id, 4, 1);
        return true;
    }
    if (flag(*source, "Encrypted")) {
        // Missing credentials count as a mismatch, so mounting an encrypted source without a
        // password ends in state 4 with error 2, as a wrong password does.
        const bool matches = credentials && directory::PasswordVerifier::verify(*credentials, text(*source, "PasswordVerifier"));
        if (!matches) {
            log_.write(log::Level::Error, fmt::format("The encrypted source {} stays locked: the password does not match", id));
            setState(id, 4, 2);
            return true;
        }
    }
    // The count of systems found is published together with the mounted state, so a listener sees
    // both in one event.
    setState(id, 3, std::nullopt, number(*source, "TotalSystems"));
    return true;
}

void MigrationScanner::awaitUnlock(const Value& source, const std::string& volume) {
    const std::string id = identifier(source);
    log_.write(log::Level::Default, fmt::format("The source {} is locked: asking for its volume {} to be unlocked", id, volume));
    if (notify_) {
        Value described;
        {
            std::lock_guard lock(mutex_);
            described = describe(source);
        }
        notify_(Value::dictionary({{"Event", kScannerEventUnlockVolume}, {"Volume", volume}, {"System", described}}));
    }
    // One wait runs at a time. The exchange sets the flag and reads the old value in one step, so
    // of two simultaneous callers just one goes on; the other has merely sent the request to
    // unlock.
    if (awaitingUnlock_.exchange(true)) return;
    // An earlier wait may have finished without being joined, and assigning to a joinable
    // std::thread would terminate the process.
    if (unlockWait_.joinable()) unlockWait_.join();
    // Taken before the thread starts, because source is a reference that may not outlive this
    // call.
    const std::int64_t systems = number(source, "TotalSystems");
    unlockWait_ = std::thread([this, id, volume, systems] {
        const auto until = std::chrono::steady_clock::now() + kUnlockBound;
        bool unlocked = false;
        // The volume is checked before the clock, so an unlock during the last 100 ms pause still
        // counts even if the time has run out. The steady clock keeps the bound independent of
        // changes to the system time.
        while (!ending_ && !(unlocked = storage::UnlockedVolumes::contains(volume)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        awaitingUnlock_ = false;
        // When the scanner is being destroyed, the thread leaves without publishing a state.
        if (ending_) return;
        if (!unlocked) {
            log_.write(log::Level::Error, fmt::format("The source {} stays locked: its volume was not unlocked", id));
            setState(id, 4, 2);
            return;
        }
        log_.write(log::Level::Default, fmt::format("The volume {} of the source {} is unlocked", volume, id));
        setState(id, 3, std::nullopt, systems);
    });
}

bool MigrationScanner::unmount(const std::string& id) {
    if (!find(id)) return false;
    setState(id, 0, std::nullopt);
    return true;
}

bool MigrationScanner::setFinalSelection(const std::string& id) {
    auto source = find(id);
    if (!source) return false;
    {
        std::lock_guard lock(mutex_);
        finalSelection_ = id;
    }
    Error error;
    // Folder and file are created for their owner alone, with modes 0700 and 0600. A failure of
    // either step makes the call answer false.
    if (!fs::createDirectories(MigrationStateStore::folder(), 0700, {}, &error)) return false;
    fs::WriteOptions options;
    options.mode = 0600;
    const bool written = fs::writePropertyListFile(
        selectionPath(),
        Value::dictionary({{"FinalSelection", id}, {"Name", text(*source, "Name")}, {"Kind", number(*source, "Kind")}}),
        options, &error);
    if (!written) log_.write(log::Level::Error, fmt::format("The final selection was not recorded: {}", error.description()));
    return written;
}

bool MigrationScanner::addRemoteShare(const std::string& typed) {
    // The address is compared exactly, after any user name and password are removed, so the same
    // share typed with and without them gets one identifier.
    const std::string url = withoutUserInfo(typed);
    Value document = sources_->document();
    const Value* table = document.find("Shares");
    if (!table || !table->arrayValue()) return false;
    for (const Value& share : *table->arrayValue()) {
        if (text(share, "URL") != url) continue;
        Value added = share;
        // The address becomes the identifier and Kind 6 makes describe report a RemoteShare; both
        // replace whatever the table's entry says.
        added["ID"] = url;
        added["Kind"] = 6;
        if (text(added, "Name").empty()) added["Name"] = url;
        {
            // The search for a duplicate and the insertion share one lock, so two calls at once
            // cannot add a share twice. A share already added answers true without a second event.
            std::lock_guard lock(mutex_);
            for (const Value& known : addedShares_)
                if (identifier(known) == url) return true;
            addedShares_.push_back(added);
        }
        Value described;
        {
            std::lock_guard lock(mutex_);
            described = describe(added);
        }
        if (notify_) notify_(Value::dictionary({{"Event", kScannerEventAdded}, {"System", described}}));
        return true;
    }
    log_.write(log::Level::Info, "No share answers at the address given");
    return false;
}

// Turns a backup record, as made by datedBackupRecords, back into a source. An empty dictionary is
// the answer when volume_info is missing or nothing matches.
Value MigrationScanner::createSystemForBackup(const Value& record) {
    const std::string volume = text(record, "volume_info");
    if (volume.empty()) return Value::dictionary();
    if (auto known = find(volume)) {  // the newest backup is its system; an older one made before
        std::lock_guard lock(mutex_);
        return describe(*known);
    }
    Array all;
    for (const Value& source : allSources()) collect(source, all);
    for (const Value& source : all) {
        const std::string id = identifier(source);
        for (const Value& dated : datedBackupRecords(source, id)) {
            if (text(dated, "volume_info") != volume) continue;
            bool matches = true;
            for (const char* key : {"mount_point", "daDisk_id", "remoteDisk_id"})
                matches = matches && text(dated, key) == text(record, key);
            // Same volume_info but another disk or mount point: this source is given up and the
            // search continues with the next one.
            if (!matches) break;
            // The system as it was backed up at that date: the same users and files.
            Value created = source;
            Value described;
            // The copy stands for one date, so it must not list the dated backups of its origin
            // again.
            if (Dictionary* fields = created.dictionaryValue()) fields->erase("DatedBackups");
            created["ID"] = volume;
            created["Kind"] = 5;
            created["State"] = 3;
            created["BackupDate"] = *dated.find("backup_date");
            {
                std::lock_guard lock(mutex_);
                // Described before the push, since created is moved from there. Once stored, the
                // system answers to its volume_info in find, so a repeated request returns it
                // instead of making another.
                described = describe(created);
                createdSystems_.push_back(std::move(created));
            }
            log_.write(log::Level::Info, fmt::format("Made a source for the backup of {} at {}", id,
                                                     dated.find("backup_date")->dateValue()->iso8601()));
            return described;
        }
    }
    log_.write(log::Level::Info, "No dated backup answers the record given");
    return Value::dictionary();
}

std::vector<Value> MigrationScanner::nearbyResponses() {
    std::vector<Value> out;
    // The list is built before the loop body first runs, so the lock allSources takes is released
    // by the time the body locks for describe and overlays_.
    for (const Value& source : allSources()) {
        const std::int64_t kind = number(source, "Kind");
        if ((kind != 10 && kind != 11) || !flag(source, "AnswersNearbyDevice")) continue;
        std::lock_guard lock(mutex_);
        out.push_back(Value::dictionary(
            {{"Event", kScannerEventNearbyResponse}, {"System", describe(source)}, {"Passcode", passcode_}}));
    }
    return out;
}

std::string MigrationScanner::probeScheme(const std::string& name) {
    // A bare "host/path" is probed by its host.
    const std::string host = name.substr(0, name.find('/'));
    Value document = sources_->document();
    const Value* table = document.find("Shares");
    if (!table || !table->arrayValue()) return {};
    for (const Value& share : *table->arrayValue()) {
        auto parts = schemeAndHost(text(share, "URL"));
        // The host must match in full, and the first share that does decides the scheme; an empty
        // string means none did.
        if (parts && parts->second == host) return parts->first;
    }
    return {};
}

}  // namespace platform::services::migration
