// The customization page's set-up: the client for the source, the wait for a
// network source to connect (bounded), the tree built off the main thread,
// its installation and teardown, and the observation of its sizing.

#include "app/panes/HXLogManager.h"
#include "migration/customize/ConflictResolutionViewController.h"
#include "migration/customize/FDEManagementViewController.h"
#include "migration/customize/MigrationCustomizeViewController.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Sync.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationOperations.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

using namespace platform;
using platform::migration::CustomizationClient;
using platform::migration::CustomizationSizing;
using platform::migration::CustomizationTree;
using platform::migration::ThisComputer;

namespace {

constexpr const char* kSetup = "-[MigrationCustomizeViewController setupForSystem:withCompletionHandler:]";
constexpr const char* kBuild = "-[MigrationCustomizeViewController setup]";

// A missing or non-text "Name" reads as an empty string, so callers can log or compare the result
// without a null check.
std::string nameOf(const Value& system) {
    const Value* name = system.find("Name");
    return name && name->stringValue() ? *name->stringValue() : std::string();
}

// Gives 0 when "Kind" is absent or does not convert to a whole number.
std::int64_t kindOf(const Value& system) {
    const Value* kind = system.find("Kind");
    return kind ? wholeNumber(*kind).value_or(0) : 0;
}

// Runs `task` on the main queue and waits for it; at once on the main thread.
void onMainAndWait(const std::function<void()>& task) {
    // Waiting on the main queue from the main thread would block the very thread that has to run
    // the task, hence the direct call.
    if (RunLoop::isMainThread()) return task();
    DispatchQueue::main()->sync(task);
}

// The framework's own record of the source `system` names (its users among
// it), asked with the framework call's bound; `system` itself without one.
Value frameworkRecord(const Value& system, CustomizationClient& client) {
    // The wait object and the result are shared with the callback, which may still run after this
    // function has timed out and returned. The result starts as a copy of `system`, so a timeout,
    // a reply without an array or an unmatched name all give back the input.
    auto answered = BoundedWait::make(platform::migration::kMigrationDefaultOperationTimeout);
    auto found = std::make_shared<Value>(system);
    const std::string name = nameOf(system);
    client.systems([answered, found, name](Value systems) {
        // claim() has to succeed before the result is written. The loop does not stop at a match,
        // so if two systems carry the same name the later one is kept.
        if (answered->claim() && systems.arrayValue())
            for (const auto& candidate : *systems.arrayValue())
                if (nameOf(candidate) == name) *found = candidate;
        // Signalled whether or not the reply was usable, so an empty answer ends the wait at once
        // and does not use up the whole timeout.
        answered->signal();
    });
    if (!answered->wait())
        HXLOGF_AT(kBuild, "The migration framework did not describe {} in time", name);
    return *found;
}

// The path with every link and "." or ".." resolved as far as it exists.
std::string resolved(const std::string& path) {
    std::error_code ec;
    // The error_code form reports failure without throwing. On failure the path is tidied as text
    // alone, so "/a/../b" becomes "/b" without looking at the disk.
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    return ec ? std::filesystem::path(path).lexically_normal().string() : canonical.string();
}

}  // namespace

// Starts the page over for a new source: state is reset first, then either the wait for a
// connection or the build begins. Both paths meet in setup(), which the wait reaches once the
// source is connected.
void MigrationCustomizeViewController::setupForSystem(Value system, Handler completionHandler) {
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    // Has to come before `system` is moved into sourceSystem_ below.
    customizeClient_ = CustomizationClient::make(system, weak, services_.busAddress);
    customizationIsReady.set(false);
    windowsUsersNeedLoginToTransfer_ = false;
    collectingPasswords_ = false;
    completionHandler_ = std::move(completionHandler);
    sourceSystem_ = std::move(system);
    // Every timer, poll and build carries the generation it started with and gives up when that is
    // no longer current. If a second source is chosen while generation 1 is still polling, the
    // counter becomes 2 and the late reply for 1 is dropped.
    const std::uint64_t generation = ++generation_;
    // Timers of the previous set-up are cancelled before new ones can be stored in the same
    // members.
    stopWaitingForConnection();
    connectionWaitExpired_ = false;
    // Sources that are not on the network, and network sources already connected, skip the wait
    // and go straight to setup().
    if (customizeClient_->isNetworkSource() &&
        CustomizationClient::connectionStateOf(sourceSystem_) != CustomizationClient::kConnectedState) {
        HXLOGF_AT(kSetup, "Waiting for {} to connect", nameOf(sourceSystem_));
        // A source that never connects ends in the connection-lost path, once.
        connectionDeadline_ = DispatchQueue::main()->asyncAfter(services_.connectionWait, [weak, generation] {
            if (auto self = weak.lock()) self->connectionWaitExpired(generation);
        });
        waitForConnection(generation);
        return;
    }
    setup(generation);
}

