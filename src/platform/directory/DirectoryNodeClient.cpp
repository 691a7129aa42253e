/*
 * Directory checks are sent to a daemon over the bus and turned into blocking calls. Opening a
 * node goes through a replaceable opener first, and without one yields a client for the local node
 * only. Both checks pass through ask(), which sends the message, waits for a callback and hands
 * back the reply or nothing; each caller then reads nothing as its own failure answer.
 */
#include "platform/directory/DirectoryNodeClient.h"

#include "platform/directory/DirectoryBusNames.h"
#include "platform/dispatch/BoundedWait.h"

namespace platform::directory {
namespace {

std::mutex& openerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or replace this only while holding openerMutex().
DirectoryNode::Opener& opener() {
    static DirectoryNode::Opener current;
    return current;
}

}  // namespace

std::shared_ptr<DirectoryNode> DirectoryNode::open(const std::string& name) {
    Opener custom;
    {
        std::lock_guard lock(openerMutex());
        custom = opener();
    }
    // Called on a copy with the lock released, so an opener may itself call open() or setOpener()
    // without deadlock.
    if (custom) return custom(name);
    // The stand-in directory has only the local node.
    if (name != kLocalNodeName) return nullptr;
    return std::make_shared<DirectoryNodeClient>(name);
}

void DirectoryNode::setOpener(Opener newOpener) {
    std::lock_guard lock(openerMutex());
    opener() = std::move(newOpener);
}

std::optional<bool> DirectoryNode::verifyInstallerPassword(const Secret& password) {
    auto node = open(kLocalNodeName);
    if (!node) return std::nullopt;
    ipc::SecretDictionary payload;
    payload.setValue("UUID", Value(kInstallerAccountUUID));
    payload.setSecret("Password", password);
    const auto answer = node->callFunction(kTokenVerifyFunction, payload);
    const Value* result = answer ? answer->find("Result") : nullptr;
    // Nothing is returned only for a node that did not open. A missing answer, or a "Result" that
    // is absent or not a boolean, becomes false.
    return result && result->boolValue().value_or(false);
}

DirectoryNodeClient::DirectoryNodeClient(std::string name, std::string busAddress)
    : name_(std::move(name)),
      service_({kDirectoryServiceName, kDirectoryObjectPath, kDirectoryInterfaceName, std::move(busAddress), 0}) {}

DirectoryNodeClient::~DirectoryNodeClient() = default;

// The call gets 30 s and the wait 35 s, so a timed-out call can still report its error before the
// wait gives up.
std::optional<ipc::Arguments> DirectoryNodeClient::ask(const char* member, ipc::Arguments arguments,
                                                       ipc::WireType replyType) {
    // Waited for on the process clock: the call's own time-out ends it
    // first; the wait's bound is the backstop.
    auto answered = BoundedWait::make(kDirectoryCallBound + std::chrono::seconds(5));
    // Shared with the reply callback, which may run after this function has returned on a timeout.
    auto answer = std::make_shared<std::optional<ipc::Arguments>>();
    service_.send(
        ipc::Call{member, std::move(arguments), {replyType}, kDirectoryCallBound},
        [answered, answer](ipc::Arguments reply) {
            if (answered->claim()) *answer = std::move(reply);
            answered->signal();
        },
        [answered](const Error&) { answered->signal(); });
    if (!answered->wait()) return std::nullopt;
    return *answer;
}

std::optional<Value> DirectoryNodeClient::callFunction(const std::string& function,
                                                       const ipc::SecretDictionary& payload) {
    auto answer = ask(kCallFunctionMember, {Value(function), Value(name_), payload}, ipc::WireType::Object);
    if (!answer || answer->empty()) return std::nullopt;
    // std::get must name the type that matches the reply type requested above, so change both
    // together.
    const Value& reply = std::get<Value>((*answer)[0]);
    return reply.dictionaryValue() ? std::optional<Value>(reply) : std::nullopt;
}

bool DirectoryNodeClient::verifyPassword(const std::string& shortName, const Secret& password) {
    auto answer = ask(kVerifyPasswordMember, {std::optional<Secret>(password), Value(shortName)}, ipc::WireType::Bool);
    return answer && !answer->empty() && std::get<bool>((*answer)[0]);
}

}  // namespace platform::directory
