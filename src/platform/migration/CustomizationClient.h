#pragma once
// The migration framework's customization client for one source system: the
// sizing of that source's customization tree, the framework's pathing
// progress message while it looks for the source's files, the source's
// connection state, and the submission of the migration request. The page
// that customises the transfer is its delegate: it hears, once, that the
// framework is gone, and when the source is reconnecting or back.
//
//   auto client = CustomizationClient::make(system, page, busAddress);
//   client->beginSizing(tree, sizing);            // answers through `sizing`
//   client->submitRequest(request, [](auto refusal) { ... });
//
// Every answer comes on the framework connection's queue, never on the
// caller's thread, within the bounds of the framework's operations. The
// delegate is held weakly.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/migration/CustomizationTree.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/ui/Property.h"
#include "platform/ui/Subscription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::migration {

class CustomizationClientDelegate {
public:
    virtual ~CustomizationClientDelegate() = default;
    // The connection to the framework is lost (it died or stayed silent).
    virtual void daemonConnectionLost() = 0;
    // The source dropped (true) or is back (false).
    virtual void reconnecting(bool reconnecting) = 0;
};

// What sizing tells of a tree: each value changes on the thread that sized,
// and may be observed from any thread.
class CustomizationSizing {
public:
    // Bytes free on the target after the selection (and a pending update);
    // nothing until sizing has answered.
    ui::Property<std::optional<std::int64_t>> freeSpace{std::nullopt, ui::Affinity::AnyThread};
    // Bytes of the selection; nothing until sizing has answered.
    ui::Property<std::optional<std::int64_t>> totalSize{std::nullopt, ui::Affinity::AnyThread};
    // 1 when something is selected that can be transferred, else 0.
    ui::Property<std::int64_t> migratableState{0, ui::Affinity::AnyThread};
    ui::Property<bool> rebootRequired{false, ui::Affinity::AnyThread};
    ui::Property<std::int64_t> filesProcessed{0, ui::Affinity::AnyThread};
    // On while selected items are still being sized.
    ui::Property<bool> selectedItemsStillSizing{true, ui::Affinity::AnyThread};

    // Bytes a deferred system update needs on the target, kept aside from the free space.
    void setDeferredUpdateBytes(std::int64_t bytes);
    std::int64_t deferredUpdateBytes() const { return deferredUpdateBytes_; }
    // The one-to-one case: one source account takes this computer's one account.
    void setOneToOne(bool oneToOne) { oneToOne_ = oneToOne; }
    bool oneToOne() const { return oneToOne_; }

    // The capacity of the target became known; the selection is counted again.
    void setCapacity(std::int64_t bytes);
    // Counts the selected leaves of `tree` against the capacity.
    void recount(const CustomizationTree& tree);

private:
    void publish();

    std::mutex mutex_;
    std::optional<std::int64_t> capacity_;
    std::int64_t selectedBytes_ = 0;
    bool sized_ = false;
    std::atomic<std::int64_t> deferredUpdateBytes_{0};
    std::atomic<bool> oneToOne_{false};
    friend class CustomizationClient;
};

// The request the selection produces. Passwords stay Secrets: the request's
// description leaves them out, and what reaches the framework carries each
// new password only as its verifier.
struct CustomizationRequest {
    struct User {
        std::string shortName;     // on the source
        std::string newShortName;  // on this computer
        std::string fullName;
        bool administrator = false;
        // The selected entries of the user's home; empty with everything selected.
        std::vector<std::string> items;
        bool allItems = true;
        Secret newPassword;
        bool passwordIsTemporary = false;
        bool overwriteExisting = false;
        bool preserveExistingHome = false;
    };
    std::string source;
    std::int64_t type = 0;
    std::uint64_t originatingApplication = 0;
    std::optional<std::string> managedTargetUserName;
    std::optional<std::string> secureTokenUser;
    Secret secureTokenPassword;
    std::optional<std::string> targetPath;
    bool oneToOne = false;
    std::vector<User> users;

    // The users and items selected in `tree`.
    static CustomizationRequest fromTree(const CustomizationTree& tree, std::int64_t type);
    // For the log: no password, only whether one is set.
    std::string description() const;
    // What the framework is sent; nothing when a password cannot be made a verifier.
    std::optional<Value> wireValue() const;
};

class CustomizationClient : public MigrationEventListener, public std::enable_shared_from_this<CustomizationClient> {
public:
    // Network source states: 3 is connected.
    static constexpr std::int64_t kConnectedState = 3;

    static std::shared_ptr<CustomizationClient> make(Value system, std::weak_ptr<CustomizationClientDelegate> delegate,
                                                     std::string busAddress = {});

    const Value& system() const { return system_; }
    std::string systemName() const;
    // The source kind ("Kind"): 10 a computer of this system's kind on the
    // network, 11 a Windows computer, anything else a local source.
    std::int64_t systemType() const;
    bool isNetworkSource() const;
    // The state the record was found in (3 connected, 1 not yet, 0 unknown);
    // a source that "drops" is connected until it drops.
    static std::int64_t connectionStateOf(const Value& system);

    // Reads the source's state again from the framework's scanner.
    void currentConnectionState(std::function<void(std::int64_t state)> done);
    // The framework's systems, as its scanner knows them now.
    void systems(std::function<void(Value systems)> done);

    // Sizes every user of the source (vault users too) into `tree`; `sizing`
    // follows the answers and every later change of the tree's selection.
    void beginSizing(std::shared_ptr<CustomizationTree> tree, std::shared_ptr<CustomizationSizing> sizing);
    // Later sizing answers change nothing.
    void cancelSizing();
    bool sizingCancelled() const { return cancelled_; }

    // The framework's message while it looks for the source's files; nothing otherwise.
    ui::Property<std::optional<std::string>> pathingProgressMessage{std::nullopt, ui::Affinity::AnyThread};

    void submitRequest(const CustomizationRequest& request, std::function<void(std::optional<Error> refusal)> done);

    void migrationEvent(const Value& event) override;
    void migrationConnectionLost() override;

private:
    struct Token {};

public:
    CustomizationClient(Token, Value system, std::weak_ptr<CustomizationClientDelegate> delegate);

private:
    void watchSelection(const std::shared_ptr<CustomizationTree>& tree, const std::shared_ptr<CustomizationSizing>& sizing);

    Value system_;
    std::weak_ptr<CustomizationClientDelegate> delegate_;
    std::shared_ptr<MigrationServiceClient> service_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> lostTold_{false};
    std::mutex mutex_;
    std::vector<ui::Subscription> selectionWatches_;
};

}  // namespace platform::migration