// One round of the poll: a one-shot timer asks for the state, and the answer either arms the next
// round or starts the build. The next timer is armed after the answer has come, so questions do
// not pile up on a slow source. Rounds go on after the deadline has passed, which lets a late
// source still be picked up.
void MigrationCustomizeViewController::waitForConnection(std::uint64_t generation) {
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    connectionPoll_ = DispatchQueue::main()->asyncAfter(services_.connectionPoll, [weak, generation] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || !self->customizeClient_) return;
        self->customizeClient_->currentConnectionState([weak, generation](std::int64_t state) {
            // The answer is taken to the main queue, where the timers are handled. The page and
            // the generation are checked again there, because either may have changed since the
            // question was asked.
            DispatchQueue::main()->async([weak, generation, state] {
                auto self = weak.lock();
                if (!self || self->generation_ != generation) return;
                if (state != CustomizationClient::kConnectedState) return self->waitForConnection(generation);
                HXLOGF_AT(kSetup, "{} is connected", nameOf(self->sourceSystem_));
                // Cancels the deadline too, so it does not report a lost connection for a source
                // that has just connected.
                self->stopWaitingForConnection();
                // A source that came back after the wait ended takes its alert away.
                if (self->connectionWaitExpired_) self->reconnecting(false);
                self->setup(generation);
            });
        });
    });
}

// May be called with nothing armed, and leaves both members empty.
void MigrationCustomizeViewController::stopWaitingForConnection() {
    if (connectionPoll_) connectionPoll_->cancel();
    if (connectionDeadline_) connectionDeadline_->cancel();
    connectionPoll_.reset();
    connectionDeadline_.reset();
}

void MigrationCustomizeViewController::connectionWaitExpired(std::uint64_t generation) {
    // Ignores a deadline from an earlier set-up, a repeated expiry, and one that fires when the
    // page is already ready.
    if (generation_ != generation || connectionWaitExpired_ || customizationIsReady()) return;
    connectionWaitExpired_ = true;
    HXLOGF_FAULT_AT(kSetup, "{} did not connect within {} seconds: treating it as a lost connection",
                    nameOf(sourceSystem_),
                    std::chrono::duration_cast<std::chrono::seconds>(services_.connectionWait).count());
    reconnecting(true);
}

// Builds a tree for sourceSystem_ unless the installed one already belongs to an equal source. In
// that case the tree stays, and the page is ready at once without a teardown or a load.
void MigrationCustomizeViewController::setup(std::uint64_t generation) {
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    const bool sameSource = customizeTree_ && treeSystem_ == sourceSystem_;
    if (sameSource) {
        customizationIsReady.set(true);
        return;
    }
    // The old tree goes before the load begins, so the page does not show one source's items while
    // another's are being built.
    teardownTree();
    HXLOGF_AT(kBuild, "Creating customization view for {}", nameOf(sourceSystem_));
    // A loader supplied by the services replaces the standard one.
    auto load = services_.loadThisComputer;
    if (!load) load = &ThisComputer::load;
    DispatchQueue::global()->async([weak, generation, load] {
        load([weak, generation](std::shared_ptr<ThisComputer> computer) {
            // The build runs here, never on the main thread.
            DispatchQueue::global()->async([weak, generation, computer] {
                if (auto self = weak.lock()) self->build(generation, computer);
            });
        });
    });
}

// Turns the source into an installed tree, then prepares the sheets, and marks the page ready as
// the last step. It works on its own copies of the source and client, so a set-up started
// meanwhile does not change them halfway through.
void MigrationCustomizeViewController::build(std::uint64_t generation, std::shared_ptr<ThisComputer> computer) {
    Value system;
    std::shared_ptr<CustomizationClient> client;
    {
        // The lock covers just the copying. Held any longer, it could deadlock: this thread waits
        // for the main queue below, while the main thread could be waiting for the same lock in
        // submitRequestWithPassword().
        std::lock_guard lock(lock_);
        system = sourceSystem_;
        client = customizeClient_;
        if (generation_ != generation || !client) return;
    }
    std::vector<directory::UserRecord> targetUsers;
    // Without a computer record the tree is built against an empty list of target users.
    if (computer) targetUsers = computer->allRecords();
    // The source picker's record names the source; its users come from the framework's own.
    const Value record = system.find("Users") ? system : frameworkRecord(system, *client);
    auto tree = std::make_shared<CustomizationTree>(record, targetUsers);
    if (kindOf(system) == kKindWindows)
        setupWindowsSystem(tree, record, system, client);
    else
        setupKivoSystem(tree, system, client);
    thisComputer_ = computer;
    // Has to follow the tree's installation, because the deferred update's size is handed to
    // sizing_, which installTree() sets.
    setupCommonSystem(computer);
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    onMainAndWait([weak, generation] {
        auto self = weak.lock();
        // A newer set-up may have begun during the build, and this older result must not mark it
        // ready.
        if (!self || self->generation_ != generation) return;
        self->customizationIsReady.set(true);
        self->updateAcceptActionAvailable();
        self->scheduleRefresh();
    });
}

