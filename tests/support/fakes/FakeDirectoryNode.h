#pragma once
// The privileged checks answered in the test's own process, as the daemon
// answers them but without its back-off: the test's machine root holds the
// verifiers and the disk-encryption state, and the test may read them.
//
// FakeDirectoryNode is the local directory node: it records "verifyPassword
// <short name>" and "TokenVerify <uuid>" (never a password) and answers from
// the user database. InProcessPrivilegedChecks installs it as what
// DirectoryNode::open answers, and the disk-encryption state under the root
// as the disk's unlock users, until it goes.

#include "platform/directory/DirectoryNode.h"
#include "support/fakes/Fake.h"

#include <memory>

namespace fakes {

class FakeDirectoryNode : public platform::directory::DirectoryNode, public Fake {
public:
    std::optional<platform::Value> callFunction(const std::string& function,
                                                const platform::ipc::SecretDictionary& payload) override;
    bool verifyPassword(const std::string& shortName, const platform::Secret& password) override;
};

class InProcessPrivilegedChecks {
public:
    InProcessPrivilegedChecks();
    ~InProcessPrivilegedChecks();
    InProcessPrivilegedChecks(const InProcessPrivilegedChecks&) = delete;
    InProcessPrivilegedChecks& operator=(const InProcessPrivilegedChecks&) = delete;

    std::shared_ptr<FakeDirectoryNode> directory = std::make_shared<FakeDirectoryNode>();
};

}  // namespace fakes
