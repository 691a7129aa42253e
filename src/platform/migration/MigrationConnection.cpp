/*
 * Carries calls to the migration service and brings its events back, turning several signs of a
 * dead or silent service into one loss report. The interruption and invalidation handlers and
 * certain call errors all lead to loseOnce(), where an atomic flag lets the first one through.
 * Callbacks hold weak references, so a late answer or event does not keep the connection alive.
 */
#include "platform/migration/MigrationConnection.h"

#include "platform/ipc/IpcError.h"
#include "platform/migration/MigrationBusNames.h"
#include "platform/migration/MigrationOperations.h"

#include <fmt/format.h>

namespace platform::migration {

using ipc::CallContext;
using ipc::In;
using ipc::IpcError;
using ipc::Out;
using ipc::Reply;

// Connecting is a separate step because weak_from_this() yields an empty pointer until a
// shared_ptr owns the object, which is not yet so in the constructor.
std::shared_ptr<MigrationConnection> MigrationConnection::make(std::string busAddress, EventHandler events) {
    auto connection = std::make_shared<MigrationConnection>(Token{}, std::move(busAddress), std::move(events));
    connection->connect();
    return connection;
}

MigrationConnection::MigrationConnection(Token, std::string busAddress, EventHandler events)
    : events_(std::move(events)),
      connection_(std::make_unique<ipc::ServiceConnection>(ipc::ServiceConnection::Options{
          kMigrationServiceName, kMigrationObjectPath, kMigrationInterfaceName, std::move(busAddress), 0})) {}

MigrationConnection::~MigrationConnection() {
    // Closing our own connection is no loss of the framework.
    lost_ = true;
    // lost_ is already true here, so a loss reported during the closing ends at the first line of
    // loseOnce().
    connection_->invalidate();
}

void MigrationConnection::connect() {
    std::weak_ptr<MigrationConnection> weak = weak_from_this();
    if (events_) {
        auto listener = std::make_shared<ipc::ExportedInterface>(kListenerInterfaceName);
        listener->on(kMigrationEventSelector, In<Value>{}, Out<>{}, [weak](const CallContext&, Value event, Reply<> reply) {
            // Answered before the handler runs, so the service does not wait on what the handler
            // does.
            reply();
            if (auto self = weak.lock()) self->events_(event);
        });
        connection_->setExportedObject(kListenerObjectPath, listener);
    }
    connection_->setInterruptionHandler([weak] {
        if (auto self = weak.lock()) self->loseOnce("its name lost its owner");
    });
    connection_->setInvalidationHandler([weak] {
        if (auto self = weak.lock()) self->loseOnce("the bus closed the connection");
    });
    // Comes last, after the listener object and both handlers are in place, so nothing arrives
    // before there is something to receive it.
    connection_->resume();
}

// A loss that came earlier is not repeated to a handler set later; lost() still shows it.
void MigrationConnection::setLostHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    lostHandler_ = std::move(handler);
}

void MigrationConnection::call(const std::string& member, ipc::Arguments arguments,
                               std::vector<ipc::WireType> replyTypes, ipc::ReplyHandler onReply,
                               ipc::ErrorHandler onError) {
    std::weak_ptr<MigrationConnection> weak = weak_from_this();
    // The bound is looked up by member: "startPairing" has no entry of its own and gets the
    // default two minutes.
    connection_->send(ipc::Call{member, std::move(arguments), std::move(replyTypes), migrationOperationTimeout(member)},
                      std::move(onReply), [weak, member, onError = std::move(onError)](const Error& error) {
                          // Timeouts and an unreachable service count as a loss. Other errors go
                          // to onError alone, since they do not show that the service is gone.
                          if (error.domain == IpcError::kDomain) {
                              auto self = weak.lock();
                              switch (error.code) {
                                  case IpcError::TimedOut:
                                      if (self) self->loseOnce(fmt::format("{} had no answer in time", member));
                                      break;
                                  case IpcError::Interrupted:
                                  case IpcError::ServiceUnavailable:
                                  case IpcError::Invalidated:
                                      if (self) self->loseOnce(fmt::format("{} could not be answered", member));
                                      break;
                                  default:
                                      break;
                              }
                          }
                          // Runs after loseOnce(), so the lost handler hears of the loss before
                          // the failed call does, and runs even when the connection object is
                          // gone.
                          onError(error);
                      });
}

void MigrationConnection::loseOnce(const std::string& why) {
    // The flag is never reset, so a second loss is neither logged nor reported, even if calls
    // succeeded in between.
    if (lost_.exchange(true)) return;
    log_.write(log::Level::Error, fmt::format("The connection to the migration framework was lost: {}", why));
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the handler runs unlocked; it may then call setLostHandler() without
        // a deadlock.
        handler = lostHandler_;
    }
    if (handler) handler();
}

}  // namespace platform::migration
