#pragma once
// A node of the directory service as the setup program reaches it. The
// checks that need the users' password verifiers (root only) are the
// system-administration daemon's: a node is its client (DirectoryBusNames.h).
//
//   auto node = DirectoryNode::open(DirectoryNode::kLocalNodeName);
//   auto answer = node ? node->callFunction("TokenVerify", payload) : std::nullopt;
//
// The calls block their thread, at most 30 s each, and are made off the main
// thread; a daemon that is missing, refuses or stays silent gives the failure
// answer (nothing, false).

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::directory {

class DirectoryNode {
public:
    static constexpr const char* kLocalNodeName = "/Local/Main";
    // The secure-token check: payload {"UUID", "Password"}, answer {"Result": boolean}.
    static constexpr const char* kTokenVerifyFunction = "TokenVerify";
    // The identifier the installer's administrator account is known by.
    static constexpr const char* kInstallerAccountUUID = "BF6F8EF2-33A3-408A-A6D3-37EAFC077B07";

    using Opener = std::function<std::shared_ptr<DirectoryNode>(const std::string& name)>;

    virtual ~DirectoryNode() = default;

    // The node `name`; nothing when there is none.
    static std::shared_ptr<DirectoryNode> open(const std::string& name);
    // How nodes are opened from now on; nothing: through the daemon (tests).
    static void setOpener(Opener opener);

    // The installer account's password check, the one both callers share:
    // the token check of the local node under the installer's identifier
    // (the daemon applies its limit on wrong tries). Nothing when the node
    // cannot be opened; else whether the daemon confirmed the password (a
    // silent or refusing daemon does not). Blocks like callFunction.
    static std::optional<bool> verifyInstallerPassword(const Secret& password);

    // The node's custom function `function`: its answer, or nothing.
    virtual std::optional<Value> callFunction(const std::string& function, const ipc::SecretDictionary& payload) = 0;
    // Whether `password` is the password of the node's user `shortName`.
    virtual bool verifyPassword(const std::string& shortName, const Secret& password) = 0;
};

}  // namespace platform::directory
