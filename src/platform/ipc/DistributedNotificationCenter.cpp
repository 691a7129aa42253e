/*
 * Carries named notifications, with or without a 64-bit state, between processes as D-Bus signals.
 * A center connects on first use and hands its work to a Link, which emits signals on the bus's
 * loop thread and receives them there through two match rules. Each received signal is compared
 * with the registered observers and passed to the matching ones on their own queues. Without a
 * connection, posts do nothing and registrations return token 0.
 */
#include "platform/ipc/DistributedNotificationCenter.h"

#include "platform/ipc/BusConnection.h"
#include "platform/ipc/detail/BusConnectionImpl.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IObject.h>

#include <vector>

namespace platform::ipc {

// The connection, the object that emits, the match rules that listen, and the observers.
class DistributedNotificationCenter::Link {
public:
    static std::unique_ptr<Link> make(const std::string& busAddress) {
        auto bus = BusConnection::open(busAddress);
        if (!bus)
            return nullptr;
        auto link = std::unique_ptr<Link>(new Link(std::move(bus)));
        try {
            // The object and match rules are in place before start(), so no other thread reads
            // from the connection while they are set up.
            link->setUp();
        } catch (const sdbus::Error&) {
            return nullptr;
        }
        link->bus_->start();
        return link;
    }

    ~Link() {
        // Must come first: it stops the loop thread and waits for it, so received() and queued
        // posts, which hold a bare pointer to this Link, are finished before the members they use
        // go away. The slots and the object then go before the connection they belong to.
        bus_->close();
        signalSlot_.reset();
        stateSlot_.reset();
        object_.reset();
    }

    void post(const std::string& name, std::optional<std::uint64_t> state) {
        // The name and state are captured by value because the task may run after post() has
        // returned.
        bus_->runOnLoop([this, name, state] {
            try {
                // The presence of a state picks the member, not its value: a state of 0 still goes
                // out as a StateNotification.
                auto signal = object_->createSignal(kInterfaceName, state ? "StateNotification" : "Notification");
                signal << name;
                if (state)
                    signal << *state;
                object_->emitSignal(signal);
            } catch (const sdbus::Error&) {
                // The bus is gone: a posted notification is dropped, as with no observer.
            }
        });
    }

    Token add(std::string name, QueuePtr queue, SenderObserver observer, bool wantsSender) {
        std::lock_guard lock(mutex_);
        Token token = nextToken_++;
        observers_.emplace(token, Entry{std::move(name), std::move(queue), std::move(observer), wantsSender});
        return token;
    }

    void remove(Token token) {
        std::lock_guard lock(mutex_);
        // An unknown token, 0 included, removes nothing. A delivery already queued still runs, as
        // it holds its own copy of the observer.
        observers_.erase(token);
    }

private:
    struct Entry {
        std::string name;
        QueuePtr queue;
        SenderObserver observer;
        bool wantsSender = false;
    };

    explicit Link(std::unique_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

    void setUp() {
        auto& connection = bus_->impl().connection();
        object_ = sdbus::createObject(connection, kObjectPath);
        // The signatures must match what post() writes and received() reads: a string, then for
        // the second signal an unsigned 64-bit integer.
        object_->registerSignal(kInterfaceName, "Notification", "s");
        object_->registerSignal(kInterfaceName, "StateNotification", "st");
        object_->finishRegistration();
        // The rule names no sender, so signals from every connection match, including those this
        // one posts.
        std::string rule = std::string("type='signal',interface='") + kInterfaceName + "',member=";
        signalSlot_ = connection.addMatch(rule + "'Notification'", [this](sdbus::Message& m) { received(m, false); });
        stateSlot_ = connection.addMatch(rule + "'StateNotification'", [this](sdbus::Message& m) { received(m, true); });
    }

    // Loop thread.
    void received(sdbus::Message& message, bool withState) {
        std::string name;
        std::uint64_t state = 0;
        try {
            message >> name;
            if (withState)
                message >> state;
        } catch (const sdbus::Error&) {
            // A signal whose contents don't have the expected types is dropped before an observer
            // sees it.
            return;
        }
        // Matches are copied out under the lock and handled after it is released, so add() and
        // remove() don't wait while the bus is asked about the sender.
        std::vector<Entry> matching;
        bool senderWanted = false;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [token, entry] : observers_) {
                // An observer with an empty name receives every notification. With observers for
                // "" and "a", a signal "a" reaches both and a signal "b" only the first.
                if (entry.name.empty() || entry.name == name) {
                    matching.push_back(entry);
                    senderWanted = senderWanted || entry.wantsSender;
                }
            }
        }
        // The sender is looked up once per signal, and only if a matching observer asked for it.
        const Sender sender = senderWanted ? senderOf(message) : Sender{};
        // Observers are queued in order of registration, since the map is sorted by rising token.
        // A plain notification arrives with state 0.
        for (auto& entry : matching)
            entry.queue->async([observer = entry.observer, name, state, sender] { observer(name, state, sender); });
    }

    // Loop thread. The bus tells whose connection sent the signal; a sender
    // that left before the question is nobody.
    Sender senderOf(sdbus::Message& message) {
        Sender sender;
        const std::string unique = message.getSender();
        // Decided by connection name alone, so it holds even when the uid can't be had. An empty
        // name is never taken as our own.
        sender.isSelf = !unique.empty() && unique == bus_->uniqueName();
        try {
            sender.uid = static_cast<std::uint32_t>(message.getCredsUid());
        } catch (const sdbus::Error&) {
            sender.uid.reset();
        }
        return sender;
    }

    std::unique_ptr<BusConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
    sdbus::Slot signalSlot_;
    sdbus::Slot stateSlot_;
    std::mutex mutex_;
    // Starts at 1, which leaves 0 to mean that nothing was registered.
    Token nextToken_ = 1;
    std::map<Token, Entry> observers_;
};

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit. The
    // empty address selects the system bus.
    static DistributedNotificationCenter* center = new DistributedNotificationCenter(std::string());
    return *center;
}

DistributedNotificationCenter::DistributedNotificationCenter(std::string busAddress)
    : busAddress_(std::move(busAddress)) {}

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter::Link* DistributedNotificationCenter::link() {
    std::lock_guard lock(mutex_);
    // The connection is tried once per center, and a failure is remembered. The lock is held
    // throughout, so threads arriving together wait for the same result.
    if (!linkTried_) {
        linkTried_ = true;
        link_ = Link::make(busAddress_);
    }
    return link_.get();
}

// Opens the connection if nothing has used the center yet.
bool DistributedNotificationCenter::isConnected() { return link() != nullptr; }

void DistributedNotificationCenter::postNotification(const std::string& name) {
    if (Link* l = link())
        l->post(name, std::nullopt);
}

void DistributedNotificationCenter::postStateNotification(const std::string& name, std::uint64_t state) {
    if (Link* l = link())
        l->post(name, state);
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserver(std::string name, QueuePtr queue,
                                                                               Observer observer) {
    if (Link* l = link())
        return l->add(std::move(name), std::move(queue),
                      [observer = std::move(observer)](const std::string& n, std::uint64_t s, const Sender&) {
                          observer(n, s);
                      },
                      false);
    return 0;
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserverWithSender(std::string name,
                                                                                         QueuePtr queue,
                                                                                         SenderObserver observer) {
    if (Link* l = link())
        return l->add(std::move(name), std::move(queue), std::move(observer), true);
    return 0;
}

void DistributedNotificationCenter::removeObserver(Token token) {
    if (Link* l = link())
        l->remove(token);
}

}  // namespace platform::ipc
