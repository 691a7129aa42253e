/*
 * Sizes the selection of one source's customization tree, turns that selection into a migration
 * request and passes service events to a delegate. beginSizing requests sizes, applies them to the
 * tree, watches its leaves and then asks for the target's capacity; a leaf's change leads to
 * recount, and publish moves the totals into observable properties. CustomizationSizing keeps its
 * counts under a mutex and publishes no totals until sizing has answered and a capacity is known.
 * For the request, fromTree reads the selection into plain fields and submitRequest sends their
 * wire form.
 */
#include "platform/migration/CustomizationClient.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationBusNames.h"

#include <fmt/format.h>

namespace platform::migration {

namespace {

std::string textAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

bool flagAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found && found->truthValue();
}

// The selected bytes below `node`: a leaf counts when selected and sized.
std::int64_t selectedBytes(const CustomizationNode& node) {
    if (node.isLeaf()) {
        const std::int64_t bytes = node.size();
        return node.userSelected() && bytes > 0 ? bytes : 0;
    }
    // Walks down to the leaves instead of taking the inner node's own size, because that sum
    // counts unselected children too. With leaves of 100 selected, 50 unselected and one selected
    // but still at -1, the result is 100.
    std::int64_t total = 0;
    for (const auto& child : node.children()) total += selectedBytes(*child);
    return total;
}

}  // namespace

// --- Sizing

void CustomizationSizing::setDeferredUpdateBytes(std::int64_t bytes) {
    deferredUpdateBytes_ = bytes < 0 ? 0 : bytes;
    publish();
}

void CustomizationSizing::setCapacity(std::int64_t bytes) {
    {
        // The lock ends before publish, which takes the same non-recursive mutex and would
        // deadlock here.
        std::lock_guard lock(mutex_);
        capacity_ = bytes;
    }
    publish();
}

void CustomizationSizing::recount(const CustomizationTree& tree) {
    bool anySelected = false;
    for (const auto& node : tree.userNodes()) anySelected = anySelected || node->userSelected();
    {
        std::lock_guard lock(mutex_);
        selectedBytes_ = selectedBytes(*tree.root());
    }
    migratableState.set(anySelected ? 1 : 0);
    publish();
}

void CustomizationSizing::publish() {
    std::optional<std::int64_t> capacity;
    std::int64_t selected = 0;
    bool sized = false;
    {
        // Takes one consistent copy of the three fields, then sets the properties unlocked so that
        // observers can call back in.
        std::lock_guard lock(mutex_);
        capacity = capacity_;
        selected = selectedBytes_;
        sized = sized_;
    }
    if (!sized || !capacity) return;
    totalSize.set(selected);
    // The result is not clamped: a capacity of 500 with 320 selected and 50 deferred gives 130,
    // while a capacity of 300 gives -70, the amount by which the target is short.
    freeSpace.set(*capacity - selected - deferredUpdateBytes_);
}

// --- The request

CustomizationRequest CustomizationRequest::fromTree(const CustomizationTree& tree, std::int64_t type) {
    CustomizationRequest request;
    request.source = tree.sourceName();
    request.type = type;
    for (const auto& node : tree.userNodes()) {
        if (!node->userSelected()) continue;
        const auto& incoming = node->representedUser();
        User user;
        user.shortName = incoming->name();
        user.newShortName = incoming->shortNameForImport();
        user.fullName = incoming->longNameForImport();
        if (user.newShortName.empty()) user.newShortName = incoming->name();
        if (user.fullName.empty()) user.fullName = incoming->displayName();
        user.administrator = incoming->isAdministrator() || incoming->shouldBePromoted();
        // One unselected leaf turns allItems off: with two of three selected, items holds those
        // two names. A user node without leaves keeps allItems true and so asks for the whole
        // home.
        for (const auto& leaf : node->children()) {
            if (leaf->userSelected())
                user.items.push_back(leaf->name());
            else
                user.allItems = false;
        }
        if (user.allItems) user.items.clear();
        user.newPassword = incoming->clearPassword();
        user.passwordIsTemporary = incoming->passwordIsTemporary();
        user.overwriteExisting = incoming->shouldOverwriteConflictedShortName();
        user.preserveExistingHome = incoming->shouldPreserveConflictedHomeDirectory();
        request.users.push_back(std::move(user));
    }
    return request;
}