// Handles sources that are not Windows. It also looks for an optional target override, which
// starts empty each time so that one from an earlier source does not carry over.
void MigrationCustomizeViewController::setupKivoSystem(const std::shared_ptr<CustomizationTree>& tree,
                                                       const Value& system,
                                                       const std::shared_ptr<CustomizationClient>& client) {
    auto sizing = std::make_shared<CustomizationSizing>();
    targetOverride_.reset();
    // The environment can be read through the services; otherwise std::getenv is used, with its
    // null result turned into an empty optional.
    auto getenv = services_.environmentValue;
    if (!getenv)
        getenv = [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        };
    // A variable that is set but empty counts as unset.
    if (auto override = getenv("SMOVERRIDEMIGRATIONTARGET"); override && !override->empty()) {
        // Only a disk-based system the scanner knows may be the target, matched exactly after resolving.
        const std::string wanted = resolved(*override);
        // Off the main thread, with the framework call's own bound; a late
        // answer changes nothing.
        auto answered = BoundedWait::make(platform::migration::kMigrationDefaultOperationTimeout);
        auto all = std::make_shared<Value>();
        client->systems([answered, all](Value systems) {
            if (answered->claim()) *all = std::move(systems);
            answered->signal();
        });
        if (!answered->wait())
            HXLOG_AT(kBuild, "TARGET PATH OVERRIDE: the migration framework did not list its systems in time");
        if (all->arrayValue())
            for (const auto& candidate : *all->arrayValue()) {
                const Value* mounted = candidate.find("MountedPath");
                const Value* network = candidate.find("Network");
                // Skips systems with no mount path as text, and those marked as network systems.
                if (!mounted || !mounted->stringValue() || (network && network->truthValue())) continue;
                if (resolved(*mounted->stringValue()) == wanted) {
                    // The first match wins and is stored in resolved form. Without a match the
                    // optional stays empty and the override has no effect.
                    targetOverride_ = wanted;
                    break;
                }
            }
        if (targetOverride_)
            HXLOGF_AT(kBuild, "TARGET PATH OVERRIDE: Targetting system at {} rather than /", *targetOverride_);
        else
            HXLOGF_AT(kBuild, "TARGET PATH OVERRIDE: Could not find system rooted at {}, ignoring override.", wanted);
    }
    // Installed before sizing begins, so the observers are already in place for the first figures.
    installTree(tree, sizing, system, client);
    client->beginSizing(tree, sizing);
}

// `record` supplies the users, while `system` is what gets stored with the tree. setup() later
// compares the stored value with sourceSystem_, and a fuller framework record in its place could
// differ and force a needless rebuild.
void MigrationCustomizeViewController::setupWindowsSystem(const std::shared_ptr<CustomizationTree>& tree,
                                                          const Value& record, const Value& system,
                                                          const std::shared_ptr<CustomizationClient>& client) {
    auto sizing = std::make_shared<CustomizationSizing>();
    targetOverride_.reset();
    bool needsLogin = false;
    // One user with "NeedsLogin" is enough. The page's flag is just raised here; setupForSystem()
    // is what clears it.
    if (const Value* users = record.find("Users"); users && users->arrayValue())
        for (const auto& user : *users->arrayValue())
            if (const Value* flag = user.find("NeedsLogin"); flag && flag->truthValue()) needsLogin = true;
    if (needsLogin) windowsUsersNeedLoginToTransfer_ = true;
    installTree(tree, sizing, system, client);
    client->beginSizing(tree, sizing);
}

