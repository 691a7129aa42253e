#pragma once
// The bus side of a stand-in service: the listener that owns its name, and
// the handler for the bus dropping the connection, which the program may set
// before the name is taken.
//
// A service claims its name first (nothing is answered yet), may then use its
// unique name to set itself up, and serves once it is ready. stop() is safe at
// any time, also before a claim or after a failed one.

#include "platform/foundation/Error.h"
#include "platform/ipc/ExportedInterface.h"
#include "platform/ipc/ServiceListener.h"
#include "platform/log/Log.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::services {

class ServiceHost {
public:
    // Connects, exports `interfaces` and takes the name. False, with `error`,
    // when the bus cannot be reached or the name is owned by another connection.
    bool claim(ipc::ServiceListener::Options options,
               std::vector<std::shared_ptr<const ipc::ExportedInterface>> interfaces,
               ipc::ServiceListener::Authorizer authorizer, Error* error);
    // Starts answering calls, and logs "Serving <what> as <unique name>".
    void serve(const log::Logger& log, const std::string& what);
    // Claims, then serves.
    bool start(ipc::ServiceListener::Options options,
               std::vector<std::shared_ptr<const ipc::ExportedInterface>> interfaces,
               ipc::ServiceListener::Authorizer authorizer, const log::Logger& log, Error* error);
    void stop();
    void setDisconnectedHandler(std::function<void()> handler);

    // The listener once claimed; nothing before.
    ipc::ServiceListener* listener() const { return listener_.get(); }
    // The connection's unique name once claimed; empty before.
    std::string uniqueName() const { return listener_ ? listener_->uniqueName() : std::string(); }

private:
    std::unique_ptr<ipc::ServiceListener> listener_;
    std::function<void()> disconnectedHandler_;
};

}  // namespace platform::services