std::string CustomizationRequest::description() const {
    // This local string hides the member of the same name, hence this->users in the loop. One user
    // reads like "ada -> ada (admin yes, items all, password set)".
    std::string users;
    for (const auto& user : this->users)
        users += fmt::format("{}{} -> {} (admin {}, items {}, password {})", users.empty() ? "" : "; ", user.shortName,
                             user.newShortName, user.administrator ? "yes" : "no",
                             user.allItems ? std::string("all") : std::to_string(user.items.size()),
                             user.newPassword.empty() ? "none" : "set");
    return fmt::format("{{source: {}, type: {}, originatingApplication: {}, managedTargetUserName: {}, "
                       "secureTokenUser: {}, secureTokenPassword: {}, users: [{}]}}",
                       source, type, originatingApplication, managedTargetUserName.value_or("(none)"),
                       secureTokenUser.value_or("(none)"), secureTokenPassword.empty() ? "none" : "set", users);
}

std::optional<Value> CustomizationRequest::wireValue() const {
    Array wireUsers;
    for (const auto& user : users) {
        Dictionary entry{{"ShortName", Value(user.shortName)},
                         {"NewShortName", Value(user.newShortName)},
                         {"FullName", Value(user.fullName)},
                         {"Administrator", Value(user.administrator)},
                         {"OverwriteExisting", Value(user.overwriteExisting)},
                         {"PreserveExistingHome", Value(user.preserveExistingHome)}};
        // No Items key is written when everything is selected, so its absence is what marks a
        // whole home on the wire.
        if (!user.allItems) {
            Array items(user.items.begin(), user.items.end());
            entry.emplace("Items", Value(std::move(items)));
        }
        if (!user.newPassword.empty()) {
            auto verifier = directory::PasswordVerifier::make(user.newPassword);
            // One password that yields no verifier drops the whole request, not just that user.
            if (!verifier) return std::nullopt;
            entry.emplace("Verifier", Value(*verifier));
            entry.emplace("PasswordIsTemporary", Value(user.passwordIsTemporary));
        }
        wireUsers.push_back(Value(std::move(entry)));
    }
    Dictionary request{{"Source", Value(source)},
                       {"Type", Value(type)},
                       {"OriginatingApplication", Value(static_cast<std::int64_t>(originatingApplication))},
                       {"OneToOne", Value(oneToOne)},
                       {"Users", Value(std::move(wireUsers))}};
    if (managedTargetUserName) request.emplace("ManagedTargetUserName", Value(*managedTargetUserName));
    if (secureTokenUser) request.emplace("SecureTokenUser", Value(*secureTokenUser));
    // The disk password authorises this computer's side only: it never leaves the program.
    request.emplace("SecureTokenAuthorized", Value(!secureTokenPassword.empty()));
    if (targetPath) request.emplace("Target", Value(*targetPath));
    return Value(std::move(request));
}

// --- The client

CustomizationClient::CustomizationClient(Token, Value system, std::weak_ptr<CustomizationClientDelegate> delegate)
    : system_(std::move(system)), delegate_(std::move(delegate)) {}

std::shared_ptr<CustomizationClient> CustomizationClient::make(Value system,
                                                               std::weak_ptr<CustomizationClientDelegate> delegate,
                                                               std::string busAddress) {
    // The client must be owned by a shared_ptr before the service can take it as listener, so
    // service_ is filled in a second step and is null until then.
    auto client = std::make_shared<CustomizationClient>(Token{}, std::move(system), std::move(delegate));
    client->service_ = MigrationServiceClient::make(client, std::move(busAddress));
    return client;
}

std::string CustomizationClient::systemName() const { return textAt(system_, "Name"); }

std::int64_t CustomizationClient::systemType() const {
    const Value* kind = system_.find("Kind");
    return kind ? wholeNumber(*kind).value_or(0) : 0;
}

bool CustomizationClient::isNetworkSource() const {
    return flagAt(system_, "Network") || systemType() == 10 || systemType() == 11;
}

std::int64_t CustomizationClient::connectionStateOf(const Value& system) {
    // A ConnectionState entry decides alone, even when it is unreadable and gives 0. Otherwise the
    // Connection text is used: "drops" or no text at all gives 3, any other word gives 1.
    if (const Value* state = system.find("ConnectionState")) return wholeNumber(*state).value_or(0);
    const std::string connection = textAt(system, "Connection");
    // A source that drops later is connected when it is found.
    if (connection.empty() || connection == "connected" || connection == "drops") return kConnectedState;
    return 1;
}

void CustomizationClient::systems(std::function<void(Value systems)> done) { service_->systems(std::move(done)); }

