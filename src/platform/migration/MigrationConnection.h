#pragma once
// The program's connection to the migration framework (hxmigrationd), shared
// by its clients: every call bounded by the operation table, and the
// framework's loss told once.
//
// The connection is lost when the service's name loses its owner (it died:
// the framework's crash) or a call times out (it is silent). Either is told
// once, with one log line, to the lost handler; the connection itself stays,
// and a later call goes to the service's next owner. Outcomes and events run
// on the connection's own queue, never on the caller's thread.

#include "platform/foundation/Value.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/log/Log.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform::migration {

class MigrationConnection : public std::enable_shared_from_this<MigrationConnection> {
public:
    using EventHandler = std::function<void(const Value& event)>;

    // `busAddress` empty: the system bus. With an event handler the
    // connection exports the listener object the service calls with events.
    static std::shared_ptr<MigrationConnection> make(std::string busAddress, EventHandler events = {});
    ~MigrationConnection();

    // Called once, on the connection's queue, when the framework is lost.
    void setLostHandler(std::function<void()> handler);

    // Exactly one of the handlers runs. The bound comes from the operation table.
    void call(const std::string& member, ipc::Arguments arguments, std::vector<ipc::WireType> replyTypes,
              ipc::ReplyHandler onReply, ipc::ErrorHandler onError);

    bool lost() const { return lost_; }

private:
    struct Token {};

public:
    MigrationConnection(Token, std::string busAddress, EventHandler events);

private:
    void connect();
    void loseOnce(const std::string& why);

    EventHandler events_;
    std::unique_ptr<ipc::ServiceConnection> connection_;
    std::mutex mutex_;
    std::function<void()> lostHandler_;
    std::atomic<bool> lost_{false};
    log::Logger log_{"corvane.platform.migration", "client"};
};

}  // namespace platform::migration
