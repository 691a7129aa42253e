/*
 * Reads the configuration directly from its file, but sends commits and applies through the
 * platform service. callService() turns the client's two callbacks into one blocking answer.
 * commit() sends the whole copy of the document, while apply() sends none, so uncommitted changes
 * do not travel with it.
 */
#include "platform/netconfig/StoredConfigurationSession.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/ipc/IpcError.h"
#include "platform/netconfig/NetworkConfigurationDocument.h"
#include "platform/netstate/DynamicNetworkState.h"

#include <future>

namespace platform::netconfig {
namespace {

constexpr const char* kInterfaceName = "corvane.platform.NetworkConfiguration";

}  // namespace

std::unique_ptr<NetworkConfigurationSession> NetworkConfigurationSession::open(std::string_view) {
    return std::make_unique<StoredConfigurationSession>();
}

// storedDocument() is static, so it can run here before any part of the object exists.
StoredConfigurationSession::StoredConfigurationSession(std::string busAddress)
    : NetworkConfigurationSession(storedDocument()), client_(kInterfaceName, std::move(busAddress)) {}

Value StoredConfigurationSession::storedDocument() {
    if (auto stored = platform::fs::readPropertyListFile(configurationPath(), {true, Value::Type::Dictionary}))
        return std::move(*stored);
    auto state = platform::netstate::DynamicNetworkState::open("corvane.Arvenel");
    // Without a network state the default document has its set but no services.
    return defaultDocument(state ? state->links() : Value::array());
}

bool StoredConfigurationSession::commit(Error* error) { return callService("commitConfiguration_", {document_}, error); }

bool StoredConfigurationSession::apply(Error* error) { return callService("applyConfiguration", {}, error); }

// Replaces the whole copy, so pointers obtained earlier from currentServices() are no longer
// valid.
void StoredConfigurationSession::synchronize() { document_ = storedDocument(); }

// Waits for the one outcome; the client ends every call within its bound, so
// this wait ends too.
bool StoredConfigurationSession::callService(std::string member, platform::ipc::Arguments arguments, Error* error) {
    // Both callbacks share the promise, and just one of them may fulfil it: a second set_value()
    // would throw.
    auto outcome = std::make_shared<std::promise<std::optional<Error>>>();
    auto future = outcome->get_future();
    client_.call(
        std::move(member), std::move(arguments), {platform::ipc::WireType::Bool},
        [outcome](platform::ipc::Arguments reply) {
            // An empty reply counts as a refusal, and the test keeps reply[0] from being read when
            // there is none.
            bool ok = !reply.empty() && std::get<bool>(reply[0]);
            outcome->set_value(ok ? std::nullopt
                                  : std::optional<Error>(platform::ipc::IpcError::make(
                                        platform::ipc::IpcError::RemoteError, "The store answered NO")));
        },
        [outcome](const Error& failure) { outcome->set_value(failure); });
    std::optional<Error> failure = future.get();
    // `error` may be null; the result still tells success from failure.
    if (failure && error)
        *error = *failure;
    return !failure;
}

}  // namespace platform::netconfig
