/*
 * Keeps the list of migration sources in step with the framework's scanner and passes changes on.
 * Answers and notices from the bus client are moved to the main queue by onMain(), where they
 * alter the source objects and then tell listeners through notify(). An object is updated in
 * place, so pointers handed out earlier go on showing the current state. Requests go the other
 * way, straight to the client; a refused mount comes back as the source's failed state. Use make()
 * or shared(), since the client is only created by attach().
 */
#include "migration/source/MigrationFrameworkScanner.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/migration/MigrationScannerBusNames.h"

#include <algorithm>

namespace {

// A missing or non-string name gives an empty string, so the caller needs no check of its own.
std::string eventName(const platform::Value& event) {
    const platform::Value* name = event.find("Event");
    return name && name->stringValue() ? *name->stringValue() : std::string();
}

// Searches depth first, each source before its children, and the first match wins. With A holding
// A1, followed by B, a search for A1 compares A, then A1, and never reaches B.
SourceSystemPtr findIn(const std::vector<SourceSystemPtr>& systems, const std::string& identifier) {
    for (const auto& system : systems) {
        if (system->identifier == identifier) return system;
        if (auto child = findIn(system->children, identifier)) return child;
    }
    return nullptr;
}

// Removes every entry for the given object, and expired ones along the way. This also works from
// that object's destructor: its weak pointers no longer lock by then, so the entry counts as
// expired.
template <typename T>
void dropExpired(std::vector<std::weak_ptr<T>>& list, const T* gone) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [gone](const std::weak_ptr<T>& weak) {
                                  auto strong = weak.lock();
                                  return !strong || strong.get() == gone;
                              }),
               list.end());
}

}  // namespace

// Two steps, because weak_from_this() gives nothing until a shared_ptr owns the scanner; attaching
// in the constructor would hand the client an empty listener.
std::shared_ptr<MigrationFrameworkScanner> MigrationFrameworkScanner::make(std::string busAddress) {
    auto scanner = std::make_shared<MigrationFrameworkScanner>(Token{});
    scanner->attach(std::move(busAddress));
    return scanner;
}

// The static holds a strong reference, so this scanner lives until the process ends.
std::shared_ptr<MigrationFrameworkScanner> MigrationFrameworkScanner::shared() {
    static const std::shared_ptr<MigrationFrameworkScanner> scanner = make();
    return scanner;
}

void MigrationFrameworkScanner::attach(std::string busAddress) {
    client_ = platform::migration::MigrationScannerClient::make(weak_from_this(), std::move(busAddress));
    client_->attach([weak = weak_from_this()](platform::Value systems) {
        if (auto self = weak.lock())
            self->onMain([systems](MigrationFrameworkScanner& scanner) { scanner.applySystems(systems); });
    });
}

