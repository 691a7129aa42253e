/*
 * Verifies passwords against stored verifiers by two routes, a user's token or a short name; both
 * record the call first, so a failed attempt shows too. A guard object puts its node and a source
 * of disk unlock users into process-wide hooks when built and clears them when destroyed. It must
 * therefore outlive the code that opens the node.
 */
#include "support/fakes/FakeDirectoryNode.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"
#include "platform/services/sysadmin/PasswordChecks.h"
#include "platform/storage/DiskEncryptionService.h"

namespace fakes {

using platform::directory::DirectoryNode;

std::optional<platform::Value> FakeDirectoryNode::callFunction(const std::string& function,
                                                               const platform::ipc::SecretDictionary& payload) {
    const platform::Value* uuid = payload.value("UUID");
    const platform::Secret* password = payload.secret("Password");
    record(function + " " + (uuid && uuid->stringValue() ? *uuid->stringValue() : std::string("-")));
    // No value means the request could not be judged: another function, a UUID missing or not a
    // string, or no password. An unknown user or a wrong password gives a dictionary with Result
    // false instead.
    if (function != kTokenVerifyFunction || !uuid || !uuid->stringValue() || !password) return std::nullopt;
    auto user = platform::services::sysadmin::PasswordChecks::userForToken(*uuid->stringValue());
    const bool right = user && platform::directory::PasswordVerifier::verify(*password, user->passwordVerifier);
    return platform::Value::dictionary({{"Result", platform::Value(right)}});
}

bool FakeDirectoryNode::verifyPassword(const std::string& shortName, const platform::Secret& password) {
    record("verifyPassword " + shortName);
    auto user = platform::directory::UserDatabase::userWithShortName(shortName);
    return user && platform::directory::PasswordVerifier::verify(password, user->passwordVerifier);
}

InProcessPrivilegedChecks::InProcessPrivilegedChecks() {
    // The opener holds its own shared pointer to the node, not a pointer to this object.
    auto node = directory;
    DirectoryNode::setOpener([node](const std::string& name) -> std::shared_ptr<DirectoryNode> {
        return name == DirectoryNode::kLocalNodeName ? node : nullptr;
    });
    platform::storage::DiskEncryptionService::shared().setUnlockUsers(
        std::make_shared<platform::services::sysadmin::DiskUnlockUsersFile>());
}

InProcessPrivilegedChecks::~InProcessPrivilegedChecks() {
    // Both hooks go to null, not back to what was set before, so two of these objects must not
    // overlap.
    DirectoryNode::setOpener(nullptr);
    platform::storage::DiskEncryptionService::shared().setUnlockUsers(nullptr);
}

}  // namespace fakes
