#pragma once
// The flow item of kind UserAccountCreation: shows the create-account pane,
// copies what it collected into the LocalUserAccountManager, has the account
// made, and tells the window what follows: quit (the new user's own setup
// run takes over), go on (a managed migration), or stay with the error.
//
// needsToRun() and flowItemCompleted() are asked on the flow controller's
// threads; every touch of the pane hops to the main thread, and the account
// is applied on a global queue, where it may block for minutes.

#include "accounts/AccountCreationBaseFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>

class CreateUserAccountController;

class LocalUserCreationFlowItem : public AccountCreationBaseFlowItem,
                                  public std::enable_shared_from_this<LocalUserCreationFlowItem> {
public:
    static HXFlowItemDescriptor descriptor();
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    using AccountCreationBaseFlowItem::AccountCreationBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<CreateUserAccountController> pane();
    void apply(CompletionReply reply);

    std::shared_ptr<CreateUserAccountController> accountCreationViewController_;
};
