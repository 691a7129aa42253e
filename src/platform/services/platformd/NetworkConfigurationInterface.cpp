/*
 * Checks, stores and reads back the network configuration for bus callers. commit writes a
 * document that passed the validator, and apply answers from the stored file, not from memory, so
 * a commit made before a restart still counts. Both take the same mutex around their file access,
 * so an apply does not run between the steps of a commit.
 */
#include "platform/services/platformd/NetworkConfigurationInterface.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/netconfig/NetworkConfigurationDocument.h"
#include "platform/netconfig/NetworkConfigurationValidator.h"

#include <fmt/format.h>

namespace platform::services::platformd {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using platform::netconfig::NetworkConfigurationValidator;

NetworkConfigurationInterface::NetworkConfigurationInterface()
    : interface_(std::make_shared<platform::ipc::ExportedInterface>(kInterfaceName)) {
    interface_->on("commitConfiguration:", In<Value>{}, Out<bool>{},
                   [this](const CallContext&, Value document, Reply<bool> reply) { commit(document, reply); });
    interface_->on("applyConfiguration", In<>{}, Out<bool>{},
                   [this](const CallContext&, Reply<bool> reply) { apply(reply); });
}

// Ends in one reply on each path: a failure with the validator's text, a failure to write, or
// true.
void NetworkConfigurationInterface::commit(const Value& document, const Reply<bool>& reply) {
    if (auto problem = NetworkConfigurationValidator::problemWith(document)) {
        log_.write(platform::log::Level::Error, fmt::format("Refused a network configuration: {}", *problem));
        reply.fail(kInvalidValue, *problem);
        return;
    }
    // Taken after validation, which needs just the caller's document; a refused document therefore
    // never waits for another call.
    std::lock_guard lock(mutex_);
    platform::fs::WriteOptions options;
    // The owner may write the file and other local users may read it, matching the 0755 asked for
    // the folder.
    options.mode = 0644;
    Error error;
    const auto path = platform::netconfig::configurationPath();
    // The order matters: the folder has to exist before the file is written, and when creating it
    // fails the write is not tried. `error` then describes whichever step failed.
    if (!platform::fs::createDirectories(path.parent_path(), 0755, {}, &error) ||
        !platform::fs::writePropertyListFile(path, document, options, &error)) {
        log_.write(platform::log::Level::Error, fmt::format("Cannot store the network configuration: {}", error.description()));
        reply.fail(kWriteFailed, error.description());
        return;
    }
    log_.write(platform::log::Level::Default, "Committed the network configuration");
    reply(true);
}

void NetworkConfigurationInterface::apply(const Reply<bool>& reply) {
    std::lock_guard lock(mutex_);
    auto document = platform::fs::readPropertyListFile(platform::netconfig::configurationPath(),
                                                       {true, Value::Type::Dictionary});
    // The stored document is validated again because the file may have changed since its commit. A
    // missing file, one that is not a dictionary and one with a fault all give the same
    // kNothingCommitted answer.
    if (!document || NetworkConfigurationValidator::problemWith(*document)) {
        reply.fail(kNothingCommitted, "No valid network configuration was committed");
        return;
    }
    log_.write(platform::log::Level::Default, "Applied the network configuration");
    reply(true);
}

}  // namespace platform::services::platformd