// Always queues, even when called on the main queue, so the work runs after the current call
// returns. Work whose scanner is gone by then is dropped.
void MigrationFrameworkScanner::onMain(std::function<void(MigrationFrameworkScanner&)> work) {
    platform::DispatchQueue::main()->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// Adding the same client twice means it is told twice; a single removeClient() takes out both
// entries.
void MigrationFrameworkScanner::addClient(std::weak_ptr<MigrationScannerClient> client) { clients_.push_back(client); }

void MigrationFrameworkScanner::removeClient(const MigrationScannerClient* client) { dropExpired(clients_, client); }

void MigrationFrameworkScanner::addListener(std::weak_ptr<SourceScannerListener> listener) {
    listeners_.push_back(listener);
}

void MigrationFrameworkScanner::removeListener(const SourceScannerListener* listener) {
    dropExpired(listeners_, listener);
}

// Filters top-level sources only, in the order they were found; children come along with their
// parent. For kinds 11 and 3, WindowsOnly gives the first, ExcludingWindows the second and All
// gives both.
std::vector<SourceSystemPtr> MigrationFrameworkScanner::displaySystems() const {
    std::vector<SourceSystemPtr> shown;
    for (const auto& system : systems_) {
        const bool windows = system->kind == 11;
        if (filter_ == SourceDisplayFilter::WindowsOnly && !windows) continue;
        if (filter_ == SourceDisplayFilter::ExcludingWindows && windows) continue;
        shown.push_back(system);
    }
    return shown;
}

// Ignores the display filter, so a source the picker hides can still be found here, as can one
// made for a backup.
SourceSystemPtr MigrationFrameworkScanner::systemWithIdentifier(const std::string& identifier) const {
    if (auto known = findIn(systems_, identifier)) return known;
    return findIn(created_, identifier);
}

void MigrationFrameworkScanner::setDisplayFilter(SourceDisplayFilter filter) {
    // Setting the same filter again must not make listeners reload their lists.
    if (filter_ == filter) return;
    filter_ = filter;
    notify([](SourceScannerListener& listener) { listener.displaySystemsChanged(); });
}

void MigrationFrameworkScanner::mount(const SourceSystemPtr& system) {
    if (!system) return;
    // Captures the identifier and not the object, so the answer is applied to whatever source is
    // known under it at that time, or to none if it has been removed.
    client_->mount(system->identifier, [weak = weak_from_this(), id = system->identifier](bool accepted) {
        if (auto self = weak.lock())
            self->onMain([id, accepted](MigrationFrameworkScanner& scanner) { scanner.mountAnswered(id, accepted); });
    });
}

void MigrationFrameworkScanner::mountWithCredentials(const SourceSystemPtr& system, platform::Secret credentials) {
    if (!system) return;
    client_->mountWithCredentials(
        system->identifier, std::move(credentials), [weak = weak_from_this(), id = system->identifier](bool accepted) {
            if (auto self = weak.lock())
                self->onMain([id, accepted](MigrationFrameworkScanner& scanner) { scanner.mountAnswered(id, accepted); });
        });
}

// Turns a refused mount into a change like any other. A source that already failed is left alone,
// so listeners hear of the failure once even if a state notice came first.
void MigrationFrameworkScanner::mountAnswered(const std::string& identifier, bool accepted) {
    if (accepted) return;  // the outcome arrives as state notices
    auto system = systemWithIdentifier(identifier);
    if (!system || system->state == SourceStateFailed) return;
    // Starts from the source's current value, so the update keeps its other keys and changes only
    // these three.
    platform::Value failed = system->value();
    failed["State"] = std::int64_t{SourceStateFailed};
    failed["StateError"] = std::int64_t{1};
    failed["Mounted"] = false;
    system->update(failed);
    notify([system](SourceScannerListener& listener) { listener.systemChanged("state", system); });
}

void MigrationFrameworkScanner::unmount(const SourceSystemPtr& system) {
    if (system) client_->unmount(system->identifier, [](bool) {});
}

void MigrationFrameworkScanner::setFinalSelection(const std::string& identifier) {
    // Recorded without waiting for the framework, whose answer is ignored, so isFinalSelection()
    // is right as soon as this returns.
    finalSelection_ = identifier;
    client_->setFinalSelection(identifier, [](bool) {});
}

// False for a null source and as long as nothing has been selected.
bool MigrationFrameworkScanner::isFinalSelection(const SourceSystemPtr& system) const {
    return system && finalSelection_ && *finalSelection_ == system->identifier;
}

void MigrationFrameworkScanner::addRemoteShare(const std::string& url) { client_->addRemoteShare(url, [](bool) {}); }

// The answer reaches the caller on the main queue. If the scanner is gone first, done is never
// called.
void MigrationFrameworkScanner::probeScheme(const std::string& host, std::function<void(std::string)> done) {
    client_->probeScheme(host, [weak = weak_from_this(), done = std::move(done)](std::string scheme) {
        if (auto self = weak.lock())
            self->onMain([done, scheme](MigrationFrameworkScanner&) { done(scheme); });
    });
}

void MigrationFrameworkScanner::createSystemForBackup(const platform::Value& record,
                                                      std::function<void(std::string)> done) {
    client_->createSystemForBackup(record, [weak = weak_from_this(), done = std::move(done)](platform::Value source) {
        auto self = weak.lock();
        if (!self) return;
        self->onMain([done, source](MigrationFrameworkScanner& scanner) {
            const platform::Value* id = source.find("ID");
            // Without a usable identifier nothing is stored, and the caller gets an empty string
            // as the sign of failure.
            if (!id || !id->stringValue() || id->stringValue()->empty()) {
                done({});
                return;
            }
            // A repeated request for the same backup refreshes the existing object instead of
            // adding a second one under the same identifier.
            if (auto known = scanner.systemWithIdentifier(*id->stringValue()))
                known->update(source);
            else
                scanner.created_.push_back(MigrationSourceSystem::fromValue(source));
            // Called last, so the caller can look the source up by this identifier straight away.
            done(*id->stringValue());
        });
    });
}

void MigrationFrameworkScanner::advertiseToNearbyDevices() { client_->advertiseToNearbyDevices([](bool) {}); }

// Arrives on the connection queue, so the event is captured by value and nothing of the scanner is
// changed before the main queue is reached.
void MigrationFrameworkScanner::scannerEvent(const platform::Value& event) {
    onMain([event](MigrationFrameworkScanner& scanner) { scanner.applyEvent(event); });
}

void MigrationFrameworkScanner::scannerConnectionLost() {
    onMain([](MigrationFrameworkScanner& scanner) {
        for (const auto& weak : scanner.clients_)
            if (auto client = weak.lock()) client->daemonConnectionLost();
        scanner.notify([](SourceScannerListener& listener) { listener.scannerDaemonConnectionLost(); });
    });
}

// Applies the list received on attaching. Listeners get one change of the whole list, not a
// systemAdded() for each source.
void MigrationFrameworkScanner::applySystems(const platform::Value& systems) {
    attached_ = true;
    if (const platform::Array* list = systems.arrayValue())
        for (const platform::Value& item : *list) {
            auto system = MigrationSourceSystem::fromValue(item);
            // A source may already be known from a notice or from earlier in this list; its object
            // is kept, as others may hold it. A list of A, A, B adds two sources.
            if (systemWithIdentifier(system->identifier)) continue;
            systems_.push_back(system);
        }
    notify([](SourceScannerListener& listener) { listener.displaySystemsChanged(); });
}

// A notice is dropped unless it describes a system whose ID is a string; that is checked before
// its name is looked at.
void MigrationFrameworkScanner::applyEvent(const platform::Value& event) {
    const std::string name = eventName(event);
    const platform::Value* described = event.find("System");
    if (!described) return;
    const platform::Value* idValue = described->find("ID");
    if (!idValue || !idValue->stringValue()) return;
    const std::string id = *idValue->stringValue();
    if (name == platform::migration::kScannerEventAdded) {
        // A source that came with the first list may be announced again, and must not appear
        // twice.
        if (systemWithIdentifier(id)) return;
        auto system = MigrationSourceSystem::fromValue(*described);
        systems_.push_back(system);
        notify([system](SourceScannerListener& listener) { listener.systemAdded(system); });
        notify([](SourceScannerListener& listener) { listener.displaySystemsChanged(); });
    } else if (name == platform::migration::kScannerEventRemoved) {
        auto system = systemWithIdentifier(id);
        if (!system) return;
        // Erased before listeners are told, so displaySystems() no longer returns it when they
        // ask. The local pointer keeps the object alive for the calls below.
        systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
        notify([system](SourceScannerListener& listener) { listener.systemRemoved(system); });
        notify([](SourceScannerListener& listener) { listener.displaySystemsChanged(); });
    } else if (name == platform::migration::kScannerEventChanged) {
        auto system = systemWithIdentifier(id);
        if (!system) return;
        // Updated before the notice goes out, because listeners receive the object and read the
        // new state from it.
        system->update(*described);
        const platform::Value* keyPath = event.find("KeyPath");
        // A change that names no key is reported as "state", the key mountAnswered() uses too.
        const std::string key = keyPath && keyPath->stringValue() ? *keyPath->stringValue() : "state";
        notify([system, key](SourceScannerListener& listener) { listener.systemChanged(key, system); });
    } else if (name == platform::migration::kScannerEventUnlockVolume) {
        const platform::Value* volume = event.find("Volume");
        if (!volume || !volume->stringValue() || volume->stringValue()->empty()) return;
        // Works on a copy, so a client may add or remove clients while it is being told.
        auto clients = clients_;
        for (const auto& weak : clients)
            if (auto client = weak.lock()) client->unlockSystemWithPrimaryID(*volume->stringValue());
    } else if (name == platform::migration::kScannerEventNearbyResponse) {
        auto system = systemWithIdentifier(id);
        if (!system) return;
        // Stored before listeners are told, so they can read it with nearbyDevicePasscode(). A
        // response without a passcode leaves the stored one unchanged.
        if (const platform::Value* passcode = event.find("Passcode"); passcode && passcode->stringValue())
            nearbyDevicePasscode_ = *passcode->stringValue();
        notify([system](SourceScannerListener& listener) { listener.nearbyDeviceResponded(system); });
    }
}

// Goes through a copy, so a listener may add or remove listeners during the call without upsetting
// the loop. One added meanwhile is first told next time; one removed meanwhile may still be told
// in this round if it is alive.
void MigrationFrameworkScanner::notify(const std::function<void(SourceScannerListener&)>& tell) {
    auto listeners = listeners_;
    for (const auto& weak : listeners)
        if (auto listener = weak.lock()) tell(*listener);
}
