/*
 * Answers two kinds of password question on the bus: one names the user by short name, the other
 * by a token UUID on the local node. Both look up a user record, hand it with the password to
 * PasswordChecks and reply from its callback. The handlers capture this object by plain pointer,
 * so it has to stay alive for as long as calls can arrive.
 */
#include "platform/services/sysadmin/DirectoryInterface.h"

#include "platform/directory/DirectoryBusNames.h"
#include "platform/directory/DirectoryNode.h"
#include "platform/directory/UserDatabase.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <fmt/format.h>

namespace platform::services::sysadmin {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using platform::ipc::SecretDictionary;
using Password = std::optional<Secret>;

DirectoryInterface::DirectoryInterface(PasswordChecks& checks, Privileged privileged)
    : checks_(checks),
      privileged_(std::move(privileged)),
      log_(kServiceName, "directory"),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(directory::kDirectoryInterfaceName)) {
    interface_->on(directory::kVerifyPasswordSelector, In<Password, Value>{}, Out<bool>{},
                   [this](const CallContext& caller, Password password, Value shortName, Reply<bool> reply) {
                       // The answer has three states: nothing becomes an access error, while true
                       // and false are sent as the result.
                       verifyPassword(caller.uid, std::move(password), shortName, [reply](std::optional<bool> right) {
                           if (!right)
                               return reply.fail(kAccessDeniedError,
                                                 "Only the account's own user may check its password");
                           reply(*right);
                       });
                   });
    interface_->on(
        directory::kCallFunctionSelector, In<Value, Value, SecretDictionary>{}, Out<Value>{},
        [this](const CallContext& caller, Value function, Value node, SecretDictionary payload, Reply<Value> reply) {
            // Node, function and payload are tested in this order, and each has its own error
            // name, so a caller can tell which part of the request was wrong.
            if (!node.stringValue() || *node.stringValue() != directory::DirectoryNode::kLocalNodeName)
                return reply.fail(directory::kNoSuchNodeError, "No such directory node");
            if (!function.stringValue() || *function.stringValue() != directory::DirectoryNode::kTokenVerifyFunction)
                return reply.fail(directory::kNoSuchFunctionError, "The node has no such function");
            const Value* uuid = payload.value("UUID");
            const Secret* password = payload.secret("Password");
            if (!uuid || !uuid->stringValue() || !password)
                return reply.fail(directory::kInvalidPayloadError, "A token check needs a UUID and a password");
            auto answer = [reply](bool right) { reply(Value::dictionary({{"Result", Value(right)}})); };
            auto user = PasswordChecks::userForToken(*uuid->stringValue());
            // A UUID that leads to no user gets a Result of false, as a wrong password does, not
            // an error.
            if (!user) return answer(false);
            log_.write(platform::log::Level::Default,
                       fmt::format("Checking the secure token of {} for uid {}", user->shortName, caller.uid));
            checks_.checkUserPassword(*user, *password, answer);
        },
        {"Password"});
}

void DirectoryInterface::verifyPassword(uid_t callerUID, Password password, const Value& shortName,
                                        std::function<void(std::optional<bool>)> answer) {
    const std::string* name = shortName.stringValue();
    auto user = name && directory::UserRecord::isValidShortName(*name) ? directory::UserDatabase::userWithShortName(*name)
                                                                       : std::nullopt;
    const bool privileged = privileged_ && privileged_(callerUID);
    // For an unprivileged caller, a name without a record is refused just like another user's
    // account: uid 1001 asking about the user with uid 1000, or about a name nobody has, gets the
    // same empty answer. The unknown uid is tested by itself, so that a record bearing that number
    // could not match it.
    if (!privileged && (!user || user->uid != callerUID || callerUID == CallContext::kUnknownUid)) {
        log_.write(platform::log::Level::Error, fmt::format("Refused a password check for uid {}", callerUID));
        return answer(std::nullopt);
    }
    // Only a privileged caller can get here without a user. That case and a missing password are
    // answered at once, without reaching the checks.
    if (!password || !user) return answer(false);
    log_.write(platform::log::Level::Default,
               fmt::format("Checking the password of {} for uid {}", user->shortName, callerUID));
    checks_.checkUserPassword(*user, std::move(*password), [answer = std::move(answer)](bool right) { answer(right); });
}

}  // namespace platform::services::sysadmin
