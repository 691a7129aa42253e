#pragma once
// The program's client of the migration framework's transfer operations:
// the systems it offers, sizing, the request and its progress, cancel.
//
//   auto client = MigrationServiceClient::make(listener);
//   client->systems([](Value systems) { ... });
//   client->submitRequest(request, [](std::optional<Error> refusal) { ... });
//
// Each completion runs exactly once, on the connection's queue: with the
// answer, or with the operation's failure default (an empty value, false, an
// Error) when the framework refused, is gone or stayed silent past the
// operation's bound. The listener hears the transfer's events and, once, the
// loss of the framework (its death is the framework's crash).

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/migration/MigrationConnection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::migration {

class MigrationEventListener {
public:
    virtual ~MigrationEventListener() = default;
    // A dictionary whose "Event" is one of MigrationBusNames.h's kEvent... names.
    virtual void migrationEvent(const Value& event) = 0;
    virtual void migrationConnectionLost() = 0;
};

class MigrationServiceClient {
public:
    // The listener is held weakly: events after it is gone go nowhere.
    static std::shared_ptr<MigrationServiceClient> make(std::weak_ptr<MigrationEventListener> listener = {},
                                                        std::string busAddress = {});

    void systems(std::function<void(Value systems)> done);
    void sizeSystem(const std::string& name, std::function<void(std::optional<Value> size, std::optional<Error>)> done);
    void capacity(std::function<void(std::int64_t freeBytes)> done);
    void submitRequest(const Value& request, std::function<void(std::optional<Error> refusal)> done);
    void cancel(std::function<void(bool cancelled)> done);
    void progressState(std::function<void(Value state)> done);
    // Starts hearing events (a request submitted by another connection, or
    // one resumed after a restart) and answers the state.
    void attach(std::function<void(Value state)> done);

    // The process's client without a listener, on the system bus, made on first use.
    static std::shared_ptr<MigrationServiceClient> shared();

    bool connectionLost() const { return connection_->lost(); }

private:
    struct Token {};

public:
    MigrationServiceClient(Token, std::shared_ptr<MigrationConnection> connection);

private:
    std::shared_ptr<MigrationConnection> connection_;
};

}  // namespace platform::migration
