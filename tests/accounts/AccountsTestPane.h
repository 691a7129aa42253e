#pragma once
// The create-account pane shown the way a run shows it, with the account
// manager a test holds: the item is built over the harness's state object
// and that manager, and the pane is ready once its fields take input (the
// machine's password policy has been relaxed).

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "support/PaneHarness.h"

#include <memory>

namespace accounts_testing {

inline HXFlowItemDescriptor creationItemWith(std::shared_ptr<LocalUserAccountManager> manager) {
    auto d = LocalUserCreationFlowItem::descriptor();
    d.make = [manager](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        manager->setSetupStateManager(state.get());
        return std::make_shared<LocalUserCreationFlowItem>(state, manager);
    };
    return d;
}

inline bool showCreateAccountPane(testing_support::PaneHarness& harness,
                                  std::shared_ptr<LocalUserAccountManager> manager) {
    return harness.show(creationItemWith(std::move(manager))) &&
           harness.waitForIdlePane(CreateUserAccountController::kPaneIdentifier) &&
           harness.pumpUntil([&] { return harness.driver.isEnabled("fullNameField"); });
}

}  // namespace accounts_testing
