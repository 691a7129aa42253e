#pragma once
// The program's client of the migration framework's preparation of a system
// update installed after a transfer: the framework moves the staged update
// into place and runs the template migration before it. The completion runs
// exactly once, on the connection's queue, with false when the framework
// refused, is gone, or stayed silent past the operation's bound.

#include "platform/migration/MigrationConnection.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::migration {

class TemplateMigrationClient {
public:
    explicit TemplateMigrationClient(std::string busAddress = {});

    void prepareShoveAndTemplateMigration(std::function<void(bool prepared)> done);

private:
    std::shared_ptr<MigrationConnection> connection_;
};

}  // namespace platform::migration
