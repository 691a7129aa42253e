#pragma once
// A session with the network configuration store
// (NetworkConfigurationDocument.h): a copy of the document to change, then
// commit (store it) and apply (make it active).
//
// The program's session (open) reads the stored document, or the default one
// when none was ever written, and changes only its copy until commit(). Its
// commit and apply go to the platform-services process and wait for its
// answer, at most the client's bound: call them off the main thread. Any
// failure of either, whatever its code, answers false with the error.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::netconfig {

class NetworkConfigurationSession {
public:
    explicit NetworkConfigurationSession(Value document) : document_(std::move(document)) {}
    virtual ~NetworkConfigurationSession() = default;

    // The program's session, named `name` (for the log), over the stored document.
    static std::unique_ptr<NetworkConfigurationSession> open(std::string_view name);

    const Value& document() const { return document_; }
    // The current set's services; nullptr when there is no current set.
    Array* currentServices();
    // Adds, to this session's copy only, a DHCP service for every link of
    // `links` that no service of the current set is bound to. Answers how
    // many were added.
    std::size_t establishDefaultServices(const Value& links);

    virtual bool commit(Error* error) = 0;
    virtual bool apply(Error* error) = 0;
    // Drops this session's changes: reads the store again.
    virtual void synchronize() = 0;

protected:
    Value document_;
};

}  // namespace platform::netconfig