void MigrationCustomizeViewController::setupCommonSystem(const std::shared_ptr<ThisComputer>& computer) {
    handleDeferredMandatoryUpdateProduct();
    // True when this computer was loaded, is disk-based and has at least one secure-token
    // administrator.
    const bool found = computer && computer->isDiskBased() && !computer->secureTokenAdministrators().empty();
    existingTokenAdmin_ = found;
    HXLOGF_AT("-[MigrationCustomizeViewController setupCommonSystem]", "setupCommonSystem: foundAdminsWithST [{}]",
              found ? 1 : 0);
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    // The sheets are made on the main thread, and this call waits for them so that they exist
    // before build() marks the page ready. With no computer neither is made here, and the Continue
    // steps pass over a sheet that is null.
    onMainAndWait([weak, computer] {
        auto self = weak.lock();
        if (!self || !computer) return;
        std::vector<directory::UserRecord> migratable;
        for (const auto& user : computer->migratableUsers()) migratable.push_back(user->record());
        self->conflictSheet_ = std::make_shared<ConflictResolutionViewController>(migratable, self->services_.shortNameCheck);
        self->fdeSheet_ = std::make_shared<FDEManagementViewController>(computer);
    });
}

// Passes the download size of a deferred update to the sizing, so it needs sizing_ to be set
// already. No provider, no value, zero and negative sizes all end here with just a log line.
void MigrationCustomizeViewController::handleDeferredMandatoryUpdateProduct() {
    constexpr const char* kWhere = "-[MigrationCustomizeViewController handleDeferredMandatoryUpdateProduct]";
    auto bytes = services_.deferredUpdateRequiredDiskSpace ? services_.deferredUpdateRequiredDiskSpace() : std::nullopt;
    if (!bytes || *bytes <= 0) {
        HXLOG_AT(kWhere, "Customization: Deferred Mandatory Update Product: Error: Not informing the daemon as download size is 0");
        return;
    }
    if (!sizing_) {
        HXLOGF_AT(kWhere,
                  "Customization: Deferred Mandatory Update Product: Error: No customizeTree to inform the daemon download size = {}",
                  *bytes);
        return;
    }
    HXLOGF_AT(kWhere, "Customization: Deferred Mandatory Update Product: Informing the daemon download size = {} bytes",
              *bytes);
    sizing_->setDeferredUpdateBytes(*bytes);
}

// Puts the tree, its sizing and its source in place together on the main thread. It returns after
// that has happened, so the caller can start sizing straight away.
void MigrationCustomizeViewController::installTree(std::shared_ptr<CustomizationTree> tree,
                                                   std::shared_ptr<CustomizationSizing> sizing, const Value& system,
                                                   std::shared_ptr<CustomizationClient> client) {
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    onMainAndWait([weak, tree, sizing, system, client] {
        auto self = weak.lock();
        // A different client means another set-up has taken over, and this tree is dropped.
        if (!self || self->customizeClient_ != client) return;
        self->customizeTree_ = tree;
        self->sizing_ = sizing;
        self->treeSystem_ = system;
        self->observeTree();
        self->updateAcceptActionAvailable();
        self->scheduleRefresh();
    });
}

void MigrationCustomizeViewController::observeTree() {
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    // Holds the page weakly, since the page keeps these watches and a strong reference would let
    // it keep itself alive. The parameter is generic because the observed values differ in type,
    // and the callback ignores them anyway.
    auto changed = [weak](const auto&) {
        if (auto self = weak.lock()) self->treeChanged();
    };
    // Watches on an earlier tree are dropped first, so the list holds just those for the current
    // sizing and client.
    treeWatches_.clear();
    treeWatches_.push_back(sizing_->freeSpace.observe(changed));
    treeWatches_.push_back(sizing_->totalSize.observe(changed));
    treeWatches_.push_back(sizing_->migratableState.observe(changed));
    treeWatches_.push_back(sizing_->rebootRequired.observe(changed));
    treeWatches_.push_back(sizing_->filesProcessed.observe(changed));
    treeWatches_.push_back(sizing_->selectedItemsStillSizing.observe(changed));
    treeWatches_.push_back(customizeClient_->pathingProgressMessage.observe(changed));
}

void MigrationCustomizeViewController::treeChanged() {
    // Continue follows the sizing on the reporting thread; the view on the main queue.
    updateAcceptActionAvailable();
    scheduleRefresh();
}

void MigrationCustomizeViewController::teardownTree() {
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    auto teardown = [this] {
        // The watches go before the sizing they observe, so letting go of the tree does not call
        // back into treeChanged().
        treeWatches_.clear();
        if (customizeTree_) HXLOG_AT("-[MigrationCustomizeViewController teardownTree]", "Tearing down the customize tree");
        customizeTree_.reset();
        sizing_.reset();
        treeSystem_ = Value();
    };
    if (RunLoop::isMainThread()) return teardown();
    onMainAndWait([weak, teardown] {
        if (weak.lock()) teardown();
    });
}