void CustomizationClient::currentConnectionState(std::function<void(std::int64_t state)> done) {
    // The name is copied and this is not captured, so the client may be gone when the answer
    // comes. The first entry with that name decides; no match, or no array, gives 0.
    service_->systems([name = systemName(), done = std::move(done)](Value systems) {
        if (systems.arrayValue())
            for (const auto& system : *systems.arrayValue())
                if (textAt(system, "Name") == name) return done(connectionStateOf(system));
        done(0);
    });
}

void CustomizationClient::beginSizing(std::shared_ptr<CustomizationTree> tree,
                                      std::shared_ptr<CustomizationSizing> sizing) {
    const std::string name = systemName();
    // Set before the request goes out, because the answer clears it.
    pathingProgressMessage.set(fmt::format("Looking for files on {}", name));
    std::weak_ptr<CustomizationClient> weak = weak_from_this();
    // The callback holds the client weakly, so a pending answer does not keep it alive. A missing
    // size does not stop the sequence: the watches and the capacity request still follow.
    service_->sizeSystem(name, [weak, tree, sizing](std::optional<Value> size, std::optional<Error>) {
        auto self = weak.lock();
        if (!self || self->cancelled_) return;
        self->pathingProgressMessage.set(std::nullopt);
        if (size) {
            tree->applySizes(*size);
            if (const Value* files = size->find("Files")) sizing->filesProcessed.set(wholeNumber(*files).value_or(0));
        }
        // Must follow applySizes, which creates the leaves: watchSelection observes only those
        // present when it runs.
        self->watchSelection(tree, sizing);
        self->service_->capacity([weak, tree, sizing](std::int64_t freeBytes) {
            auto self = weak.lock();
            if (!self || self->cancelled_) return;
            {
                // publish returns early unless sized_ is set, so this comes before setCapacity and
                // recount.
                std::lock_guard lock(sizing->mutex_);
                sizing->sized_ = true;
            }
            sizing->setCapacity(freeBytes);
            sizing->recount(*tree);
            sizing->selectedItemsStillSizing.set(false);
        });
    });
}

void CustomizationClient::watchSelection(const std::shared_ptr<CustomizationTree>& tree,
                                         const std::shared_ptr<CustomizationSizing>& sizing) {
    // The observers are stored in the client, so strong pointers here would keep the tree and
    // sizing alive as long as it.
    std::weak_ptr<CustomizationTree> weakTree = tree;
    std::weak_ptr<CustomizationSizing> weakSizing = sizing;
    std::vector<std::shared_ptr<CustomizationNode>> nodes{tree->root()};
    std::vector<ui::Subscription> watches;
    // Breadth-first walk over a list that grows while it is read; an index stays valid when
    // push_back reallocates, an iterator would not.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (const auto& child : nodes[i]->children()) nodes.push_back(child);
        if (nodes[i]->isLeaf())
            watches.push_back(nodes[i]->userSelected.observe([weakTree, weakSizing](const bool&) {
                auto tree = weakTree.lock();
                auto sizing = weakSizing.lock();
                if (tree && sizing) sizing->recount(*tree);
            }));
    }
    std::lock_guard lock(mutex_);
    selectionWatches_ = std::move(watches);
}

void CustomizationClient::cancelSizing() {
    // Nothing is aborted: callbacks that arrive later see the flag and return. It is never set
    // back, and selection watches already installed stay in place.
    cancelled_ = true;
    pathingProgressMessage.set(std::nullopt);
}

void CustomizationClient::submitRequest(const CustomizationRequest& request,
                                        std::function<void(std::optional<Error> refusal)> done) {
    // Without a wire form nothing is sent, and done runs with the error before this method
    // returns.
    auto wire = request.wireValue();
    if (!wire)
        return done(Error(kMigrationErrorDomain, kMigrationErrorBadRequest,
                          Value::dictionary({{kErrorLocalizedDescriptionKey, Value("A new password could not be kept.")}})));
    service_->submitRequest(*wire, std::move(done));
}

void CustomizationClient::migrationEvent(const Value& event) {
    if (textAt(event, "Event") != kEventReconnecting) return;
    // Another source's drop is not this one's.
    if (event.find("SystemName") && textAt(event, "SystemName") != systemName()) return;
    // The delegate's argument is the opposite of the event's flag: a missing or false Reconnected
    // reports true, still reconnecting. An event without SystemName is taken as this source's.
    if (auto delegate = delegate_.lock()) delegate->reconnecting(!flagAt(event, "Reconnected"));
}

void CustomizationClient::migrationConnectionLost() {
    // The atomic exchange lets just the first call through, even when two threads arrive together.
    if (lostTold_.exchange(true)) return;
    if (auto delegate = delegate_.lock()) delegate->daemonConnectionLost();
}

}  // namespace platform::migration
