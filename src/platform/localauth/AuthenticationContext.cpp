/*
 * Keeps a user id with its credentials and has passwords checked against the directory's local
 * node. A held password is stored unchecked for externalizedContext(), while one of the password
 * type is verified on the global queue and not stored. The uid must be set before such a check.
 */
#include "platform/localauth/AuthenticationContext.h"

#include "platform/directory/DirectoryNode.h"
#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform::localauth {

std::optional<Secret> AuthenticationContext::credentialOfType(int type) const {
    if (type != kTypedCredential || !typed_ || typed_->empty()) return std::nullopt;
    return typed_;
}

std::optional<Secret> AuthenticationContext::externalizedContext() const { return held_; }

void AuthenticationContext::setCredential(const Secret& credential, int type, std::function<void(bool)> reply) {
    if (type == kHeldPasswordCredential) {
        if (credential.empty()) return reply(false);
        held_ = credential;
        return reply(true);
    }
    // A uid of 0, which is also the value before setUID(), is refused without asking the
    // directory.
    if (type != kPasswordCredential || credential.empty() || uid_ == 0) return reply(false);
    const auto record = directory::UserDatabase::userWithUID(uid_);
    if (!record) return reply(false);
    // The node's call blocks its thread up to its bound: never this one.
    DispatchQueue::global()->async(
        [shortName = record->shortName, credential = std::make_shared<Secret>(credential), reply = std::move(reply)] {
            // The task works on its own copy of the secret, so the caller's may go at once; the
            // copy is cleared before the reply runs.
            auto node = directory::DirectoryNode::open(directory::DirectoryNode::kLocalNodeName);
            const bool accepted = node && node->verifyPassword(shortName, *credential);
            credential->clear();
            reply(accepted);
        });
}

}  // namespace platform::localauth
